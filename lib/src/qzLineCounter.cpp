#include <qzhtml/qzLineCounter.h>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__) && !defined(QZHTML_SCALAR_SCAN)
#include <emmintrin.h>
#define QZHTML_LINES_SSE2 1
#endif

namespace qzhtml {

namespace {

constexpr std::size_t WordBits = 64;

struct TBreakMasks {
  std::uint64_t LF = 0, CR = 0;
};

// The number of bits set in Bits. The x86-64 baseline has no instruction for it, and
// std::popcount then calls out of line.
inline std::uint64_t CountBits(std::uint64_t Bits) noexcept {
#if defined(__POPCNT__) || !defined(__x86_64__)
  return static_cast<std::uint64_t>(std::popcount(Bits));
#else
  Bits -= (Bits >> 1) & 0x5555555555555555;
  Bits = (Bits & 0x3333333333333333) + ((Bits >> 2) & 0x3333333333333333);
  Bits = (Bits + (Bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
  return (Bits * 0x0101010101010101) >> 56;
#endif
}

// The index of the highest bit set in Bits, which is not 0.
inline std::uint64_t LastBit(std::uint64_t Bits) noexcept {
  return WordBits - 1 - static_cast<std::uint64_t>(std::countl_zero(Bits));
}

// Bit I for each LF, and each CR, among the 64 bytes at P.
inline TBreakMasks BreakMasks(const std::uint8_t* P) noexcept {
#ifdef QZHTML_LINES_SSE2
  const __m128i LF = _mm_set1_epi8('\n');
  const __m128i CR = _mm_set1_epi8('\r');
  __m128i L[4], C[4];
  for (int I = 0; I < 4; ++I) {
    const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + 16 * I));
    L[I] = _mm_cmpeq_epi8(V, LF);
    C[I] = _mm_cmpeq_epi8(V, CR);
  }
  // Most blocks of 64 bytes hold no line break at all: one test for them.
  const __m128i Any =
      _mm_or_si128(_mm_or_si128(_mm_or_si128(L[0], C[0]), _mm_or_si128(L[1], C[1])),
                   _mm_or_si128(_mm_or_si128(L[2], C[2]), _mm_or_si128(L[3], C[3])));
  if (_mm_movemask_epi8(Any) == 0)
    return {};
  TBreakMasks M;
  for (int I = 0; I < 4; ++I) {
    M.LF |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(L[I])))
            << (16 * I);
    M.CR |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(C[I])))
            << (16 * I);
  }
  return M;
#else
  TBreakMasks M;
  for (std::size_t I = 0; I < WordBits; ++I) {
    M.LF |= static_cast<std::uint64_t>(P[I] == '\n') << I;
    M.CR |= static_cast<std::uint64_t>(P[I] == '\r') << I;
  }
  return M;
#endif
}

// The bytes among the 64 at P that end a line: each LF, and each CR that no LF follows.
// NextIsLF says whether the byte after the 64 is a LF.
inline std::uint64_t LineEnds(const std::uint8_t* P, bool NextIsLF) noexcept {
  const TBreakMasks M = BreakMasks(P);
  return M.LF | (M.CR & ~((M.LF >> 1) | (static_cast<std::uint64_t>(NextIsLF) << 63)));
}

// Calls Sink(Offset, Ends) for each stretch of 64 bytes of Bytes, which starts at the
// input's offset Base: Ends has bit I when the byte at Offset + I ends a line (bits past
// the end of Bytes are clear). A CR at the very end counts as a line's end: what comes
// after it is not known yet.
template <class TSink>
void ForEachLineEnds(std::span<const std::uint8_t> Bytes, std::uint64_t Base, TSink&& Sink) {
  const std::uint8_t* const First = Bytes.data();
  const std::size_t Size = Bytes.size();
  std::size_t Pos = 0;
  for (; Size - Pos >= WordBits; Pos += WordBits) {
    const bool NextIsLF = Pos + WordBits < Size && First[Pos + WordBits] == '\n';
    if (const std::uint64_t Ends = LineEnds(First + Pos, NextIsLF))
      Sink(Base + Pos, Ends);
  }
  if (Pos < Size) {
    std::uint8_t Tail[WordBits] = {};
    std::memcpy(Tail, First + Pos, Size - Pos);
    if (const std::uint64_t Ends = LineEnds(Tail, false))
      Sink(Base + Pos, Ends);
  }
}

} // namespace

// A LF after a CR that ended the last bytes makes the two one line break, at the LF: the CR's
// mark goes, unless Locate() has counted it already; then the LF belongs to the line the CR
// began and marks nothing, and the answer is true.
bool TLineCounter::JoinCrLf(std::span<const std::uint8_t> Bytes) {
  if (!FLastWasCR || Bytes[0] != '\n')
    return false;
  if (FPassed >= FFed)
    return true;
  FWords[(FFed - 1) / WordBits - FFirstWord] &= ~(std::uint64_t{1} << ((FFed - 1) % WordBits));
  return false;
}

void TLineCounter::Feed(std::span<const std::uint8_t> Bytes) {
  if (Bytes.empty())
    return;
  const bool DropFirst = JoinCrLf(Bytes);
  // What Locate() has passed goes now, once a block rather than at every lookup.
  Trim();
  if (FWords.empty())
    FFirstWord = FFed / WordBits;
  FWords.resize((FFed + Bytes.size() - 1) / WordBits + 1 - FFirstWord, 0);
  ForEachLineEnds(Bytes, FFed, [this, &DropFirst](std::uint64_t At, std::uint64_t Ends) {
    if (DropFirst && At == FFed)
      Ends &= ~std::uint64_t{1};
    const std::size_t Word = At / WordBits - FFirstWord;
    const unsigned Shift = At % WordBits;
    FWords[Word] |= Ends << Shift;
    // The bits past what was fed are clear, and their word may not be there.
    if (Shift != 0 && (Ends >> (WordBits - Shift)) != 0)
      FWords[Word + 1] |= Ends >> (WordBits - Shift);
  });
  FLastWasCR = Bytes.back() == '\r';
  FFed += Bytes.size();
}

void TLineCounter::Skip(std::span<const std::uint8_t> Bytes) {
  if (Bytes.empty())
    return;
  const bool DropFirst = JoinCrLf(Bytes);
  Advance(FFed);
  FWords.clear();
  FHavePending = false;
  // A CR at the end is left marked and not counted, as Feed() leaves it, so that a LF in
  // the next bytes still joins it.
  const std::uint64_t Base = FFed;
  const std::uint64_t LastCR =
      Bytes.back() == '\r' ? Base + Bytes.size() - 1 : ~std::uint64_t{0}; // none
  ForEachLineEnds(Bytes, Base, [&](std::uint64_t At, std::uint64_t Ends) {
    if (DropFirst && At == Base)
      Ends &= ~std::uint64_t{1};
    if (LastCR - At < WordBits)
      Ends &= ~(std::uint64_t{1} << (LastCR - At));
    if (Ends == 0)
      return;
    FLine += CountBits(Ends);
    FLineStart = At + LastBit(Ends) + 1;
  });
  FFed = Base + Bytes.size();
  FLastWasCR = LastCR != ~std::uint64_t{0};
  FPassed = FFed;
  if (FLastWasCR) {
    FPassed = LastCR;
    FFirstWord = LastCR / WordBits;
    FWords.assign(1, std::uint64_t{1} << (LastCR % WordBits));
  }
}

// Counts the line ends from FPassed to To, which is at most FFed.
void TLineCounter::Advance(std::uint64_t To) noexcept {
  if (To <= FPassed)
    return;
  std::uint64_t Line = FLine, LineStart = FLineStart;
  const auto Count = [&](std::size_t Word, std::uint64_t Ends) {
    if (Ends == 0)
      return;
    Line += CountBits(Ends);
    LineStart = (FFirstWord + Word) * WordBits + LastBit(Ends) + 1;
  };
  std::size_t Word = FPassed / WordBits - FFirstWord;
  const std::size_t Last = (To - 1) / WordBits - FFirstWord;
  std::uint64_t Ends = FWords[Word] & (~std::uint64_t{0} << (FPassed % WordBits));
  for (; Word < Last; Ends = FWords[++Word])
    Count(Word, Ends);
  Count(Word, Ends & (~std::uint64_t{0} >> (WordBits - 1 - (To - 1) % WordBits)));
  FLine = Line;
  FLineStart = LineStart;
  FPassed = To;
}

// Gives up the words wholly before FPassed, once they are at least half of the store, so
// that what follows them is moved no more than once for each word given up.
void TLineCounter::Trim() {
  const std::uint64_t Passed = FPassed / WordBits - FFirstWord;
  if (Passed >= FWords.size()) {
    FWords.clear();
  } else if (Passed > 0 && Passed * 2 >= FWords.size()) {
    FWords.erase(FWords.begin(), FWords.begin() + static_cast<std::ptrdiff_t>(Passed));
    FFirstWord += Passed;
  }
}

TLineCounter::TPlace TLineCounter::PlaceAt(std::uint64_t Offset) const noexcept {
  return {FLine, Offset >= FLineStart ? Offset - FLineStart + 1 : 1};
}

TLineCounter::TPlace TLineCounter::Locate(std::uint64_t Offset) {
  if (FHavePending && Offset == FPending)
    return FPendingPlace;
  const std::uint64_t To = std::min(Offset, FFed);
  if (To > FPassed) {
    // Most lookups move on within one word: the next element starts a few bytes on.
    const std::uint64_t Word = FPassed / WordBits;
    if ((To - 1) / WordBits != Word) {
      Advance(To);
    } else {
      const std::uint64_t Bits =
          FWords[Word - FFirstWord] & (~std::uint64_t{0} >> (WordBits - 1 - (To - 1) % WordBits));
      if (const std::uint64_t Ends = Bits >> (FPassed % WordBits)) {
        FLine += CountBits(Ends);
        FLineStart = FPassed + LastBit(Ends) + 1;
      }
      FPassed = To;
    }
  }
  return PlaceAt(Offset);
}

void TLineCounter::Forget(std::uint64_t Pending) {
  if (!FHavePending || Pending != FPending) {
    FHavePending = Pending < FFed;
    if (FHavePending) {
      Advance(Pending);
      FPending = Pending;
      FPendingPlace = PlaceAt(Pending);
    }
  }
  // A CR at the end stays uncounted, so that a LF coming next can still join it.
  Advance(FLastWasCR ? FFed - 1 : FFed);
  Trim();
}

void TLineCounter::Reset() noexcept {
  FWords.clear();
  FFirstWord = 0;
  FFed = 0;
  FPassed = 0;
  FLine = 1;
  FLineStart = 0;
  FPending = 0;
  FPendingPlace = {};
  FHavePending = false;
  FLastWasCR = false;
}

} // namespace qzhtml
