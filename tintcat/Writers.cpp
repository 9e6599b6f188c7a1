#include "Writers.h"

#include "Output.h"

#include <tint/Runs.h>

#include <qzhtml/qzHtmlAttribs.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace tintcat {

namespace {

using tint::TEncoding;

void AppendHexEscape(TOutput& Out, char32_t Ch, bool Json) {
  static constexpr char Hex[] = "0123456789abcdef";
  if (Json) {
    const char E[6] = {'\\', 'u', '0', '0', Hex[(Ch >> 4) & 0xF], Hex[Ch & 0xF]};
    Out.Append(E, 6);
  } else {
    const char E[4] = {'\\', 'x', Hex[(Ch >> 4) & 0xF], Hex[Ch & 0xF]};
    Out.Append(E, 4);
  }
}

// A character above ASCII at Bytes[Pos]: copied as UTF-8, or escaped when it is a C1
// control (U+0080 to U+009F, from UTF-8 or from the five bytes Windows-1252 leaves open).
std::size_t AppendHigh(TOutput& Out, std::string_view Bytes, std::size_t Pos, TEncoding Encoding,
                       bool Json) {
  const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
  if (Encoding == TEncoding::Auto) {
    if (const std::size_t L = tint::Utf8SequenceLength(Bytes, Pos)) {
      if (B == 0xC2 && static_cast<std::uint8_t>(Bytes[Pos + 1]) < 0xA0)
        AppendHexEscape(Out, static_cast<std::uint8_t>(Bytes[Pos + 1]), Json);
      else
        Out.Append(Bytes.data() + Pos, L);
      return L;
    }
  }
  if (tint::Windows1252ToUnicode(B) < 0xA0)
    AppendHexEscape(Out, B, Json);
  else
    Out.Append(tint::Windows1252ToUtf8(B));
  return 1;
}

// Bytes that a listing line copies unchanged: printable ASCII and tab.
struct TListingPlain {
  static constexpr bool Word(std::uint64_t W) noexcept { return tint::TPrintableBytes::Word(W); }
  static constexpr tint::TByteTable Table = [] {
    tint::TByteTable T = tint::TPrintableBytes::Table;
    T['\t'] = true;
    return T;
  }();
};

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

void TListingWriter::Element(const qzhtml::THtmlReporter& Reporter) {
  for (const tint::TListingLine& L : FLines.Take(Reporter)) Line(L);
}

void TListingWriter::Line(const tint::TListingLine& Line) {
  BuildSgr(Line);
  FOut.Append(Sgr());
  FOut.Put('|');
  Text(Line.Text);
  FOut.Put('|');
  if (FSgrLength != 0) FOut.Append("\x1b[0m");
  FOut.Put('\n');
}

// The escape sequence that starts a line; empty without colour and for black, which the
// terminal's own foreground shows (black would vanish on a dark background). Built in a
// fixed buffer: it is asked for on every line.
void TListingWriter::BuildSgr(const tint::TListingLine& Line) {
  FSgrLength = 0;
  if (!FColor || (Line.Color == tint::clBlack && Line.Style == tint::TFontStyle::None)) return;
  char* const Begin = FSgrBuffer.data();
  char* P = Begin;
  const auto Put = [&P](std::string_view S) { P = std::copy(S.begin(), S.end(), P); };
  const auto PutNumber = [&P, Begin, this](unsigned N) {
    P = std::to_chars(P, Begin + FSgrBuffer.size(), N).ptr;
  };
  Put("\x1b[");
  if (Line.Style == tint::TFontStyle::Bold) Put("1;");
  if (Line.Style == tint::TFontStyle::Italic) Put("3;");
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
  if (FSgrLength != 0) FOut.Append("\x1b[0m");
  FOut.Put('\n');
  FOut.Append(Sgr());
}

void TListingWriter::Text(std::string_view Bytes) {
  const std::size_t Size = Bytes.size();
  std::size_t Pos = 0;
  while (Pos < Size) {
    const std::size_t End = tint::RunEnd<TListingPlain>(Bytes, Pos);
    if (End > Pos) {
      FOut.Append(Bytes.data() + Pos, End - Pos);
      Pos = End;
      if (Pos == Size) break;
    }
    const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
    if (B == '\n') {
      LineBreak();
      ++Pos;
    } else if (B == '\r' && Pos + 1 < Size && Bytes[Pos + 1] == '\n') {
      LineBreak();
      Pos += 2;
    } else if (B < 0x80) {
      AppendHexEscape(FOut, B, false);
      ++Pos;
    } else {
      Pos += AppendHigh(FOut, Bytes, Pos, FEncoding, false);
    }
  }
}

void TJsonWriter::Element(const qzhtml::THtmlReporter& Reporter) {
  using namespace qzhtml;
  const TElementKind Kind = Reporter.ElementKind();
  FOut.Append("{\"kind\":\"");
  FOut.Append(ElementKindName(Kind));
  FOut.Put('"');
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
      if (Pos == Size) break;
    }
    const auto B = static_cast<std::uint8_t>(Bytes[Pos]);
    if (B >= 0x80) {
      Pos += AppendHigh(FOut, Bytes, Pos, FEncoding, true);
      continue;
    }
    switch (B) {
    case '"': FOut.Append("\\\""); break;
    case '\\': FOut.Append("\\\\"); break;
    case '\n': FOut.Append("\\n"); break;
    case '\r': FOut.Append("\\r"); break;
    case '\t': FOut.Append("\\t"); break;
    default: AppendHexEscape(FOut, B, true); break;
    }
    ++Pos;
  }
  FOut.Put('"');
}

} // namespace tintcat
