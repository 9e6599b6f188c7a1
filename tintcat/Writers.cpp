#include "Writers.h"

#include "Output.h"

#include <tint/Display.h>
#include <tint/Runs.h>

#include <qzhtml/qzHtmlAttribs.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tintcat {

namespace {

// A JSON escape for a character below U+10000: "\u001b", "\u202e".
void AppendJsonEscape(TOutput& Out, char32_t Ch) {
  static constexpr char Hex[] = "0123456789abcdef";
  const char E[6] = {
      '\\', 'u', Hex[(Ch >> 12) & 0xF], Hex[(Ch >> 8) & 0xF], Hex[(Ch >> 4) & 0xF], Hex[Ch & 0xF]};
  Out.Append(E, 6);
}

// JSON's own escape of C, or empty when it has none.
constexpr std::string_view ShortJsonEscape(char C) noexcept {
  switch (C) {
  case '"':
    return "\\\"";
  case '\\':
    return "\\\\";
  case '\n':
    return "\\n";
  case '\r':
    return "\\r";
  case '\t':
    return "\\t";
  default:
    return {};
  }
}

// Bytes that a JSON string copies unchanged: printable ASCII but the quote and backslash.
struct TJsonPlain {
  static constexpr bool Word(std::uint64_t W) noexcept {
    return tint::TPrintableBytes::Word(W) && !tint::words::AnyEqual(W, '"') &&
           !tint::words::AnyEqual(W, '\\');
  }
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T = tint::TPrintableBytes::Table;
    T['"'] = false;
    T['\\'] = false;
    return T;
  }();
};

} // namespace

void TListingWriter::Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At) {
  FPlaceLength = 0;
  if (At) {
    char* const Begin = FPlace.data();
    char* const End = Begin + FPlace.size();
    char* P = std::to_chars(Begin, End, At->Line).ptr;
    *P++ = ':';
    P = std::to_chars(P, End, At->Column).ptr;
    FPlaceLength = static_cast<std::size_t>(P - Begin);
    FPlaceShown = false;
  }
  for (const tint::TListingLine& L : FLines.Take(Reporter))
    Line(L);
}

// Before each line of an element: its place, dimmed when coloured, or as many blanks.
void TListingWriter::Margin() {
  if (FPlaceLength == 0)
    return;
  if (FPlaceShown) {
    for (std::size_t I = 0; I <= FPlaceLength; ++I)
      FOut.Put(' ');
    return;
  }
  FPlaceShown = true;
  if (FColor)
    FOut.Append("\x1b[2m");
  FOut.Append(FPlace.data(), FPlaceLength);
  if (FColor)
    FOut.Append("\x1b[0m");
  FOut.Put(' ');
}

void TListingWriter::Line(const tint::TListingLine& Line) {
  BuildSgr(Line);
  Margin();
  FOut.Append(Sgr());
  FOut.Put('|');
  Text(Line.Text);
  FOut.Put('|');
  if (FSgrLength != 0)
    FOut.Append("\x1b[0m");
  FOut.Put('\n');
}

// The escape sequence that starts a line; empty without colour and for black, which the
// terminal's own foreground shows (black would vanish on a dark background). Built in a
// fixed buffer: it is asked for on every line.
void TListingWriter::BuildSgr(const tint::TListingLine& Line) {
  FSgrLength = 0;
  if (!FColor || (Line.Color == tint::clBlack && Line.Style == tint::TFontStyle::None))
    return;
  char* const Begin = FSgrBuffer.data();
  char* P = Begin;
  const auto Put = [&P](std::string_view S) { P = std::copy(S.begin(), S.end(), P); };
  const auto PutNumber = [&P, Begin, this](unsigned N) {
    P = std::to_chars(P, Begin + FSgrBuffer.size(), N).ptr;
  };
  Put("\x1b[");
  if (Line.Style == tint::TFontStyle::Bold)
    Put("1;");
  if (Line.Style == tint::TFontStyle::Italic)
    Put("3;");
  if (Line.Color == tint::clBlack) {
    P[-1] = 'm';
  } else {
    Put("38;2;");
    PutNumber(Line.Color.R);
    Put(";");
    PutNumber(Line.Color.G);
    Put(";");
    PutNumber(Line.Color.B);
    Put("m");
  }
  FSgrLength = static_cast<std::size_t>(P - Begin);
}

void TListingWriter::LineBreak() {
  // Colour is closed before each break and opened again after it, so that a pager showing
  // any single line shows it right.
  if (FSgrLength != 0)
    FOut.Append("\x1b[0m");
  FOut.Put('\n');
  Margin();
  FOut.Append(Sgr());
}

// Flattened: the walk, its run finder and the sink then share one loop, as fast as a loop
// written here by hand.
[[gnu::flatten]] void TListingWriter::Text(std::string_view Bytes) {
  struct TSink {
    TListingWriter& Writer;
    void Text(std::string_view Utf8) { Writer.FOut.Append(Utf8); }
    void Break() { Writer.LineBreak(); }
  } Sink{*this};
  tint::ForEachDisplayPiece(Bytes, FEncoding, Sink);
}

void TJsonWriter::Number(std::string_view Name, std::uint64_t Value) {
  char Digits[24];
  const auto [End, Ec] = std::to_chars(Digits, Digits + sizeof Digits, Value);
  FOut.Append(",\"");
  FOut.Append(Name);
  FOut.Append("\":");
  FOut.Append(Digits, static_cast<std::size_t>(End - Digits));
}

void TJsonWriter::Element(const qzhtml::THtmlReporter& Reporter, const TPosition* At) {
  using namespace qzhtml;
  const TElementKind Kind = Reporter.ElementKind();
  FOut.Append("{\"kind\":\"");
  FOut.Append(ElementKindName(Kind));
  FOut.Put('"');
  if (At) {
    Number("start", At->Start);
    Number("end", At->End);
    Number("line", At->Line);
    Number("column", At->Column);
  }
  if (Kind == ekTag || Kind == ekScript || Kind == ekStyle) {
    const THtmlTag& Tag = Reporter.HtmlTag();
    char Id[8];
    const auto [End, Ec] = std::to_chars(Id, Id + sizeof Id, static_cast<int>(Tag.TagID));
    FOut.Append(",\"id\":");
    FOut.Append(Id, static_cast<std::size_t>(End - Id));
    FTagText.clear();
    tint::AppendTagText(FTagText, Tag);
    FOut.Append(",\"tag\":");
    String(FTagText);
    FOut.Append(",\"attributes\":[");
    for (std::int32_t I = 0; I < Tag.AttribCount(); ++I) {
      FOut.Append(I == 0 ? "[" : ",[");
      String(AttribNames[Tag.AttribID(I)]);
      FOut.Put(',');
      String(Tag.AttribValueView(I));
      FOut.Put(']');
    }
    FOut.Put(']');
  }
  if (Kind != ekTag) {
    FOut.Append(",\"text\":");
    String(Reporter.ElementView());
  }
  FOut.Append("}\n");
}

void TJsonWriter::String(std::string_view Bytes) {
  FOut.Put('"');
  const std::size_t Size = Bytes.size();
  std::size_t Pos = 0;
  while (Pos < Size) {
    const std::size_t End = tint::RunEnd<TJsonPlain>(Bytes, Pos);
    if (End > Pos) {
      FOut.Append(Bytes.data() + Pos, End - Pos);
      Pos = End;
      if (Pos == Size)
        break;
    }
    if (const std::string_view Escape = ShortJsonEscape(Bytes[Pos]); !Escape.empty()) {
      FOut.Append(Escape);
      ++Pos;
      continue;
    }
    // What would act on a display is escaped here too, so that a JSON viewer or a terminal
    // showing the raw line is as safe as the listing.
    char32_t Ch;
    const std::string_view Utf8 = tint::NextChar(Bytes, Pos, FEncoding, Ch);
    if (tint::ActsOnDisplay(Ch))
      AppendJsonEscape(FOut, Ch);
    else
      FOut.Append(Utf8);
  }
  FOut.Put('"');
}

} // namespace tintcat
