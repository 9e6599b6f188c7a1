// qzReferences.cpp: the named reference table, packed by the compiler from the generated
// list, and the numeric reference rules.
#include "qzReferences.h"

#include "qzNameBuckets.h"

#include <array>
#include <cstring>
#include <string_view>

namespace qzhtml::detail {
namespace {

struct TReferenceSource {
  std::string_view Name;
  std::string_view Utf8;
};

constexpr TReferenceSource ReferenceList[] = {
#include "qzHtml5Entities.inc"
};

constexpr std::size_t ReferenceCount = std::size(ReferenceList);
constexpr std::size_t NameBytes = [] {
  std::size_t N = 0;
  for (const auto& R : ReferenceList)
    N += R.Name.size();
  return N;
}();

constexpr bool IsAsciiAlnum(char C) {
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
}

// What the lookup relies on: names in strictly increasing byte order (a name before its
// longer relatives, relatives together), each a letter, then letters and digits, then
// perhaps ';', and every value within Out's room.
static_assert(ReferenceCount == 2231, "the table browsers use has 2,231 names");
static_assert([] {
  for (std::size_t I = 1; I < ReferenceCount; ++I)
    if (!(ReferenceList[I - 1].Name < ReferenceList[I].Name))
      return false;
  return true;
}());
static_assert([] {
  for (const auto& R : ReferenceList) {
    const std::string_view N = R.Name;
    const std::size_t Body = N.back() == ';' ? N.size() - 1 : N.size();
    if (Body == 0 || !((N[0] >= 'A' && N[0] <= 'Z') || (N[0] >= 'a' && N[0] <= 'z')))
      return false;
    for (std::size_t I = 1; I < Body; ++I)
      if (!IsAsciiAlnum(N[I]))
        return false;
    if (R.Utf8.empty() || R.Utf8.size() > MaxReferenceUtf8)
      return false;
  }
  return true;
}());
static_assert([] {
  std::size_t Longest = 0;
  for (const auto& R : ReferenceList)
    Longest = R.Name.size() > Longest ? R.Name.size() : Longest;
  return Longest == 32; // "CounterClockwiseContourIntegral;"
}());
static_assert(NameBytes < 65536, "name offsets fit 16 bits");
static_assert(
    [] {
      for (const auto& R : ReferenceList)
        if (R.Name.size() < 2)
          return false;
      return true;
    }(),
    "the lookup starts from the first two bytes");

// One reference, packed: its name is NameLength bytes of Names from Name.
struct TNamedReference {
  std::uint16_t Name;
  std::uint8_t NameLength;
  std::uint8_t ValueLength;
  char Value[MaxReferenceUtf8];
};

// The bytes a name holds, numbered in byte order (so that ranges of names stay ranges):
// digits 0-9, ';' 10, 'A'-'Z' 11-36, 'a'-'z' 37-62; every other byte 63.
constexpr std::array<std::uint8_t, 256> MakeNameByteClass() {
  std::array<std::uint8_t, 256> T{};
  for (auto& C : T)
    C = 63;
  std::uint8_t N = 0;
  for (unsigned B = 0; B < 128; ++B)
    if (IsAsciiAlnum(static_cast<char>(B)) || B == ';')
      T[B] = N++;
  return T;
}
constexpr auto NameByteClass = MakeNameByteClass();
static_assert(NameByteClass['9'] == 9 && NameByteClass[';'] == 10 && NameByteClass['A'] == 11 &&
              NameByteClass['z'] == 62 && NameByteClass['-'] == 63 && NameByteClass[0xC3] == 63);

constexpr std::size_t PairIndex(char A, char B) {
  return NameByteClass[static_cast<unsigned char>(A)] * 64u +
         NameByteClass[static_cast<unsigned char>(B)];
}

struct TReferenceTable {
  std::array<char, NameBytes> Names{};
  std::array<TNamedReference, ReferenceCount> Entries{};
  // The names that start with the bytes A, B are Entries[First[K] .. First[K + 1]), K being
  // PairIndex(A, B): every name is at least two bytes long.
  std::array<std::uint16_t, 64 * 64 + 1> First{};
};

constexpr TReferenceTable MakeReferenceTable() {
  TReferenceTable T;
  std::size_t At = 0;
  for (std::size_t I = 0; I < ReferenceCount; ++I) {
    const auto& R = ReferenceList[I];
    auto& E = T.Entries[I];
    E.Name = static_cast<std::uint16_t>(At);
    E.NameLength = static_cast<std::uint8_t>(R.Name.size());
    E.ValueLength = static_cast<std::uint8_t>(R.Utf8.size());
    for (std::size_t K = 0; K < R.Utf8.size(); ++K)
      E.Value[K] = R.Utf8[K];
    for (const char C : R.Name)
      T.Names[At++] = C;
    ++T.First[PairIndex(R.Name[0], R.Name[1]) + 1];
  }
  for (std::size_t K = 0; K < 64 * 64; ++K)
    T.First[K + 1] = static_cast<std::uint16_t>(T.First[K + 1] + T.First[K]);
  return T;
}

constexpr TReferenceTable ReferenceTable = MakeReferenceTable();

static_assert(ReferenceTable.First[64 * 64] == ReferenceCount);
static_assert(ReferenceTable.First[PairIndex('s', 'u') + 1] -
                      ReferenceTable.First[PairIndex('s', 'u')] ==
                  55,
              "one of the two largest ranges");

// The byte at offset I of entry E's name; I is below its length.
inline char NameByte(const TNamedReference& E, std::size_t I) noexcept {
  return ReferenceTable.Names[E.Name + I];
}

std::size_t Put(const TNamedReference& E, char* Out, std::size_t& OutLen) noexcept {
  std::memcpy(Out, E.Value, MaxReferenceUtf8);
  OutLen = E.ValueLength;
  return E.NameLength;
}

// The names of at most 16 bytes by their words, for a reference written whole: the run the
// caller passes is then a name itself, the longest match there can be, found in a probe or
// two where the search below goes a byte at a time. A slot holds an entry's number from 1,
// or 0 when empty; at most 2231 of its 4096 are in use.
constexpr std::size_t WholeSlots = 4096;
struct TWholeNames {
  std::array<std::uint16_t, WholeSlots> Slot{};
  std::array<TNameWords, ReferenceCount> Words{};
};

constexpr TWholeNames MakeWholeNames() {
  TWholeNames T;
  for (std::size_t I = 0; I < ReferenceCount; ++I) {
    const std::string_view Name = ReferenceList[I].Name;
    if (Name.size() > MaxWordName)
      continue;
    T.Words[I] = WordsOf(Name, false);
    std::size_t S = WordSlot<WholeSlots>(T.Words[I]);
    while (T.Slot[S] != 0)
      S = (S + 1) & (WholeSlots - 1);
    T.Slot[S] = static_cast<std::uint16_t>(I + 1);
  }
  return T;
}

constexpr TWholeNames WholeNames = MakeWholeNames();

// The entry whose whole name is the L bytes at P, or none.
const TNamedReference* FindWhole(const char* P, std::size_t L) noexcept {
  if (L > MaxWordName)
    return nullptr;
  const TNameWords W = LoadName(P, L, false);
  for (std::size_t S = WordSlot<WholeSlots>(W);; S = (S + 1) & (WholeSlots - 1)) {
    const std::size_t E = WholeNames.Slot[S];
    if (E == 0)
      return nullptr;
    if (WholeNames.Words[E - 1] == W)
      return &ReferenceTable.Entries[E - 1];
  }
}

} // namespace

std::size_t MatchNamedReference(const char* P, std::size_t L, char* Out,
                                std::size_t& OutLen) noexcept {
  if (L < 2)
    return 0;
  if (const TNamedReference* Whole = FindWhole(P, L))
    return Put(*Whole, Out, OutLen);
  const auto& Entries = ReferenceTable.Entries;
  const std::size_t Pair = PairIndex(P[0], P[1]);
  std::size_t Lo = ReferenceTable.First[Pair];
  std::size_t Hi = ReferenceTable.First[Pair + 1];
  const TNamedReference* Best = nullptr;
  // Every name in [Lo, Hi) matches the first I bytes of P, so is at least I long; one that
  // is exactly I long comes first, and is the longest match so far. A large range is
  // narrowed a byte at a time by binary search.
  std::size_t I = 2;
  while (Hi - Lo > 8) {
    if (Entries[Lo].NameLength == I)
      Best = &Entries[Lo++];
    if (I == L)
      return Best == nullptr ? 0 : Put(*Best, Out, OutLen);
    const char C = P[I];
    std::size_t N = Hi - Lo;
    while (N > 0) {
      const std::size_t Half = N / 2;
      if (NameByte(Entries[Lo + Half], I) < C) {
        Lo += Half + 1;
        N -= Half + 1;
      } else {
        N = Half;
      }
    }
    std::size_t End = Lo;
    N = Hi - Lo;
    while (N > 0) {
      const std::size_t Half = N / 2;
      if (NameByte(Entries[End + Half], I) == C) {
        End += Half + 1;
        N -= Half + 1;
      } else {
        N = Half;
      }
    }
    Hi = End;
    ++I;
  }
  // A few names left: each that P starts with is longer than the one before.
  for (; Lo < Hi; ++Lo) {
    const TNamedReference& E = Entries[Lo];
    if (E.NameLength > L)
      continue;
    const char* Name = ReferenceTable.Names.data() + E.Name;
    std::size_t K = I;
    while (K < E.NameLength && Name[K] == P[K])
      ++K;
    if (K == E.NameLength)
      Best = &E;
  }
  return Best == nullptr ? 0 : Put(*Best, Out, OutLen);
}

char32_t NumericReferenceValue(std::uint32_t V, bool Overflowed) noexcept {
  if (Overflowed || V == 0 || V > 0x10FFFF || (V >= 0xD800 && V <= 0xDFFF))
    return U'\uFFFD';
  if (V >= 0x80 && V <= 0x9F)
    return Windows1252ToUnicode(static_cast<std::uint8_t>(V));
  return V;
}

} // namespace qzhtml::detail
