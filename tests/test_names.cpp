// Character maps, compare routines, hash and the three name tables.
#include <qzhtml/qzHtmlAttribs.h>
#include <qzhtml/qzHtmlEntities.h>
#include <qzhtml/qzHtmlNames.h>
#include <qzhtml/qzHtmlTags.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace qzhtml;

namespace {

// The hash has to be of the kind the table was built with. Folding to upper case sends pre and PRE
// to the same bucket; a plain byte hash would tell them apart.
int Tag(std::string_view Name) {
  return LookupTag(Name.data(), Name.size(), NameHash(Name, THashInput::Upper));
}
int Attrib(std::string_view Name) {
  return LookupAttrib(Name.data(), Name.size(), NameHash(Name, THashInput::Upper));
}
// Hashes the bytes as they are, because case counts in entity names: amp is found and AMP is not.
int Entity(std::string_view Name) {
  return LookupEntity(Name.data(), Name.size(), NameHash(Name, THashInput::Byte));
}

} // namespace

TEST(CharacterMaps, CaseSwapCoversWindows1252LettersOnly) {
  for (unsigned B = 0; B < 256; ++B) {
    SCOPED_TRACE(B);
    // The pairs don't all lie 0x20 apart: 0x9F goes with 0xFF, and 0x8A with 0x9A. 0xD7 and 0xF7
    // are the multiplication and division signs, and 0xDF, the sharp s, has no capital in this
    // code page, so these three map to themselves.
    const bool Upper = (B >= 'A' && B <= 'Z') || B == 0x8A || B == 0x8C || B == 0x8E || B == 0x9F ||
                       (B >= 0xC0 && B <= 0xDE && B != 0xD7);
    const bool Lower = (B >= 'a' && B <= 'z') || B == 0x9A || B == 0x9C || B == 0x9E || B == 0xFF ||
                       (B >= 0xE0 && B <= 0xFE && B != 0xF7);
    if (Upper || Lower)
      EXPECT_NE(CaseSwapMap[B], B);
    else
      EXPECT_EQ(CaseSwapMap[B], B);
    // UpperMap folds exactly the lower-case letters except 0xFE (thorn keeps its code).
    if (Lower && B != 0xFE)
      EXPECT_EQ(UpperMap[B], CaseSwapMap[B]);
    else
      EXPECT_EQ(UpperMap[B], B);
  }
}

TEST(MatchChars, ComparesExactlyNCharacters) {
  EXPECT_TRUE(MatchChars("abc", "abcdef", 3));
  EXPECT_FALSE(MatchChars("abc", "ab", 3)); // the key ends first
  EXPECT_TRUE(MatchChars("xyz", "abc", 0));
  // The temporary string lives until the call has returned, so its pointer is good. The zero byte
  // meets a b and counts as a difference, not as the end of a match.
  EXPECT_FALSE(MatchChars(std::string("a\0c", 3).c_str(), "abc", 3));
  EXPECT_FALSE(MatchChars("abcd", "abce", 4));
  EXPECT_FALSE(MatchChars("abcdefgh", "abcdefgX", 8)); // a difference in the unrolled part
  EXPECT_FALSE(MatchChars("Abc", "abc", 3));
  const char* Same = "q";
  EXPECT_TRUE(MatchChars(Same, Same, 5)); // same pointer: nothing is read
  EXPECT_FALSE(MatchChars(nullptr, "a", 1));
  EXPECT_FALSE(MatchChars("a", nullptr, 1));
}

// The second argument is compared as it stands, and each differing input byte gets a second try
// with its case swapped. That works for a key in either case, as the first two checks show.
TEST(MatchChars, IgnoringCaseSwapsTheInputOnly) {
  EXPECT_TRUE(MatchCharsCI("aBc", "ABC", 3));
  EXPECT_TRUE(MatchCharsCI("ABC", "abc", 3));
  EXPECT_TRUE(MatchCharsCI("\xE9", "\xC9", 1));
  EXPECT_FALSE(MatchCharsCI("1", "!", 1)); // only letters change case
  // The input has 11 characters and the key 10, so the final s meets the key's terminating zero
  // and the match fails there.
  EXPECT_FALSE(MatchCharsCI("blockquotes", "BLOCKQUOTE", 11));
  EXPECT_TRUE(MatchCharsCI("http-EQUIV", "HTTP-EQUIV", 10));
}

TEST(IsBlank, OnlyBytesOneToThirtyTwo) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  EXPECT_TRUE(IsBlank("\x01     \x20"));
  EXPECT_FALSE(IsBlank(" x "));
  // Zero is not blank although it is below 32, so a bare test for bytes up to a space would be
  // wrong.
  EXPECT_FALSE(IsBlank(std::string_view("\0", 1)));
  EXPECT_FALSE(IsBlank(std::string_view("    \0", 5)));
  EXPECT_FALSE(IsBlank("     \xA0")); // a no-break space is not blank
}

TEST(NameHash, FollowsTheWorkedExamples) {
  EXPECT_EQ(NameHash("", THashInput::Upper), 0u);
  EXPECT_EQ(NameHash("pre", THashInput::Upper), NameHash("PRE", THashInput::Upper));
  EXPECT_NE(NameHash("pre", THashInput::Byte), NameHash("PRE", THashInput::Byte));
  EXPECT_EQ(NameHash("PRE", THashInput::Upper) % 141, 26u);
  for (char Digit = '1'; Digit <= '6'; ++Digit) {
    const std::string Name{'H', Digit};
    // The names differ in the last character alone, and the remainders follow it in steps of one:
    // H1 gives 97 and H6 gives 102.
    EXPECT_EQ(NameHash(Name, THashInput::Upper) % 141, 97u + static_cast<unsigned>(Digit - '1'));
  }
}

// Expected is the number the lookup returns, with 0 for a name that is not in the table.
struct TLookupCase {
  std::string_view Name;
  int Expected;
};

TEST(TagTable, LooksUpWholeNamesInAnyCase) {
  const TLookupCase Cases[] = {
      {"PRE", 67},        {"pre", 67},        {"Pre", 67}, {"SCRIPT", 71}, {"script", 71},
      {"STYLE", 77},      {"A", 1},           {"VAR", 92}, {"ARTICLE", 7}, {"S", 69},
      {"SUP", 79},        {"STRIKE", 75},     {"O", 0}, // shares a bucket with OL
      {"H1", 36},         {"H6", 41},         {"H7", 0},   {"", 0},        {"BR/", 0},
      {"FOO", 0},         {"BASE5", 0}, // runs one past BASE in its bucket
      {"BlockQuote", 13}, {"blockquotes", 0}, {"td", 82},  {"td2", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Tag(C.Name), C.Expected);
  }
}

// Beyond the spelling this shows that names are unique: if two numbers shared a name, the lookup
// could return only one of them and the other would fail.
TEST(TagTable, EveryNameRoundTrips) {
  EXPECT_EQ(TagNames[0], "");
  EXPECT_EQ(TagNames[15], "BR");
  EXPECT_EQ(TagNames[67], "PRE");
  for (int Id = 1; Id <= MaxTagId; ++Id) {
    std::string Lower(TagNames[static_cast<std::size_t>(Id)]);
    // Digits map to themselves, so H1 becomes h1.
    for (char& C : Lower)
      C = static_cast<char>(CaseSwapMap[static_cast<unsigned char>(C)]);
    EXPECT_EQ(Tag(TagNames[static_cast<std::size_t>(Id)]), Id);
    EXPECT_EQ(Tag(Lower), Id);
  }
}

// A name must match in full: CL and LONGDE are only beginnings of longer names, hrefs is one
// letter too long, and all three give 0.
TEST(AttributeTable, LooksUpWholeNamesInAnyCase) {
  const TLookupCase Cases[] = {
      {"href", 46},    {"HREF", 46},       {"Href", 46}, {"http-equiv", 49}, {"accept-charset", 3},
      {"width", 120},  {"abbr", 1},        {"CL", 0},    {"LONGDE", 0},      {"hrefs", 0},
      {"onclick", 72}, {"ONMOUSEOUT", 81}, {"", 0},      {"accept", 2},      {"accesskey", 4},
      {"data-x", 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Attrib(C.Name), C.Expected);
  }
  // The empty entry at 0 makes the index equal to the attribute number and leaves 0 free to mean
  // not found.
  EXPECT_EQ(AttribNames[0], "");
  EXPECT_EQ(AttribNames[46], "href");
  for (int Id = 1; Id <= MaxAttribId; ++Id)
    EXPECT_EQ(Attrib(AttribNames[static_cast<std::size_t>(Id)]), Id);
}

// Spellings are separate entries: copy and COPY both give 169, Copy gives nothing. Two names may
// also share a code, as die and um do with 168, so a code does not lead back to one name. The euro
// sign has its Windows-1252 code, 128, not its Unicode one.
TEST(EntityTable, LooksUpWholeNamesInExactCase) {
  const TLookupCase Cases[] = {
      {"amp", 38},   {"AMP", 0},    {"Amp", 0},      {"copy", 169},   {"COPY", 169},
      {"Copy", 0},   {"die", 168},  {"um", 168},     {"uml", 0},      {"hibar", 175},
      {"macr", 175}, {"euro", 128}, {"Agrave", 192}, {"agrave", 224}, {"mi", 0},
      {"mac", 0},    {"ampn", 0},   {"sup2", 178},   {"sup", 0},      {"", 0},
      {"quot", 34},  {"nbsp", 160}, {"yuml", 255},   {"frac34", 190},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Entity(C.Name), C.Expected);
  }
}

// 128 is refused as a number although the name euro yields it, so this check does not hold for
// codes that come from names.
TEST(EntityTable, NumericCodes) {
  for (unsigned V : {9u, 10u, 13u, 32u, 126u, 130u, 140u, 145u, 156u, 159u, 255u})
    EXPECT_TRUE(IsNumericEntityCode(V)) << V;
  // The last two values catch narrowing before the test: cut to a byte, 0xFFFFFFFF would become
  // 255, which is accepted.
  for (unsigned V : {0u, 8u, 11u, 31u, 127u, 128u, 129u, 141u, 142u, 157u, 158u, 256u, 0xFFFFFFFFu})
    EXPECT_FALSE(IsNumericEntityCode(V)) << V;
}

// The lookups compare names a word at a time; they must find exactly what a compare of each
// candidate with MatchCharsCI (tags, attributes) or MatchChars (entities) finds, for names
// near every candidate: each case, one byte changed to a byte that folds or looks alike,
// one byte more or less.
TEST(NameTables, WordCompareMatchesTheByteCompare) {
  // Compares sizes first, so neither compare routine reads past a name, then returns the first
  // match, or 0 if there is none.
  const auto Reference = [](std::string_view Name, auto Names, bool IgnoreCase) {
    for (std::size_t Id = 1; Id < Names.size(); ++Id)
      if (Names[Id].size() == Name.size() &&
          (IgnoreCase ? MatchCharsCI(Name.data(), Names[Id].data(), Name.size())
                      : MatchChars(Name.data(), Names[Id].data(), Name.size())))
        return static_cast<int>(Id);
    return 0;
  };
  // Several of these differ from each other by just the bit 0x20, as upper and lower case do:
  // carriage return and hyphen, @ and backquote, [ and {. A compare that ignored that bit
  // everywhere would take one for the other, for instance in http-equiv.
  const char Tricky[] = {'\0', '\r', '-',    '/',    '1',    '@',    '[',    '`',   '{',
                         'a',  'Z',  '\x8A', '\x9A', '\xC9', '\xE9', '\xFF', '\x9F'};
  // Needs a name of at least one character, since it also cuts the last one off; the loops below
  // start at 1 and so skip the empty entry.
  auto Variants = [&](std::string_view Name) {
    std::vector<std::string> V{std::string(Name), std::string(Name) + "s",
                               std::string(Name.substr(0, Name.size() - 1))};
    std::string Swapped(Name);
    for (char& C : Swapped)
      C = static_cast<char>(CaseSwapMap[static_cast<std::uint8_t>(C)]);
    V.push_back(Swapped);
    for (std::size_t I = 0; I < Name.size(); ++I)
      for (const char T : Tricky) {
        // Starts from the original each time, so exactly one place is replaced. The result may
        // still be a valid name, for example when a letter is replaced by itself in the other
        // case, so the expected number comes from Reference and is not simply 0.
        std::string Changed(Name);
        Changed[I] = T;
        V.push_back(Changed);
      }
    return V;
  };
  for (std::size_t Id = 1; Id < TagNames.size(); ++Id)
    for (const auto& N : Variants(TagNames[Id]))
      ASSERT_EQ(Tag(N), Reference(N, TagNames, true)) << N;
  for (std::size_t Id = 1; Id < AttribNames.size(); ++Id)
    for (const auto& N : Variants(AttribNames[Id]))
      ASSERT_EQ(Attrib(N), Reference(N, AttribNames, true)) << N;
}
