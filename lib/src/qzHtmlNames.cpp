// qzHtmlNames.cpp: compare routines for names lying in the element buffer.
#include <qzhtml/qzHtmlNames.h>

namespace qzhtml {
namespace {

// SameCI() swaps the case of the input byte alone; the map being its own inverse makes that test
// give the same answer with the two sides exchanged.
static_assert(
    [] {
      for (unsigned B = 0; B < 256; ++B)
        if (CaseSwapMap[CaseSwapMap[B]] != B || UpperMap[B] > 255)
          return false;
      return true;
    }(),
    "CaseSwapMap is its own inverse and UpperMap stays within a byte");
// Case pairs are not simply 32 apart: 0xFF pairs with 0x9F, while 0xD7 and 0xF7, the
// multiplication and division signs, map to themselves.
static_assert(CaseSwapMap[0] == 0 && CaseSwapMap['a'] == 'A' && CaseSwapMap[0xE9] == 0xC9 &&
              CaseSwapMap[0xFF] == 0x9F && CaseSwapMap['1'] == '1' && CaseSwapMap[0xD7] == 0xD7 &&
              CaseSwapMap[0xDF] == 0xDF && CaseSwapMap[0xF7] == 0xF7 && CaseSwapMap[0xDE] == 0xFE);
// 0xFE stays as it is here although CaseSwapMap pairs it with 0xDE.
static_assert(UpperMap['a'] == 'A' && UpperMap['A'] == 'A' && UpperMap[0x9A] == 0x8A &&
              UpperMap[0xFF] == 0x9F && UpperMap[0xB5] == 0xB5 && UpperMap[0xDF] == 0xDF &&
              UpperMap[0xF7] == 0xF7 && UpperMap[0xFE] == 0xFE && UpperMap[0] == 0);
// For "PR", 0x50 moved up five bits is 0xA00, and bringing in 0x52 gives 0xA52.
static_assert(NameHash("", THashInput::Upper) == 0 && NameHash("P", THashInput::Upper) == 0x50 &&
              NameHash("PR", THashInput::Upper) == 0xA52);

// A 0 in Input fails even against a 0 in Key, so the comparison never runs on past the end of
// both.
inline bool Same(const char* Input, const char* Key, std::size_t I) noexcept {
  return Input[I] != 0 && Key[I] == Input[I];
}

inline bool SameCI(const char* Input, const char* Key, std::size_t I) noexcept {
  // Through an unsigned byte, since a plain char may be negative and would index before the map.
  const auto In = static_cast<std::uint8_t>(Input[I]);
  const auto K = static_cast<std::uint8_t>(Key[I]);
  return In != 0 && (K == In || K == CaseSwapMap[In]);
}

inline bool IsBlankByte(char C) noexcept {
  const auto B = static_cast<std::uint8_t>(C);
  return B >= 1 && B <= 32;
}

// Four characters a pass, then the last one to three without a loop. Each test stops at the
// first difference, so a Key shorter than N is never read past its 0.
template <bool (*Test)(const char*, const char*, std::size_t)>
bool Match(const char* Input, const char* Key, std::size_t N) noexcept {
  // Equal pointers match before a byte is read, two nulls included; one null against a name fails
  // even when N is 0.
  if (Input == Key)
    return true;
  if (Input == nullptr || Key == nullptr)
    return false;
  std::size_t I = 0;
  for (; I + 4 <= N; I += 4)
    if (!Test(Input, Key, I) || !Test(Input, Key, I + 1) || !Test(Input, Key, I + 2) ||
        !Test(Input, Key, I + 3))
      return false;
  // With N = 7 the loop takes bytes 0 to 3 and case 3 the last three.
  switch (N - I) {
  case 3:
    return Test(Input, Key, I) && Test(Input, Key, I + 1) && Test(Input, Key, I + 2);
  case 2:
    return Test(Input, Key, I) && Test(Input, Key, I + 1);
  case 1:
    return Test(Input, Key, I);
  default:
    return true;
  }
}

} // namespace

// N characters are compared and no more: "hreflang" matches "href" for N = 4, so whole names need
// their lengths compared first.
bool MatchChars(const char* Input, const char* Key, std::size_t N) noexcept {
  return Match<Same>(Input, Key, N);
}

bool MatchCharsCI(const char* Input, const char* Key, std::size_t N) noexcept {
  return Match<SameCI>(Input, Key, N);
}

// True for an empty view, whose data is not touched. A 0 byte is not blank, and reading is bounded
// by the size, so no terminator is needed.
bool IsBlank(std::string_view S) noexcept {
  const char* P = S.data();
  const std::size_t N = S.size();
  std::size_t I = 0;
  for (; I + 4 <= N; I += 4)
    if (!IsBlankByte(P[I]) || !IsBlankByte(P[I + 1]) || !IsBlankByte(P[I + 2]) ||
        !IsBlankByte(P[I + 3]))
      return false;
  switch (N - I) {
  case 3:
    return IsBlankByte(P[I]) && IsBlankByte(P[I + 1]) && IsBlankByte(P[I + 2]);
  case 2:
    return IsBlankByte(P[I]) && IsBlankByte(P[I + 1]);
  case 1:
    return IsBlankByte(P[I]);
  default:
    return true;
  }
}

} // namespace qzhtml
