// qzCharClasses.h: the byte classes of the readers, one table load a test, and the name
// shapes the tag, attribute and entity readers hash as they store them.
#pragma once

#include <array>
#include <cstdint>

#include <qzhtml/qzHtmlNames.h>

#include "qzScan.h"

namespace qzhtml::detail {

enum : std::uint8_t {
  ccBlank = 1,       // 1 to 32
  ccLetter = 2,      // A to Z, a to z
  ccDigit = 4,       // 0 to 9
  ccTagName = 8,     // letters, '/' and 1 to 6 ("H1" to "H6"; "br/" is one name)
  ccAttribName = 16, // letters and '-'
  ccEntityName = 32, // letters and 1 to 4 ("frac12", "sup3"); any other byte ends a name
};

inline constexpr std::array<std::uint8_t, 256> CharClasses = [] {
  std::array<std::uint8_t, 256> T{};
  for (std::size_t Ch = 1; Ch <= 32; ++Ch)
    T[Ch] |= ccBlank;
  for (std::size_t Ch = 'A'; Ch <= 'Z'; ++Ch) {
    T[Ch] |= ccLetter | ccTagName | ccAttribName | ccEntityName;
    T[Ch + 32] |= ccLetter | ccTagName | ccAttribName | ccEntityName;
  }
  for (std::size_t Ch = '0'; Ch <= '9'; ++Ch)
    T[Ch] |= ccDigit;
  for (std::size_t Ch = '1'; Ch <= '6'; ++Ch)
    T[Ch] |= ccTagName;
  for (std::size_t Ch = '1'; Ch <= '4'; ++Ch)
    T[Ch] |= ccEntityName;
  T[std::size_t{'/'}] |= ccTagName;
  T[std::size_t{'-'}] |= ccAttribName;
  return T;
}();

static_assert(CharClasses[0] == 0 && CharClasses[' '] == ccBlank && CharClasses[33] == 0 &&
              CharClasses['/'] == ccTagName && CharClasses['-'] == ccAttribName &&
              CharClasses['5'] == (ccDigit | ccTagName) && CharClasses['0'] == ccDigit &&
              CharClasses['3'] == (ccDigit | ccTagName | ccEntityName) &&
              CharClasses['z'] == (ccLetter | ccTagName | ccAttribName | ccEntityName) &&
              CharClasses['@'] == 0 && CharClasses['['] == 0 && CharClasses[0xE9] == 0);

constexpr bool Is(std::uint8_t Ch, std::uint8_t Class) noexcept {
  return (CharClasses[Ch] & Class) != 0;
}
constexpr bool IsBlankChar(std::uint8_t Ch) noexcept {
  return Is(Ch, ccBlank);
}
constexpr bool IsLetter(std::uint8_t Ch) noexcept {
  return Is(Ch, ccLetter);
}
constexpr bool IsDigit(std::uint8_t Ch) noexcept {
  return Is(Ch, ccDigit);
}
constexpr bool IsEntityNameChar(std::uint8_t Ch) noexcept {
  return Is(Ch, ccEntityName);
}

// Exactly the upper-case letter or the lower-case one, 32 higher.
constexpr bool MatchesLetter(std::uint8_t Ch, char Upper) noexcept {
  return Ch == static_cast<std::uint8_t>(Upper) || Ch == static_cast<std::uint8_t>(Upper + 32);
}

#ifdef QZHTML_SCAN_SSE2
// The bytes of V from Low to Low + Count - 1, unsigned, as a mask of 16 bits.
template <std::uint8_t Low, std::uint8_t Count>
inline int InRange(__m128i V) noexcept {
  const __m128i D = _mm_sub_epi8(V, _mm_set1_epi8(static_cast<char>(Low)));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(D, _mm_set1_epi8(Count - 1)), D));
}
// ASCII letters of either case.
inline int Letters(__m128i V) noexcept {
  return InRange<'a', 26>(_mm_or_si128(V, _mm_set1_epi8(0x20)));
}
#endif

// The names the readers hash as they store them: which bytes belong, and the byte the hash
// takes (tag and attribute names fold case, entity names do not). Every byte of a tag or
// attribute name but an upper-case letter has bit 0x20 set, so setting it folds the name.
struct TTagName {
  static constexpr bool In(std::uint8_t Ch) noexcept { return Is(Ch, ccTagName); }
  static constexpr std::uint32_t Key(std::uint8_t Ch) noexcept { return UpperMap[Ch]; }
#ifdef QZHTML_SCAN_SSE2
  // The bytes of V that belong to a name.
  static int Mask(__m128i V) noexcept {
    return Letters(V) | InRange<'1', 6>(V) |
           _mm_movemask_epi8(_mm_cmpeq_epi8(V, _mm_set1_epi8('/')));
  }
#endif
};
struct TAttribName {
  static constexpr bool In(std::uint8_t Ch) noexcept { return Is(Ch, ccAttribName); }
  static constexpr std::uint32_t Key(std::uint8_t Ch) noexcept { return UpperMap[Ch]; }
#ifdef QZHTML_SCAN_SSE2
  static int Mask(__m128i V) noexcept {
    return Letters(V) | _mm_movemask_epi8(_mm_cmpeq_epi8(V, _mm_set1_epi8('-')));
  }
#endif
};
struct TEntityName {
  static constexpr bool In(std::uint8_t Ch) noexcept { return Is(Ch, ccEntityName); }
  static constexpr std::uint32_t Key(std::uint8_t Ch) noexcept { return Ch; }
};

} // namespace qzhtml::detail
