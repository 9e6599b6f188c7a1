// Character references to UTF-8: the named table by longest match, numeric values, and the
// UTF-8 encoder.
#include "../lib/src/qzReferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace qzhtml::detail;
using qzhtml::EncodeUtf8;

namespace {

struct TRow {
  std::string_view Name;
  std::string_view Utf8;
};

// The same generated list the library packs, read here as it is written.
constexpr TRow AllReferences[] = {
#include "../lib/src/qzHtml5Entities.inc"
};

// What a reader passes: the letters and digits after '&', and a ';' that follows them.
std::string_view ReferenceRun(std::string_view AfterAmp) {
  std::size_t N = 0;
  auto Alnum = [](char C) {
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
  };
  while (N < AfterAmp.size() && Alnum(AfterAmp[N]))
    ++N;
  if (N < AfterAmp.size() && AfterAmp[N] == ';')
    ++N;
  return AfterAmp.substr(0, N);
}

// Bytes used and the value written; Out must stay as it was when nothing matches.
std::pair<std::size_t, std::string> Match(std::string_view AfterAmp) {
  const std::string_view Run = ReferenceRun(AfterAmp);
  char Out[MaxReferenceUtf8];
  std::memset(Out, '#', sizeof Out);
  std::size_t OutLen = 99;
  const std::size_t Used = MatchNamedReference(Run.data(), Run.size(), Out, OutLen);
  if (Used == 0) {
    EXPECT_EQ(OutLen, 99u);
    EXPECT_EQ(std::string_view(Out, sizeof Out), std::string(sizeof Out, '#'));
    return {0, ""};
  }
  return {Used, std::string(Out, OutLen)};
}

std::string Utf8(char32_t C) {
  char Out[4];
  return std::string(Out, EncodeUtf8(C, Out));
}

} // namespace

struct NamedCase {
  const char* AfterAmp;
  std::size_t Used;
  const char* Utf8;
};

// clang-format off
const NamedCase kNamed[] = {
    // after '&', bytes used, value
    {"amp;", 4, "&"},
    {"amp", 3, "&"},                                // listed without ';' too
    {"amp x", 3, "&"},
    {"ampx;", 3, "&"},                              // longest name inside the run
    {"ampamp;", 3, "&"},
    {"AMP;", 4, "&"},                               // both cases listed
    {"Amp;", 0, ""},                                // but names keep their case
    {"copy", 4, "\xC2\xA9"},
    {"copy;", 5, "\xC2\xA9"},
    {"notit;", 3, "\xC2\xAC"},                      // "not", then "it;" stays text
    {"notin;", 6, "\xE2\x88\x89"},
    {"notin", 3, "\xC2\xAC"},                       // "notin" is only listed with ';'
    {"ltcc", 2, "<"},                               // "ltcc;" needs its ';'
    {"ltcc;", 5, "\xE2\xAA\xA6"},
    {"ac", 0, ""},                                  // "ac;" needs its ';'
    {"acE;", 4, "\xE2\x88\xBE\xCC\xB3"},            // two code points
    {"NotEqualTilde;", 14, "\xE2\x89\x82\xCC\xB8"},
    {"fjlig;", 6, "fj"},
    {"NewLine;", 8, "\n"},
    {"nbsp;", 5, "\xC2\xA0"},
    {"frac12", 6, "\xC2\xBD"},
    {"frac1", 0, ""},
    {"CounterClockwiseContourIntegral;", 32, "\xE2\x88\xB3"},
    {"CounterClockwiseContourIntegral", 0, ""},
    {"", 0, ""},
    {";", 0, ""},
    {"1amp;", 0, ""},                               // a digit first: no name starts so
    {"zwnj;", 5, "\xE2\x80\x8C"},                   // the last names of the table
    {"zwj;", 4, "\xE2\x80\x8D"},
    {"zz;", 0, ""},
    {"AElig", 5, "\xC3\x86"},                       // the first
};
// clang-format on

TEST(NamedReferences, LongestMatchWithinTheRun) {
  for (const auto& C : kNamed) {
    SCOPED_TRACE(C.AfterAmp);
    EXPECT_EQ(Match(C.AfterAmp), (std::pair<std::size_t, std::string>{C.Used, C.Utf8}));
  }
  // Bytes past L are never looked at, even when they would make a longer name.
  char Out[MaxReferenceUtf8];
  std::size_t OutLen = 0;
  EXPECT_EQ(MatchNamedReference("notin;", 4, Out, OutLen), 3u);
}

TEST(NamedReferences, EveryListedNameGivesItsValue) {
  for (const auto& R : AllReferences) {
    SCOPED_TRACE(R.Name);
    EXPECT_EQ(Match(R.Name), (std::pair<std::size_t, std::string>{R.Name.size(), R.Utf8}));
  }
}

// Every prefix of every name, and every name with more letters, digits or ';' after it,
// against the plain definition: the longest listed name that the run starts with.
TEST(NamedReferences, NearMissesMatchTheLongestListedPrefix) {
  std::set<std::string_view, std::less<>> Names;
  for (const auto& R : AllReferences)
    Names.insert(R.Name);
  auto Longest = [&Names](std::string_view Run) -> std::size_t {
    for (std::size_t K = Run.size(); K > 0; --K)
      if (Names.count(Run.substr(0, K)) != 0)
        return K;
    return 0;
  };
  for (const auto& R : AllReferences) {
    const std::string Name(R.Name);
    std::vector<std::string> Runs{Name + "a;", Name + "Z", Name + "9", Name + ";"};
    for (std::size_t K = 0; K < Name.size(); ++K)
      Runs.push_back(Name.substr(0, K));
    for (const auto& Run : Runs) {
      SCOPED_TRACE(Run);
      char Out[MaxReferenceUtf8];
      std::size_t OutLen = 0;
      ASSERT_EQ(MatchNamedReference(Run.data(), Run.size(), Out, OutLen), Longest(Run));
    }
  }
}

struct NumericCase {
  std::uint32_t Value;
  bool Overflowed;
  char32_t Expected;
};

// clang-format off
const NumericCase kNumeric[] = {
    {0, false, 0xFFFD},           // never a NUL
    {0x41, false, 0x41},
    {0x0D, false, 0x0D},          // controls stand for themselves
    {0x7F, false, 0x7F},
    {0x80, false, 0x20AC},        // Windows-1252
    {0x81, false, 0x81},          // where it has no character, the value stays
    {0x8D, false, 0x8D},
    {0x8E, false, 0x017D},
    {0x9D, false, 0x9D},
    {0x9F, false, 0x0178},
    {0xA0, false, 0xA0},
    {0xD800, false, 0xFFFD},      // surrogates
    {0xDFFF, false, 0xFFFD},
    {0xE000, false, 0xE000},
    {0xFDD0, false, 0xFDD0},      // noncharacters stay
    {0xFFFE, false, 0xFFFE},
    {0x1F600, false, 0x1F600},    // "&#x1F600;"
    {0x10FFFF, false, 0x10FFFF},
    {0x110000, false, 0xFFFD},    // past Unicode
    {0xFFFFFFFF, false, 0xFFFD},
    {0x41, true, 0xFFFD},         // more digits than the value holds
};
// clang-format on

TEST(NumericReferences, BrowsersRepairs) {
  for (const auto& C : kNumeric) {
    SCOPED_TRACE(C.Value);
    EXPECT_EQ(NumericReferenceValue(C.Value, C.Overflowed), C.Expected);
  }
  EXPECT_EQ(Utf8(NumericReferenceValue(0x1F600, false)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8(NumericReferenceValue(0x80, false)), "\xE2\x82\xAC");
}

TEST(EncodeUtf8, EveryLengthAtItsBoundsAndInvalidValuesAsReplacement) {
  const std::pair<char32_t, std::string_view> Cases[] = {
      {0x24, "$"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& [C, Bytes] : Cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(C));
    EXPECT_EQ(Utf8(C), Bytes);
  }
  EXPECT_EQ(Utf8(0), std::string(1, '\0'));
}
