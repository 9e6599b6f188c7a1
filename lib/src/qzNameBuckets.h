// qzNameBuckets.h: hashed bucket tables built by the compiler from a name list. Each table
// is written once, in ID order; the buckets come from the same NameHash the readers use,
// so a misspelt name or a changed hash fails the build through the asserts beside it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <qzhtml/qzHtmlNames.h>

namespace qzhtml::detail {

struct TCandidate {
  std::string_view Name; // a string literal, so 0 terminated, as the compare routines expect
  std::uint8_t Value;
};

// Bucket K is the candidates Order[First[K] .. First[K + 1]), in list order.
// A name of at most 16 bytes as two words, zero after its end, so that a compare of the
// whole name is two compares of words.
struct TNameWords {
  std::uint64_t W0 = 0, W1 = 0;
  friend constexpr bool operator==(const TNameWords&, const TNameWords&) = default;
};
inline constexpr std::size_t MaxWordName = 16;

// Each byte 'A' to 'Z' of W turned to lower case, every other byte as it is: eight bytes at
// once. For the ASCII names of the tables this is exactly the compare of MatchCharsCI, as
// no byte outside ASCII has an ASCII image in CaseSwapMap.
constexpr std::uint64_t LowerAscii(std::uint64_t W) noexcept {
  constexpr std::uint64_t Ones = 0x0101010101010101u, High = 0x8080808080808080u;
  const std::uint64_t Low7 = W & ~High;
  const std::uint64_t AtLeastA = Low7 + (0x80 - 'A') * Ones;
  const std::uint64_t AboveZ = Low7 + (0x80 - 'Z' - 1) * Ones;
  return W | ((AtLeastA & ~AboveZ & ~W & High) >> 2);
}

constexpr TNameWords WordsOf(std::string_view Name, bool Fold) {
  TNameWords R;
  for (std::size_t I = 0; I < Name.size() && I < MaxWordName; ++I) {
    const std::uint64_t B = static_cast<std::uint8_t>(Name[I]);
    (I < 8 ? R.W0 : R.W1) |= B << (8 * (I % 8));
  }
  if (Fold) {
    R.W0 = LowerAscii(R.W0);
    R.W1 = LowerAscii(R.W1);
  }
  return R;
}

// Up to 8 bytes at P, L of them, into a word: fixed-size loads that overlap, no loop.
inline std::uint64_t LoadWord(const char* P, std::size_t L) noexcept {
  if (L >= 4) {
    std::uint32_t Lo, Hi;
    std::memcpy(&Lo, P, 4);
    std::memcpy(&Hi, P + L - 4, 4);
    return Lo | (std::uint64_t{Hi} >> (8 * (8 - L)) << 32);
  }
  if (L == 0)
    return 0;
  const auto Byte = [P](std::size_t I) { return std::uint64_t{static_cast<std::uint8_t>(P[I])}; };
  return Byte(0) | Byte(L / 2) << (8 * (L / 2)) | Byte(L - 1) << (8 * (L - 1));
}

inline TNameWords LoadName(const char* P, std::size_t L, bool Fold) noexcept {
  TNameWords R;
  if (L <= 8) {
    R.W0 = LoadWord(P, L);
  } else {
    std::memcpy(&R.W0, P, 8);
    R.W1 = LoadWord(P + 8, L - 8);
  }
  if (Fold) {
    R.W0 = LowerAscii(R.W0);
    R.W1 = LowerAscii(R.W1);
  }
  return R;
}

template <std::size_t B, std::size_t N>
struct TBuckets {
  std::array<std::uint16_t, B + 1> First{};
  std::array<std::uint8_t, N> Order{};
  // Per candidate, in bucket order, together so that a lookup reads one or two cache lines.
  struct TSlot {
    TNameWords Words;
    std::uint32_t Hash = 0;
    std::uint8_t Length = 0;
    std::uint8_t Value = 0;
  };
  std::array<TSlot, N> Slot{};

  constexpr std::size_t Size(std::size_t K) const { return First[K + 1] - First[K]; }
};

template <std::size_t B, std::size_t N>
constexpr TBuckets<B, N> MakeBuckets(const std::array<TCandidate, N>& List, THashInput Input) {
  TBuckets<B, N> T{};
  for (const auto& C : List)
    ++T.First[NameHash(C.Name, Input) % B + 1];
  for (std::size_t K = 0; K < B; ++K)
    T.First[K + 1] = static_cast<std::uint16_t>(T.First[K + 1] + T.First[K]);
  std::array<std::uint16_t, B> Filled{};
  for (std::size_t I = 0; I < N; ++I) {
    const std::size_t K = NameHash(List[I].Name, Input) % B;
    const std::size_t At = T.First[K] + Filled[K]++;
    T.Order[At] = static_cast<std::uint8_t>(I);
    T.Slot[At] = {WordsOf(List[I].Name, Input == THashInput::Upper), NameHash(List[I].Name, Input),
                  static_cast<std::uint8_t>(List[I].Name.size()), List[I].Value};
  }
  return T;
}

template <std::size_t B, std::size_t N>
constexpr std::size_t BucketsInUse(const TBuckets<B, N>& T) {
  std::size_t Count = 0;
  for (std::size_t K = 0; K < B; ++K)
    Count += T.Size(K) > 0 ? 1u : 0u;
  return Count;
}

template <std::size_t B, std::size_t N>
constexpr std::size_t LargestBucket(const TBuckets<B, N>& T) {
  std::size_t Largest = 0;
  for (std::size_t K = 0; K < B; ++K)
    Largest = T.Size(K) > Largest ? T.Size(K) : Largest;
  return Largest;
}

// Whether bucket K holds exactly the names given, in any order.
template <std::size_t B, std::size_t N, std::size_t M>
constexpr bool BucketHolds(const TBuckets<B, N>& T, const std::array<TCandidate, N>& List,
                           std::size_t K, const std::array<std::string_view, M>& Names) {
  if (T.Size(K) != M)
    return false;
  for (const auto Name : Names) {
    bool Found = false;
    for (std::size_t I = T.First[K]; I < T.First[K + 1]; ++I)
      Found = Found || List[T.Order[I]].Name == Name;
    if (!Found)
      return false;
  }
  return true;
}

// A candidate's value is its position in the list, counted from 1.
template <std::size_t N>
constexpr bool ValuesAreDense(const std::array<TCandidate, N>& List) {
  for (std::size_t I = 0; I < N; ++I)
    if (List[I].Value != I + 1)
      return false;
  return true;
}

// Each candidate's name at the index of its value; entry 0 stays empty.
template <std::size_t M, std::size_t N>
constexpr std::array<std::string_view, M> NamesByValue(const std::array<TCandidate, N>& List) {
  std::array<std::string_view, M> Names{};
  for (const auto& C : List)
    Names[C.Value] = C.Name;
  return Names;
}

constexpr bool EqualIgnoringCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    const auto X = static_cast<std::uint8_t>(A[I]);
    const auto Y = static_cast<std::uint8_t>(B[I]);
    if (X != Y && CaseSwapMap[X] != Y)
      return false;
  }
  return true;
}

// No two names of a table are equal under the table's compare, so at most one matches.
template <std::size_t N>
constexpr bool NamesAreDistinct(const std::array<TCandidate, N>& List, bool IgnoreCase) {
  for (std::size_t I = 0; I < N; ++I)
    for (std::size_t J = I + 1; J < N; ++J)
      if (IgnoreCase ? EqualIgnoringCase(List[I].Name, List[J].Name) : List[I].Name == List[J].Name)
        return false;
  return true;
}

// Candidate names are ASCII letters, digits and '-', never 0, so comparing upper-case forms
// matches exactly what MatchCharsCI matches (and plain bytes what MatchChars matches), in a
// loop the compiler keeps inline.
template <std::size_t N>
constexpr bool NamesFitWords(const std::array<TCandidate, N>& List) {
  for (const auto& C : List)
    if (C.Name.empty() || C.Name.size() > MaxWordName)
      return false;
  return true;
}

template <std::size_t N>
constexpr bool NamesArePlainAscii(const std::array<TCandidate, N>& List) {
  for (const auto& C : List)
    for (const char Ch : C.Name)
      if (!((Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z') || (Ch >= '0' && Ch <= '9') ||
            Ch == '-'))
        return false;
  return true;
}

// The bucket lookup: bucket H mod B, then each of its candidates by full hash, length and
// the name's words.
template <bool IgnoreCase, std::size_t B, std::size_t N>
std::uint8_t LookupIn(const TBuckets<B, N>& T, const char* Name, std::size_t L,
                      std::uint32_t H) noexcept {
  if (L > MaxWordName || Name == nullptr)
    return 0;
  const std::size_t K = H % B;
  std::size_t I = T.First[K];
  const std::size_t End = T.First[K + 1];
  while (I < End && (T.Slot[I].Hash != H || T.Slot[I].Length != L))
    ++I;
  if (I == End)
    return 0;
  const TNameWords Words = LoadName(Name, L, IgnoreCase);
  for (; I < End; ++I) {
    const auto& S = T.Slot[I];
    if (S.Hash == H && S.Length == L && S.Words == Words)
      return S.Value;
  }
  return 0;
}

} // namespace qzhtml::detail

namespace qzhtml::detail {

// The readers' own index of a table: each name as its two folded words, in an open-addressed
// table of S slots (a power of two) placed by a mix of the words. A reader that has the
// name's bytes in a vector register finds it without hashing byte by byte; a name holds no
// byte 0, so its words tell it from an empty slot and from every other name, length and all.
template <std::size_t S>
struct TWordTable {
  static_assert((S & (S - 1)) == 0, "a power of two");
  struct TSlot {
    TNameWords Words;
    std::uint8_t Value = 0;
  };
  std::array<TSlot, S> Slot{};
};

template <std::size_t S>
constexpr std::size_t WordSlot(const TNameWords& W) noexcept {
  constexpr int Bits = std::countr_zero(S);
  const std::uint64_t H = (W.W0 ^ (W.W1 * 0x9E3779B97F4A7C15u)) * 0xFF51AFD7ED558CCDu;
  return static_cast<std::size_t>(H >> (64 - Bits));
}

template <std::size_t S, std::size_t N>
constexpr TWordTable<S> MakeWordTable(const std::array<TCandidate, N>& List, bool Fold) {
  TWordTable<S> T{};
  for (const auto& C : List) {
    const TNameWords W = WordsOf(C.Name, Fold);
    std::size_t I = WordSlot<S>(W);
    while (T.Slot[I].Value != 0)
      I = (I + 1) & (S - 1);
    T.Slot[I] = {W, C.Value};
  }
  return T;
}

// The most slots a lookup of a name of the list looks at.
template <std::size_t S, std::size_t N>
constexpr std::size_t LongestProbe(const TWordTable<S>& T, const std::array<TCandidate, N>& List,
                                   bool Fold) {
  std::size_t Longest = 0;
  for (const auto& C : List) {
    const TNameWords W = WordsOf(C.Name, Fold);
    std::size_t I = WordSlot<S>(W), Probe = 1;
    while (!(T.Slot[I].Words == W))
      I = (I + 1) & (S - 1), ++Probe;
    Longest = Probe > Longest ? Probe : Longest;
  }
  return Longest;
}

// The value of the name whose folded words are W, or 0.
template <std::size_t S>
inline std::uint8_t LookupWords(const TWordTable<S>& T, const TNameWords& W) noexcept {
  for (std::size_t I = WordSlot<S>(W);; I = (I + 1) & (S - 1)) {
    const auto& Slot = T.Slot[I];
    if (Slot.Words == W)
      return Slot.Value;
    if (Slot.Value == 0)
      return 0;
  }
}

} // namespace qzhtml::detail
