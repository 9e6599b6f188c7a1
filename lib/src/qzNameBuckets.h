// qzNameBuckets.h: hashed bucket tables built by the compiler from a name list. Each table
// is written once, in ID order; the buckets come from the same NameHash the readers use,
// so a misspelt name or a changed hash fails the build through the asserts beside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <qzhtml/qzHtmlNames.h>

namespace qzhtml::detail {

struct TCandidate {
  std::string_view Name; // a string literal, so 0 terminated, as the compare routines expect
  std::uint8_t Value;
};

// Bucket K is the candidates Order[First[K] .. First[K + 1]), in list order.
template <std::size_t B, std::size_t N>
struct TBuckets {
  std::array<std::uint16_t, B + 1> First{};
  std::array<std::uint8_t, N> Order{};
  std::array<std::uint32_t, N> Hash{}; // each candidate's full hash, in bucket order

  constexpr std::size_t Size(std::size_t K) const { return First[K + 1] - First[K]; }
};

template <std::size_t B, std::size_t N>
constexpr TBuckets<B, N> MakeBuckets(const std::array<TCandidate, N>& List, THashInput Input) {
  TBuckets<B, N> T{};
  for (const auto& C : List) ++T.First[NameHash(C.Name, Input) % B + 1];
  for (std::size_t K = 0; K < B; ++K) T.First[K + 1] = static_cast<std::uint16_t>(T.First[K + 1] + T.First[K]);
  std::array<std::uint16_t, B> Filled{};
  for (std::size_t I = 0; I < N; ++I) {
    const std::size_t K = NameHash(List[I].Name, Input) % B;
    T.Hash[T.First[K] + Filled[K]] = NameHash(List[I].Name, Input);
    T.Order[T.First[K] + Filled[K]++] = static_cast<std::uint8_t>(I);
  }
  return T;
}

template <std::size_t B, std::size_t N>
constexpr std::size_t BucketsInUse(const TBuckets<B, N>& T) {
  std::size_t Count = 0;
  for (std::size_t K = 0; K < B; ++K) Count += T.Size(K) > 0 ? 1u : 0u;
  return Count;
}

template <std::size_t B, std::size_t N>
constexpr std::size_t LargestBucket(const TBuckets<B, N>& T) {
  std::size_t Largest = 0;
  for (std::size_t K = 0; K < B; ++K) Largest = T.Size(K) > Largest ? T.Size(K) : Largest;
  return Largest;
}

// Whether bucket K holds exactly the names given, in any order.
template <std::size_t B, std::size_t N, std::size_t M>
constexpr bool BucketHolds(const TBuckets<B, N>& T, const std::array<TCandidate, N>& List,
                           std::size_t K, const std::array<std::string_view, M>& Names) {
  if (T.Size(K) != M) return false;
  for (const auto Name : Names) {
    bool Found = false;
    for (std::size_t I = T.First[K]; I < T.First[K + 1]; ++I) Found = Found || List[T.Order[I]].Name == Name;
    if (!Found) return false;
  }
  return true;
}

// A candidate's value is its position in the list, counted from 1.
template <std::size_t N>
constexpr bool ValuesAreDense(const std::array<TCandidate, N>& List) {
  for (std::size_t I = 0; I < N; ++I)
    if (List[I].Value != I + 1) return false;
  return true;
}

// Each candidate's name at the index of its value; entry 0 stays empty.
template <std::size_t M, std::size_t N>
constexpr std::array<std::string_view, M> NamesByValue(const std::array<TCandidate, N>& List) {
  std::array<std::string_view, M> Names{};
  for (const auto& C : List) Names[C.Value] = C.Name;
  return Names;
}

constexpr bool EqualIgnoringCase(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    const auto X = static_cast<std::uint8_t>(A[I]);
    const auto Y = static_cast<std::uint8_t>(B[I]);
    if (X != Y && CaseSwapMap[X] != Y) return false;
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
constexpr bool NamesArePlainAscii(const std::array<TCandidate, N>& List) {
  for (const auto& C : List)
    for (const char Ch : C.Name)
      if (!((Ch >= 'A' && Ch <= 'Z') || (Ch >= 'a' && Ch <= 'z') || (Ch >= '0' && Ch <= '9') || Ch == '-'))
        return false;
  return true;
}

// The bucket lookup: bucket H mod B, then a whole-name compare with each of its candidates.
template <bool IgnoreCase, std::size_t B, std::size_t N>
std::uint8_t LookupIn(const TBuckets<B, N>& T, const std::array<TCandidate, N>& List,
                      const char* Name, std::size_t L, std::uint32_t H) noexcept {
  const std::size_t K = H % B;
  for (std::size_t I = T.First[K]; I < T.First[K + 1]; ++I) {
    // A different full hash is a different name: most candidates end here.
    if (T.Hash[I] != H) continue;
    const TCandidate& C = List[T.Order[I]];
    if (C.Name.size() != L) continue;
    std::size_t J = 0;
    if constexpr (IgnoreCase)
      while (J < L && UpperMap[static_cast<std::uint8_t>(Name[J])] ==
                          UpperMap[static_cast<std::uint8_t>(C.Name[J])])
        ++J;
    else
      while (J < L && Name[J] == C.Name[J]) ++J;
    if (J == L) return C.Value;
  }
  return 0;
}

} // namespace qzhtml::detail
