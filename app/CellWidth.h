// CellWidth.h: how many character cells of the listing view a character takes, as a
// terminal lays text out: East Asian wide and fullwidth characters two, combining marks and
// invisible format characters none, every other character one. Kept free of the window
// system, like the stores that reckon widths with it.
#pragma once

#include <cstddef>
#include <string_view>

namespace tintwise {

// Character cells from one tab stop to the next.
inline constexpr std::size_t TabWidth = 8;

// A range of code points, both ends included.
struct TCodeRange {
  char32_t First;
  char32_t Last;
};

// The cells Ch takes: 0, 1 or 2. Ch is a character that shows (no control, no line break).
int CellWidthOf(char32_t Ch) noexcept;
inline int CellWidth(char32_t Ch) noexcept {
  return Ch < 0x300 ? 1 : CellWidthOf(Ch); // nothing below U+0300 is wide or combining
}

// The character at Utf8[Pos], well-formed UTF-8 as display text is; moves Pos past it.
char32_t NextUtf8(std::string_view Utf8, std::size_t& Pos) noexcept;

// The column that display text (UTF-8) reaches when shown from Column on: a tab moves to the
// next tab stop, any other character takes its cell width.
std::size_t CellsAfter(std::string_view Utf8, std::size_t Column) noexcept;

} // namespace tintwise
