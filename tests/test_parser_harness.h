// Shared by the parser and reporter tests: a strict byte source, a reporter whose protected
// parts are reachable, and the element record that the tables compare.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlParser.h>

namespace qzhtml::test {

// Delivers Input byte by byte, then 0. Asking again after it has returned 0, whether at the
// end or at a 0 inside Input, is a parser fault: it throws, so that a loop that misses
// its 0 test fails at once instead of hanging.
class TStrictSource {
public:
  explicit TStrictSource(std::string_view AInput = {}) : FInput(AInput) {}

  std::uint8_t Read() {
    if (FEnded)
      throw std::logic_error("source read again after it returned 0");
    ++FReads;
    const std::uint8_t Ch = FPos < FInput.size() ? static_cast<std::uint8_t>(FInput[FPos++]) : 0;
    if (Ch == 0)
      FEnded = true;
    return Ch;
  }
  void Rewind() {
    FPos = 0;
    FEnded = false;
  }
  void Reset(std::string_view AInput) {
    FInput = AInput;
    FReads = 0;
    Rewind();
  }
  std::size_t Position() const { return FPos; }
  std::size_t Reads() const { return FReads; }

private:
  std::string FInput;
  std::size_t FPos = 0;
  std::size_t FReads = 0;
  bool FEnded = false;
};

// The reporter with its protected parts opened up for tests.
class TTestReporter : public THtmlReporter {
public:
  TTestReporter() { OnReadAnsiChar = Bind<&TStrictSource::Read>(Source); }

  using TAbstractHtmlParser::AppendChar;
  using TAbstractHtmlParser::DispatchElement;
  using TAbstractHtmlParser::FAspHandler;
  using TAbstractHtmlParser::FBuffer;
  using TAbstractHtmlParser::FBufferCapacity;
  using TAbstractHtmlParser::FBufferLength;
  using TAbstractHtmlParser::FCommentHandler;
  using TAbstractHtmlParser::FCurrentChar;
  using TAbstractHtmlParser::FDtdHandler;
  using TAbstractHtmlParser::FElementKind;
  using TAbstractHtmlParser::FEntityHandler;
  using TAbstractHtmlParser::FNormalTextHandler;
  using TAbstractHtmlParser::FPhpHandler;
  using TAbstractHtmlParser::FPreLevel;
  using TAbstractHtmlParser::FPreTextHandler;
  using TAbstractHtmlParser::FSsiHandler;
  using TAbstractHtmlParser::FTagHandler;
  using TAbstractHtmlParser::FTextHandler;
  using TAbstractHtmlParser::GrownCapacity;
  using TAbstractHtmlParser::MaxBufferCapacity;
  using TAbstractHtmlParser::ReadNextChar;
  using TAbstractHtmlParser::SkipTag;
  using THtmlReporter::DeliverScript;
  using THtmlReporter::DeliverStyle;
  using THtmlReporter::DeliverTag;
  using THtmlReporter::Entry;
  using THtmlReporter::FElementReady;
  using THtmlReporter::FFilteredTagTable;
  using THtmlReporter::FFullTagTable;
  using THtmlReporter::FSkipTagTable;
  using THtmlReporter::FTagFilter;
  using THtmlReporter::FTagHandlers;
  using THtmlReporter::HandleTag;
  using THtmlReporter::UpdateEndTagFilter;
  using THtmlReporter::UpdateStartTagFilter;

  using TAbstractHtmlParser::UpdateTextHandler;

  // Tag slot contents for reading one routine of the tag reader at a time.
  void NameOnly() { ReadTagName(); }
  void NameAndAttributes() {
    ReadTagName();
    ReadAttributes();
  }
  void NameAndSkip() {
    ReadTagName();
    SkipTag();
  }

  // A new run over Input.
  void Start(std::string_view Input) {
    Source.Reset(Input);
    StartParsing();
  }

  TStrictSource Source;
};

// A handler as the reporter binds it: to the reporter, not to a test subclass.
template <auto Method>
THandler Wired(THtmlReporter& R) {
  return Bind<Method>(R);
}

// One reported element as the tables write it. Tag and Attribs are filled for tags,
// scripts and styles only; attributes by their lower-case names.
struct Element {
  TElementKind Kind = ekNone;
  std::string Text;
  int Tag = 0;
  std::vector<std::pair<std::string, std::string>> Attribs = {};

  friend bool operator==(const Element&, const Element&) = default;
};

inline const char* KindName(TElementKind K) {
  static const char* const Names[] = {"none",   "asp", "comment", "dtd", "php",
                                      "script", "ssi", "style",   "tag", "text"};
  return K <= ekText ? Names[K] : "?";
}

inline std::string Printable(std::string_view S) {
  std::string R;
  for (const char C : S) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 32 || B >= 127 || C == '\\') {
      static const char Hex[] = "0123456789abcdef";
      R += "\\x";
      R += Hex[B >> 4];
      R += Hex[B & 15];
    } else {
      R += C;
    }
  }
  return R;
}

inline void PrintTo(const Element& E, std::ostream* Os) {
  *Os << "{" << KindName(E.Kind) << " \"" << Printable(E.Text) << "\"";
  if (E.Kind == ekTag || E.Kind == ekScript || E.Kind == ekStyle) {
    *Os << " " << E.Tag;
    for (const auto& [N, V] : E.Attribs)
      *Os << " " << N << "=\"" << Printable(V) << "\"";
  }
  *Os << "}";
}

// The element the reporter holds now.
inline Element Current(const THtmlReporter& R) {
  Element E{R.ElementKind(), R.ElementText()};
  if (E.Kind == ekTag || E.Kind == ekScript || E.Kind == ekStyle) {
    const THtmlTag& T = R.HtmlTag();
    E.Tag = T.TagID;
    for (std::int32_t I = 0; I < T.AttribCount(); ++I)
      E.Attribs.emplace_back(std::string(AttribNames[T.AttribID(I)]), T.AttribValue(I));
  }
  return E;
}

// Every element one run over Input reports.
inline std::vector<Element> ReadAll(TTestReporter& R, std::string_view Input) {
  std::vector<Element> All;
  R.Start(Input);
  while (R.ReadElement())
    All.push_back(Current(R));
  EXPECT_FALSE(R.ReadElement()) << "a finished run stays finished";
  return All;
}

// Every kind reported, tags unfiltered (the filter reports no plain tag at all).
inline constexpr std::uint32_t kEvery = THtmlReporter::rfAll & ~THtmlReporter::rfTagsFiltered;

inline std::vector<Element> ReadAll(std::string_view Input, std::uint32_t Flags = kEvery,
                                    bool ConvertEntities = true) {
  TTestReporter R;
  R.SetReportFlags(Flags);
  R.SetConvertEntities(ConvertEntities);
  return ReadAll(R, Input);
}

// What one dispatch over Input leaves: the element, whether it was delivered, the look-ahead.
struct TDispatch {
  Element E;
  bool Ready = false;
  std::uint8_t Next = 0;
};

inline TDispatch DispatchOnce(TTestReporter& R, std::string_view Input) {
  R.Start(Input);
  R.FElementReady = false;
  R.DispatchElement();
  return {Current(R), R.FElementReady, R.FCurrentChar};
}

// Shorthands for the tables.
inline Element Tag(int Id, std::vector<std::pair<std::string, std::string>> Attribs = {},
                   std::string Text = {}) {
  return {ekTag, std::move(Text), Id, std::move(Attribs)};
}
inline Element Text(std::string S) {
  return {ekText, std::move(S)};
}

} // namespace qzhtml::test
