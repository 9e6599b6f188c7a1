/*
 * Lays UTF-8 text out in columns: CellsAfter adds printable runs whole, decodes other characters
 * with NextUtf8 and looks their widths up in two range tables. The lookup needs those tables
 * sorted and free of overlaps, which is checked while compiling.
 */
#include "CellWidth.h"

#include <algorithm>
#include <span>

#include <tint/Runs.h>

#include "CellWidthTable.h"

namespace tintwise {

namespace {

// Only the last range that starts at or before Ch can hold it; none before After means Ch lies
// below the table.
bool In(std::span<const TCodeRange> Ranges, char32_t Ch) noexcept {
  const auto After = std::upper_bound(Ranges.begin(), Ranges.end(), Ch,
                                      [](char32_t C, const TCodeRange& R) { return C < R.First; });
  return After != Ranges.begin() && Ch <= std::prev(After)->Last;
}

constexpr bool InOrder(std::span<const TCodeRange> Ranges) {
  for (std::size_t I = 0; I < Ranges.size(); ++I)
    if (Ranges[I].First > Ranges[I].Last || (I > 0 && Ranges[I - 1].Last >= Ranges[I].First))
      return false;
  return true;
}
static_assert(InOrder(cells::ZeroWidth) && InOrder(cells::DoubleWidth),
              "the tables are searched by halves");
static_assert(cells::ZeroWidth.front().First >= 0x300 && cells::DoubleWidth.front().First >= 0x300,
              "CellWidth answers below U+0300 on its own");

} // namespace

int CellWidthOf(char32_t Ch) noexcept {
  if (In(cells::ZeroWidth, Ch))
    return 0;
  return In(cells::DoubleWidth, Ch) ? 2 : 1;
}

char32_t NextUtf8(std::string_view Utf8, std::size_t& Pos) noexcept {
  const auto Byte = [&](std::size_t I) { return static_cast<unsigned char>(Utf8[I]); };
  const unsigned char B = Byte(Pos);
  const std::size_t Length = B < 0x80 ? 1 : B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : 2;
  // A sequence cut off by the end yields its lead byte alone, so nothing past the view is read and
  // Pos still moves on.
  if (Length == 1 || Pos + Length > Utf8.size()) {
    ++Pos;
    return B;
  }
  // Keeps the lead byte's payload: for 0xE2, Length 3, the mask is 0x0F and leaves 2.
  char32_t Ch = B & (0x7F >> Length);
  for (std::size_t I = 1; I < Length; ++I)
    Ch = Ch << 6 | (Byte(Pos + I) & 0x3F);
  Pos += Length;
  return Ch;
}

std::size_t CellsAfter(std::string_view Utf8, std::size_t Column) noexcept {
  std::size_t I = 0;
  while (I < Utf8.size()) {
    const std::size_t End = tint::RunEnd<tint::TPrintableBytes>(Utf8, I);
    Column += End - I;
    if (End == Utf8.size())
      break;
    I = End;
    if (Utf8[I] == '\t') {
      // From column 10 this adds 6, from column 8 a full 8; both reach 16.
      Column += TabWidth - Column % TabWidth;
      ++I;
    } else {
      Column += static_cast<std::size_t>(CellWidth(NextUtf8(Utf8, I)));
    }
  }
  return Column;
}

} // namespace tintwise
