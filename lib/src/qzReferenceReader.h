// qzReferenceReader.h: an HTML5 character reference read from a cursor into the element text,
// for the text readers and for attribute values alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qzCharClasses.h"
#include "qzCursor.h" // QZHTML_INLINE
#include "qzReferences.h"

namespace qzhtml::detail {

// The longest name in the table, ';' included: a longer run of letters and digits cannot
// match further, so the run read for a lookup stops there.
inline constexpr std::int32_t MaxReferenceName = 32;

constexpr bool IsAsciiAlnum(std::uint8_t Ch) noexcept {
  return Is(Ch, ccLetter | ccDigit);
}
constexpr int HexValue(std::uint8_t Ch) noexcept {
  if (Ch >= '0' && Ch <= '9')
    return Ch - '0';
  const std::uint8_t L = Ch | 0x20;
  return L >= 'a' && L <= 'f' ? L - 'a' + 10 : -1;
}

// ReadReference() for a reference that the block holds whole, with the byte after it: read
// where it lies, its name matched without copying, and consumed at once. Returns false,
// having consumed nothing, when the block may end inside it.
template <class TCursor>
QZHTML_INLINE bool ReadReferenceAhead(TCursor& C, bool InAttribute, std::uint8_t& Result) {
  const std::size_t Ahead = C.Ahead();
  if (Ahead <= static_cast<std::size_t>(MaxReferenceName))
    return false;
  const std::uint8_t* const P = C.AheadData();
  // "&amp;", in nearly every URL of a page's values, needs no lookup.
  if (std::memcmp(P, "amp;", 4) == 0) {
    C.Put('&');
    C.SkipAhead(4);
    Result = '&';
    return true;
  }
  char Utf8[MaxReferenceUtf8]; // room for a numeric one's 4 too
  std::size_t N = 0;
  if (P[0] == '#') {
    const bool Hex = (P[1] | 0x20) == 'x';
    const std::size_t Digits = Hex ? 2 : 1;
    std::size_t I = Digits;
    std::uint32_t Value = 0;
    bool Overflowed = false;
    for (;; ++I) {
      // A run of digits may go on past the block: the byte reader takes it.
      if (I + 1 >= Ahead)
        return false;
      const int Digit = Hex ? HexValue(P[I]) : (IsDigit(P[I]) ? P[I] - '0' : -1);
      if (Digit < 0)
        break;
      if (Value > 0x10FFFF)
        Overflowed = true;
      else
        Value = Value * (Hex ? 16u : 10u) + static_cast<std::uint32_t>(Digit);
    }
    if (I == Digits) {
      // "&#" or "&#x" stays as written.
      C.Put('&');
      C.PutBytes(P, I);
      C.SkipAhead(I);
      Result = 0;
      return true;
    }
    N = EncodeUtf8(NumericReferenceValue(Value, Overflowed), Utf8);
    for (std::size_t K = 0; K < N; ++K)
      C.Put(static_cast<std::uint8_t>(Utf8[K]));
    C.SkipAhead(P[I] == ';' ? I + 1 : I);
    Result = N == 1 ? static_cast<std::uint8_t>(Utf8[0]) : std::uint8_t{0xFF};
    return true;
  }
  std::size_t L = 0;
  while (L < static_cast<std::size_t>(MaxReferenceName) && IsAsciiAlnum(P[L]))
    ++L;
  if (L != 0 && L < static_cast<std::size_t>(MaxReferenceName) && P[L] == ';')
    ++L;
  const std::size_t Matched =
      L == 0 ? 0 : MatchNamedReference(reinterpret_cast<const char*>(P), L, Utf8, N);
  // P[Matched] is the byte after the name, within the run or the one after it.
  if (Matched == 0 ||
      (InAttribute && P[Matched - 1] != ';' && (P[Matched] == '=' || IsAsciiAlnum(P[Matched])))) {
    C.Put('&');
    C.PutBytes(P, L);
    C.SkipAhead(L);
    Result = 0;
    return true;
  }
  for (std::size_t K = 0; K < N; ++K)
    C.Put(static_cast<std::uint8_t>(Utf8[K]));
  C.PutBytes(P + Matched, L - Matched);
  C.SkipAhead(L);
  Result = N == 1 ? static_cast<std::uint8_t>(Utf8[0]) : std::uint8_t{0xFF};
  return true;
}

// The reference a byte at a time, for the character path, strings and the end of a block.
template <class TCursor>
std::uint8_t ReadReferenceBytewise(TCursor& C, bool InAttribute) {
  const std::int32_t Amp = C.Length();
  C.PutStep();
  if (C.Ch == '#') {
    C.PutStep();
    int Base = 10;
    if (C.Ch == 'x' || C.Ch == 'X') {
      Base = 16;
      C.PutStep();
    }
    std::uint32_t Value = 0;
    bool Overflowed = false;
    bool Any = false;
    for (;;) {
      const int Digit = Base == 16 ? HexValue(C.Ch) : (IsDigit(C.Ch) ? C.Ch - '0' : -1);
      if (Digit < 0)
        break;
      // Past U+10FFFF the value is only a replacement: it stops growing there.
      if (Value > 0x10FFFF)
        Overflowed = true;
      else
        Value = Value * static_cast<std::uint32_t>(Base) + static_cast<std::uint32_t>(Digit);
      Any = true;
      C.Step();
    }
    if (!Any)
      return 0; // "&#" or "&#x" stays as written
    if (C.Ch == ';')
      C.Step();
    C.Cut(Amp);
    char Utf8[4];
    const std::size_t N = EncodeUtf8(NumericReferenceValue(Value, Overflowed), Utf8);
    for (std::size_t I = 0; I < N; ++I)
      C.Put(static_cast<std::uint8_t>(Utf8[I]));
    return N == 1 ? static_cast<std::uint8_t>(Utf8[0]) : std::uint8_t{0xFF};
  }
  const std::int32_t NameStart = C.Length();
  while (IsAsciiAlnum(C.Ch) && C.Length() - NameStart < MaxReferenceName)
    C.PutStep();
  if (C.Length() == NameStart)
    return 0;
  if (C.Ch == ';' && C.Length() - NameStart < MaxReferenceName)
    C.PutStep();
  const auto L = static_cast<std::size_t>(C.Length() - NameStart);
  char Run[MaxReferenceName];
  std::memcpy(Run, C.Text().data() + NameStart, L);
  char Utf8[MaxReferenceUtf8];
  std::size_t N = 0;
  const std::size_t Matched = MatchNamedReference(Run, L, Utf8, N);
  if (Matched == 0)
    return 0;
  if (InAttribute && Run[Matched - 1] != ';') {
    const std::uint8_t After = Matched < L ? static_cast<std::uint8_t>(Run[Matched]) : C.Ch;
    if (After == '=' || IsAsciiAlnum(After))
      return 0;
  }
  C.Cut(Amp);
  for (std::size_t I = 0; I < N; ++I)
    C.Put(static_cast<std::uint8_t>(Utf8[I]));
  for (std::size_t I = Matched; I < L; ++I)
    C.Put(static_cast<std::uint8_t>(Run[I]));
  return N == 1 ? static_cast<std::uint8_t>(Utf8[0]) : std::uint8_t{0xFF};
}

// From the '&' at the look-ahead: stores the reference's UTF-8, or the bytes as written when
// they are no reference, and leaves the look-ahead on the byte after. In an attribute value,
// a name without its ';' followed by '=' or a letter or digit stays as written, as browsers
// keep it for URLs such as "?a=1&copy=2". Returns the one byte stored for a reference of one
// ASCII byte, 0xFF for a longer one, 0 for none.
template <class TCursor>
std::uint8_t ReadReference(TCursor& C, bool InAttribute) {
  if constexpr (requires { C.Ahead(); }) {
    std::uint8_t Result;
    if (ReadReferenceAhead(C, InAttribute, Result))
      return Result;
  }
  return ReadReferenceBytewise(C, InAttribute);
}

} // namespace qzhtml::detail
