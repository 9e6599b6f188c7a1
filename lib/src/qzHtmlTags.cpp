// qzHtmlTags.cpp: the tag table and its buckets.
#include <qzhtml/qzHtmlTags.h>

#include "qzNameTables.h"

namespace qzhtml {
namespace {

using detail::TCandidate;

// clang-format off
constexpr std::array<TCandidate, MaxTagId> TagList = {{
    {"A", 1}, {"ABBR", 2}, {"ACRONYM", 3}, {"ADDRESS", 4}, {"APPLET", 5}, {"AREA", 6},
    {"ARTICLE", 7}, {"B", 8}, {"BASE", 9}, {"BASEFONT", 10}, {"BDO", 11}, {"BIG", 12},
    {"BLOCKQUOTE", 13}, {"BODY", 14}, {"BR", 15}, {"BUTTON", 16}, {"CAPTION", 17}, {"CENTER", 18},
    {"CITE", 19}, {"CODE", 20}, {"COL", 21}, {"COLGROUP", 22}, {"DD", 23}, {"DEL", 24},
    {"DFN", 25}, {"DIR", 26}, {"DIV", 27}, {"DL", 28}, {"DT", 29}, {"EM", 30}, {"FIELDSET", 31},
    {"FONT", 32}, {"FORM", 33}, {"FRAME", 34}, {"FRAMESET", 35}, {"H1", 36}, {"H2", 37},
    {"H3", 38}, {"H4", 39}, {"H5", 40}, {"H6", 41}, {"HEAD", 42}, {"HR", 43}, {"HTML", 44},
    {"I", 45}, {"IFRAME", 46}, {"IMG", 47}, {"INPUT", 48}, {"INS", 49}, {"ISINDEX", 50},
    {"KBD", 51}, {"LABEL", 52}, {"LEGEND", 53}, {"LI", 54}, {"LINK", 55}, {"MAP", 56},
    {"MENU", 57}, {"META", 58}, {"NOFRAMES", 59}, {"NOSCRIPT", 60}, {"OBJECT", 61}, {"OL", 62},
    {"OPTGROUP", 63}, {"OPTION", 64}, {"P", 65}, {"PARAM", 66}, {"PRE", 67}, {"Q", 68}, {"S", 69},
    {"SAMP", 70}, {"SCRIPT", 71}, {"SELECT", 72}, {"SMALL", 73}, {"SPAN", 74}, {"STRIKE", 75},
    {"STRONG", 76}, {"STYLE", 77}, {"SUB", 78}, {"SUP", 79}, {"TABLE", 80}, {"TBODY", 81},
    {"TD", 82}, {"TEXTAREA", 83}, {"TFOOT", 84}, {"TH", 85}, {"THEAD", 86}, {"TITLE", 87},
    {"TR", 88}, {"TT", 89}, {"U", 90}, {"UL", 91}, {"VAR", 92},
}};
// clang-format on

constexpr auto TagBuckets = detail::MakeBuckets<detail::TagBucketCount>(TagList, THashInput::Upper);

static_assert(detail::ValuesAreDense(TagList), "a tag's ID is its position, from 1");
static_assert(detail::NamesAreDistinct(TagList, true), "no two tag names are equal in any case");
static_assert(detail::NamesArePlainAscii(TagList) && detail::NamesFitWords(TagList),
              "names compare as words");
static_assert(TagList[TagIdPRE - 1].Name == "PRE" && TagList[TagIdSCRIPT - 1].Name == "SCRIPT" &&
              TagList[TagIdSTYLE - 1].Name == "STYLE" && TagList[MaxTagId - 1].Name == "VAR");
static_assert(detail::BucketsInUse(TagBuckets) == 75 && detail::LargestBucket(TagBuckets) == 3);
static_assert(NameHash("PRE", THashInput::Upper) == ((0xA52u << 5) ^ 'E') &&
              NameHash("pre", THashInput::Upper) == NameHash("PRE", THashInput::Upper));
static_assert(detail::BucketHolds(TagBuckets, TagList, 0,
                                  std::array<std::string_view, 1>{"BASEFONT"}));
static_assert(detail::BucketHolds(TagBuckets, TagList, 26,
                                  std::array<std::string_view, 3>{"LABEL", "PRE", "KBD"}));
static_assert(detail::BucketHolds(TagBuckets, TagList, 56,
                                  std::array<std::string_view, 3>{"NOSCRIPT", "CENTER", "TABLE"}));
static_assert(NameHash("SCRIPT", THashInput::Upper) % 141 == 67 &&
              NameHash("STYLE", THashInput::Upper) % 141 == 68);
static_assert(detail::BucketHolds(TagBuckets, TagList, 83,
                                  std::array<std::string_view, 2>{"SUP", "S"}));
static_assert(detail::BucketHolds(TagBuckets, TagList, 92,
                                  std::array<std::string_view, 3>{"BLOCKQUOTE", "BR", "HTML"}));
static_assert(
    [] {
      for (std::size_t K = 97; K <= 102; ++K) {
        const char Name[] = {'H', static_cast<char>('1' + (K - 97)), 0};
        if (!detail::BucketHolds(TagBuckets, TagList, K, std::array<std::string_view, 1>{Name}))
          return false;
      }
      return true;
    }(),
    "H1 to H6 lie in buckets 97 to 102");

} // namespace

constinit const detail::TBuckets<detail::TagBucketCount, MaxTagId> detail::TagTable = TagBuckets;
constinit const detail::TWordTable<256> detail::TagWords =
    detail::MakeWordTable<256>(TagList, true);
static_assert(detail::LongestProbe(detail::MakeWordTable<256>(TagList, true), TagList, true) <= 3);

constinit const std::array<std::string_view, MaxTagId + 1> TagNames =
    detail::NamesByValue<MaxTagId + 1>(TagList);

int LookupTag(const char* Name, std::size_t L, std::uint32_t H) noexcept {
  return detail::LookupIn<true>(detail::TagTable, Name, L, H);
}

} // namespace qzhtml
