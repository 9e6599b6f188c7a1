// Feeds any byte string through the reporter and the listing logic, as the front ends use
// them, and checks what must hold for every element line and for the raw bytes too: the
// decoded text is well-formed UTF-8, DecodeNext always moves on and stays within its
// input, AppendDecoded is the sum of the DecodeNext steps, and Windows-1252 gives one
// character per byte. The checker and encoder here are written apart from the listing's.
#include <tint/Listing.h>

#include <qzhtml/qzHtmlParser.h>

#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

using qzhtml::THtmlReporter;
using tint::TDisplayEncoding;

// Counts the characters of S, or returns -1 when S is not well-formed UTF-8: no stray or
// missing continuation byte, no overlong form, no surrogate, nothing past U+10FFFF.
long CountUtf8(std::string_view S) {
  long Count = 0;
  std::size_t I = 0;
  while (I < S.size()) {
    const auto B = static_cast<unsigned char>(S[I]);
    std::size_t Need;
    std::uint32_t Ch;
    if (B < 0x80) {
      ++I;
      ++Count;
      continue;
    } else if ((B & 0xE0) == 0xC0) {
      Need = 1;
      Ch = B & 0x1Fu;
    } else if ((B & 0xF0) == 0xE0) {
      Need = 2;
      Ch = B & 0x0Fu;
    } else if ((B & 0xF8) == 0xF0) {
      Need = 3;
      Ch = B & 0x07u;
    } else {
      return -1;
    }
    if (S.size() - I <= Need)
      return -1;
    for (std::size_t K = 1; K <= Need; ++K) {
      const auto C = static_cast<unsigned char>(S[I + K]);
      if ((C & 0xC0) != 0x80)
        return -1;
      Ch = (Ch << 6) | (C & 0x3Fu);
    }
    const std::uint32_t Least = Need == 1 ? 0x80 : Need == 2 ? 0x800 : 0x10000;
    if (Ch < Least || Ch > 0x10FFFF || (Ch >= 0xD800 && Ch <= 0xDFFF))
      return -1;
    I += Need + 1;
    ++Count;
  }
  return Count;
}

// Bytes, in a heap block of exactly their size, so that the address sanitizer sees a read
// one past the end (a view into the reporter's buffer may have room behind it).
void CheckDecoding(std::string_view Text) {
  const std::size_t Size = Text.size();
  const auto Copy = std::make_unique<char[]>(Size);
  if (Size != 0)
    std::memcpy(Copy.get(), Text.data(), Size);
  const std::string_view Bytes(Copy.get(), Size);
  const long Utf8Count = CountUtf8(Bytes);

  for (const TDisplayEncoding Encoding : {TDisplayEncoding::Auto, TDisplayEncoding::Windows1252}) {
    std::string Whole = "prefix";
    tint::AppendDecoded(Whole, Bytes, Encoding);
    CHECK(Whole.compare(0, 6, "prefix") == 0); // appends, never replaces
    Whole.erase(0, 6);

    std::string Steps;
    long Chars = 0;
    std::size_t Pos = 0;
    while (Pos < Size) {
      const std::size_t Before = Pos;
      const char32_t Ch = tint::DecodeNext(Bytes, Pos, Encoding);
      CHECK(Pos > Before && Pos <= Size && Pos - Before <= 4);
      CHECK(Ch <= 0x10FFFF && !(Ch >= 0xD800 && Ch <= 0xDFFF));
      const auto B = static_cast<std::uint8_t>(Bytes[Before]);
      if (Encoding == TDisplayEncoding::Windows1252) {
        CHECK(Pos == Before + 1);
        CHECK(Ch == qzhtml::Windows1252ToUnicode(B));
      }
      if (B < 0x80)
        CHECK(Ch == B && Pos == Before + 1); // ASCII reads the same in both
      qzhtml::AppendUtf8(Steps, Ch);
      ++Chars;
    }
    CHECK(Whole == Steps);
    CHECK(CountUtf8(Whole) == Chars);
    if (Encoding == TDisplayEncoding::Windows1252)
      CHECK(Chars == static_cast<long>(Size));
    // Text that is UTF-8 already comes out unchanged in auto mode.
    if (Encoding == TDisplayEncoding::Auto && Utf8Count >= 0)
      CHECK(Whole == Bytes && Chars == Utf8Count);
  }
}

void Run(const std::uint8_t* Data, std::size_t Size, bool Viewer) {
  TSource Source{Data, Size};
  THtmlReporter R;
  if (Viewer) {
    tint::ApplyViewerSwitches(R);
    std::uint32_t Flags = 0;
    R.GetReportFlags(Flags);
    CHECK(Flags == tint::ViewerReportFlags);
  } else {
    R.SetReportFlags(THtmlReporter::rfAll & ~THtmlReporter::rfTagsFiltered);
    R.SetConvertEntities(true);
  }
  R.OnReadAnsiChar = qzhtml::Bind<&TSource::Read>(Source);
  R.StartParsing();
  tint::TElementLines Lines;
  std::size_t Elements = 0;
  while (R.ReadElement()) {
    CHECK(++Elements <= Size);
    const qzhtml::TElementKind Kind = R.ElementKind();
    const auto Taken = Lines.Take(R);
    const bool HasTag =
        Kind == qzhtml::ekTag || Kind == qzhtml::ekScript || Kind == qzhtml::ekStyle;
    CHECK(Taken.size() == (Kind == qzhtml::ekScript || Kind == qzhtml::ekStyle ? 2u : 1u));
    if (HasTag)
      CHECK(Taken[0].Text == R.HtmlTag().TagText());
    if (Kind != qzhtml::ekTag)
      CHECK(Taken.back().Text == R.ElementView());
    for (const tint::TListingLine& Line : Taken)
      CheckDecoding(Line.Text);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // The raw bytes too: element text never holds some sequences (a zero byte, a whitespace
  // run outside PRE) that a decoder must still take.
  CheckDecoding({reinterpret_cast<const char*>(Data), Size});
  Run(Data, Size, false);
  Run(Data, Size, true);
  return 0;
}
