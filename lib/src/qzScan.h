// qzScan.h: finding the end of a run of bytes inside a block in one step. A stop set says
// which bytes end a run; Find returns the first of them in [P, End), or End. Byte 0 ends
// every run, so a reader can never run past the end of its input.
//
// SSE2 is the x86-64 baseline, so it needs no check at run time; elsewhere the scalar loop
// runs, and both give the same result (the tests compare them).
#pragma once

#include <cstdint>

#if defined(__SSE2__) && !defined(QZHTML_SCALAR_SCAN)
#include <emmintrin.h>
#define QZHTML_SCAN_SSE2 1
#endif

namespace qzhtml::scan {

// Stops at 0 and at each of Stop.
template <std::uint8_t... Stop>
struct TBytes {
  static constexpr bool Stops(std::uint8_t Ch) noexcept { return Ch == 0 || ((Ch == Stop) || ...); }
#ifdef QZHTML_SCAN_SSE2
  static int Mask(__m128i V) noexcept {
    __m128i M = _mm_cmpeq_epi8(V, _mm_setzero_si128());
    ((M = _mm_or_si128(M, _mm_cmpeq_epi8(V, _mm_set1_epi8(static_cast<char>(Stop))))), ...);
    return _mm_movemask_epi8(M);
  }
#endif
};

// Stops at every byte from 0 to 32 (0 and the blanks) and at each of Stop.
template <std::uint8_t... Stop>
struct TControlsAnd {
  static constexpr bool Stops(std::uint8_t Ch) noexcept {
    return Ch <= 32 || ((Ch == Stop) || ...);
  }
#ifdef QZHTML_SCAN_SSE2
  static int Mask(__m128i V) noexcept {
    // Unsigned V <= 32 exactly when max(V, 32) == 32.
    const __m128i Space = _mm_set1_epi8(32);
    __m128i M = _mm_cmpeq_epi8(_mm_max_epu8(V, Space), Space);
    ((M = _mm_or_si128(M, _mm_cmpeq_epi8(V, _mm_set1_epi8(static_cast<char>(Stop))))), ...);
    return _mm_movemask_epi8(M);
  }
#endif
};

// The HTML5 tokenizer's blanks, tab, LF, FF, CR (seen as LF) and space, as bits of one word.
inline constexpr std::uint64_t Html5Blanks =
    1u << 9 | 1u << 10 | 1u << 12 | 1u << 13 | std::uint64_t{1} << 32;

// Stops at 0, at the HTML5 blanks and at each of Stop, all above 32. Its Mask is
// TControlsAnd's, loose: it flags every byte up to 32, in three operations where the exact
// set takes a dozen, and a scan that uses it confirms the byte it stops at (Confirms); names,
// which it ends, rarely hold another control.
template <std::uint8_t... Stop>
struct TBlanksAnd : TControlsAnd<Stop...> {
  static_assert(((Stop > 32) && ...));
  static constexpr std::uint64_t Blanks = Html5Blanks | 1u;
  static constexpr bool Stops(std::uint8_t Ch) noexcept {
    return Ch <= 32 ? ((Blanks >> Ch) & 1) != 0 : ((Ch == Stop) || ...);
  }
  // For a byte the mask flagged: whether the set stops at it.
  static constexpr bool Confirms(std::uint8_t Ch) noexcept {
    return Ch > 32 || ((Blanks >> Ch) & 1) != 0;
  }
};

// Whether TSet stops at a byte its Mask flagged: always, for the sets whose masks are exact.
template <class TSet>
constexpr bool Confirms(std::uint8_t Ch) noexcept {
  if constexpr (requires { TSet::Confirms(Ch); })
    return TSet::Confirms(Ch);
  else
    return true;
}

// Whether a set's Mask flags only bytes it stops at, as every scan but RunLower's needs.
template <class TSet>
inline constexpr bool IsExact = !requires {
  TSet::Confirms(std::uint8_t{});
};

template <class TSet>
const std::uint8_t* FindScalar(const std::uint8_t* P, const std::uint8_t* End) noexcept {
  while (P != End && !TSet::Stops(*P))
    ++P;
  return P;
}

// Find(), always inline: for a reader that scans short runs often, where a call would cost
// more than the scan.
template <class TSet>
[[gnu::always_inline]] inline const std::uint8_t* FindInline(const std::uint8_t* P,
                                                             const std::uint8_t* End) noexcept {
  static_assert(IsExact<TSet>);
#ifdef QZHTML_SCAN_SSE2
  while (End - P >= 16) {
    const int M = TSet::Mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)));
    if (M != 0)
      return P + __builtin_ctz(static_cast<unsigned>(M));
    P += 16;
  }
#endif
  return FindScalar<TSet>(P, End);
}

template <class TSet>
const std::uint8_t* Find(const std::uint8_t* P, const std::uint8_t* End) noexcept {
  return FindInline<TSet>(P, End);
}

// The runs the readers and skippers scan for.
using TToLt = TBytes<'<'>;                 // text skipped, script and style bodies
using TToGt = TBytes<'>'>;                 // declarations, skipped tags
using TToDash = TBytes<'-'>;               // comment bodies
using TToLtAmp = TBytes<'<', '&'>;         // text inside PRE
using TToWordEnd = TControlsAnd<'<', '&'>; // a word of text outside PRE
using TToValueEnd = TControlsAnd<'>'>;     // an unquoted attribute value

} // namespace qzhtml::scan
