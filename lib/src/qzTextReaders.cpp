// qzTextReaders.cpp: text between markup, inside and outside PRE, and the entities in it.
#include <qzhtml/qzAbstractHtmlParser.h>
#include <qzhtml/qzHtmlEntities.h>

#include "qzCursor.h"
#include "qzNameTables.h"
#include "qzReaderBodies.h"
#include "qzReferenceReader.h"

namespace qzhtml {

using detail::IsBlankChar;
using detail::WithCursor;

// Text up to the next '<'; every whitespace run becomes one space.
void TAbstractHtmlParser::ReadText() {
  FElementKind = ekText;
  WithCursor(*this, [this](auto& C) {
    C.BeginText();
    detail::NormalText(C, FEntityHandler, false);
  });
}

// Text inside PRE, byte for byte but for its entities.
void TAbstractHtmlParser::ReadPreText() {
  FElementKind = ekText;
  WithCursor(*this, [this](auto& C) {
    C.BeginText();
    detail::PreText(C, FEntityHandler);
  });
}

void TAbstractHtmlParser::ReadTextAfterLt() {
  FElementKind = ekText;
  WithCursor(*this, [this](auto& C) {
    C.BeginText();
    C.Put('<');
    if (FPreLevel > 0)
      detail::PreText(C, FEntityHandler);
    else
      detail::NormalText(C, FEntityHandler, false);
  });
}

void TAbstractHtmlParser::SkipText() {
  WithCursor(*this, [](auto& C) { C.template Run<false, scan::TToLt>(); });
}

// "&name;" or "&#digits;" to one Windows-1252 byte; anything it does not know stays as
// written, and a ';' after it stays for the text reader.
std::uint8_t TAbstractHtmlParser::DecodeEntity() {
  return WithCursor(*this, [](auto& C) {
    C.ContinueText();
    C.PutStep();
    const std::int32_t Start = C.Length();
    std::uint8_t Result = 0;
    if (C.Ch == '#') {
      C.PutStep();
      std::uint32_t Value = 0; // wraps around on overflow, by design
      while (detail::IsDigit(C.Ch)) {
        Value = Value * 10 + static_cast<std::uint32_t>(C.Ch - '0');
        C.PutStep();
      }
      if (IsNumericEntityCode(Value))
        Result = static_cast<std::uint8_t>(Value);
    } else {
      const std::uint32_t Hash = C.template Name<detail::TEntityName>();
      if (C.Length() > Start)
        Result = detail::LookupIn<false>(detail::EntityTable, C.Text().data() + Start,
                                         static_cast<std::size_t>(C.Length() - Start), Hash);
    }
    if (Result != 0) {
      C.Cut(Start - 1);
      C.Put(Result);
      if (C.Ch == ';')
        C.Step();
    }
    C.SaveText();
    return Result;
  });
}

std::uint8_t TAbstractHtmlParser::DecodeReference() {
  return WithCursor(*this, [](auto& C) {
    C.ContinueText();
    const std::uint8_t Result = detail::ReadReference(C, false);
    C.SaveText();
    return Result;
  });
}

namespace {

// The cursor's view of a string, for the reference reader: the look-ahead from Text, the
// element text in Out, after what Out held already.
class TStringCursor {
public:
  TStringCursor(std::string_view AText, std::string& AOut) : FText(AText), FOut(AOut) { Load(); }

  std::uint8_t Ch = 0; // 0 past the end, where every reference ends too

  bool AtEnd() const noexcept { return FPos >= FText.size(); }
  std::size_t Pos() const noexcept { return FPos; }
  void Skip(std::size_t N) {
    FPos += N;
    Load();
  }
  void Step() { Skip(1); }
  void Put(std::uint8_t C) { FOut += static_cast<char>(C); }
  void PutStep() {
    Put(Ch);
    Step();
  }
  std::int32_t Length() const noexcept { return static_cast<std::int32_t>(FOut.size()); }
  std::string_view Text() const noexcept { return FOut; }
  void Cut(std::int32_t NewLength) { FOut.resize(static_cast<std::size_t>(NewLength)); }

private:
  void Load() noexcept { Ch = AtEnd() ? 0 : static_cast<std::uint8_t>(FText[FPos]); }

  std::string_view FText;
  std::string& FOut;
  std::size_t FPos = 0;
};

} // namespace

void AppendDecodedReferences(std::string_view Text, std::string& Out, bool InAttribute) {
  TStringCursor C(Text, Out);
  while (!C.AtEnd()) {
    const std::size_t Amp = Text.find('&', C.Pos());
    const std::size_t Run = (Amp == std::string_view::npos ? Text.size() : Amp) - C.Pos();
    Out.append(Text.substr(C.Pos(), Run));
    C.Skip(Run);
    if (!C.AtEnd())
      detail::ReadReference(C, InAttribute);
  }
}

// The entity exactly as written, with a ';' that follows it.
std::uint8_t TAbstractHtmlParser::CopyEntity() {
  return WithCursor(*this, [](auto& C) {
    C.ContinueText();
    C.PutStep();
    if (C.Ch == '#') {
      C.PutStep();
      while (detail::IsDigit(C.Ch))
        C.PutStep();
    } else {
      while (detail::IsEntityNameChar(C.Ch))
        C.PutStep();
    }
    if (C.Ch == ';')
      C.PutStep();
    C.SaveText();
    return std::uint8_t{0};
  });
}

} // namespace qzhtml
