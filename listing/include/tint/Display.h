// Display.h: how element bytes are shown, the same in every front end. Bytes are decoded
// as the chosen encoding; line breaks are taken apart; any character that would act on a
// display instead of showing (a terminal's escape sequences, a C1 control, a bidirectional
// override that reorders what the reader sees) is shown as a visible escape naming it.
//
// Escapes rather than pictures: control pictures exist only for C0 and DEL, not for C1 or
// the bidirectional controls, and a file may hold the picture characters themselves. An
// escape names the exact code point, reads the same in every font and terminal, and
// survives copy and paste.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <tint/Listing.h>
#include <tint/Runs.h>

namespace tint {

// The line break at Bytes[Pos]: 2 for CR LF, 1 for LF or a lone CR, 0 otherwise.
constexpr std::size_t LineBreakLength(std::string_view Bytes, std::size_t Pos) noexcept {
  if (Bytes[Pos] == '\n')
    return 1;
  if (Bytes[Pos] != '\r')
    return 0;
  return Pos + 1 < Bytes.size() && Bytes[Pos + 1] == '\n' ? 2 : 1;
}

// Characters that would act on a display instead of showing: C0 controls but tab (line
// breaks are taken apart before), DEL, C1 controls, and the bidirectional embeddings,
// overrides and isolates.
constexpr bool ActsOnDisplay(char32_t Ch) noexcept {
  return (Ch < 0x20 && Ch != U'\t') || (Ch >= 0x7F && Ch < 0xA0) ||
         (Ch >= 0x202A && Ch <= 0x202E) || (Ch >= 0x2066 && Ch <= 0x2069);
}

// The visible mark shown instead of such a character: "\xHH" below U+0100, "\uHHHH" above,
// in lower-case hex.
struct TMark {
  std::array<char, 6> Text{};
  std::uint8_t Length = 0;
  constexpr std::string_view View() const noexcept { return {Text.data(), Length}; }
};

constexpr TMark DisplayMark(char32_t Ch) noexcept {
  constexpr char Hex[] = "0123456789abcdef";
  TMark M;
  M.Text[0] = '\\';
  if (Ch < 0x100) {
    M.Text[1] = 'x';
    M.Text[2] = Hex[(Ch >> 4) & 0xF];
    M.Text[3] = Hex[Ch & 0xF];
    M.Length = 4;
  } else {
    M.Text[1] = 'u';
    for (unsigned I = 0; I < 4; ++I)
      M.Text[2 + I] = Hex[(Ch >> (12 - 4 * I)) & 0xF];
    M.Length = 6;
  }
  return M;
}
static_assert(DisplayMark(0x1B).View() == "\\x1b" && DisplayMark(0x202E).View() == "\\u202e");

// Bytes shown as they are: printable ASCII and tab.
struct TShownAscii {
  static constexpr bool Word(std::uint64_t W) noexcept { return TPrintableBytes::Word(W); }
#if defined(__SSE2__)
  static vectors::TBytes Vector(vectors::TBytes V) noexcept {
    return _mm_or_si128(vectors::Printable(V), vectors::Equal(V, '\t'));
  }
#endif
  static constexpr TByteTable Table = [] {
    TByteTable T = TPrintableBytes::Table;
    T['\t'] = true;
    return T;
  }();
};

// The character at Bytes[Pos], decoded as Encoding, into Ch, and its UTF-8 form: a
// well-formed sequence as it stands in Bytes, any other byte from the Windows-1252 table.
// Moves Pos past it. Pos < Bytes.size().
inline std::string_view NextChar(std::string_view Bytes, std::size_t& Pos,
                                 TDisplayEncoding Encoding, char32_t& Ch) noexcept {
  const std::size_t Start = Pos;
  Ch = DecodeNext(Bytes, Pos, Encoding);
  return Pos - Start > 1 ? Bytes.substr(Start, Pos - Start)
                         : Windows1252ToUtf8(static_cast<std::uint8_t>(Bytes[Start]));
}

// The end of the run from Pos on of bytes that stand as they are: ASCII bytes that Class
// accepts and, decoded as Auto, well-formed UTF-8 sequences of characters that do not act
// on a display.
template <class Class>
std::size_t PlainRunEnd(std::string_view Bytes, std::size_t Pos, TDisplayEncoding Encoding) {
  for (;;) {
    Pos = RunEnd<Class>(Bytes, Pos);
    if (Pos == Bytes.size() || Encoding != TDisplayEncoding::Auto ||
        static_cast<std::uint8_t>(Bytes[Pos]) < 0x80 ||
        qzhtml::Utf8SequenceLength(Bytes.substr(Pos, 4)) == 0)
      return Pos;
    std::size_t Next = Pos;
    if (ActsOnDisplay(DecodeNext(Bytes, Next, Encoding)))
      return Pos;
    Pos = Next;
  }
}

// Walks Bytes decoded as Encoding: Sink.Text(std::string_view Utf8) for runs of shown text
// (UTF-8; tabs kept; marks in place of what acts on a display; runs that need no change
// handed over whole, straight from Bytes) and Sink.Break() for each line break.
template <class TSink>
void ForEachDisplayPiece(std::string_view Bytes, TDisplayEncoding Encoding, TSink& Sink) {
  const std::size_t Size = Bytes.size();
  std::size_t Pos = 0;
  while (Pos < Size) {
    const std::size_t End = PlainRunEnd<TShownAscii>(Bytes, Pos, Encoding);
    if (End > Pos) {
      Sink.Text(Bytes.substr(Pos, End - Pos));
      Pos = End;
      if (Pos == Size)
        break;
    }
    if (const std::size_t Break = LineBreakLength(Bytes, Pos)) {
      Sink.Break();
      Pos += Break;
      continue;
    }
    char32_t Ch;
    const std::string_view Utf8 = NextChar(Bytes, Pos, Encoding, Ch);
    if (ActsOnDisplay(Ch))
      Sink.Text(DisplayMark(Ch).View());
    else
      Sink.Text(Utf8);
  }
}

// The whole display text of Bytes, each line break as '\n'.
void AppendDisplayText(std::string& Out, std::string_view Bytes, TDisplayEncoding Encoding);

} // namespace tint
