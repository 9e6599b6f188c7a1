// qzHtmlAttribs.cpp: the attribute table and its buckets.
#include <qzhtml/qzHtmlAttribs.h>

#include "qzNameTables.h"

namespace qzhtml {
namespace {

using detail::TCandidate;

// Written once, in lower case as tag text shows them: the compare ignores case either way,
// and UpperMap makes the hash of a lower-case name that of its upper-case form.
// clang-format off
constexpr std::array<TCandidate, MaxAttribId> AttribList = {{
    {"abbr", 1}, {"accept", 2}, {"accept-charset", 3}, {"accesskey", 4}, {"action", 5},
    {"align", 6}, {"alink", 7}, {"alt", 8}, {"archive", 9}, {"axis", 10}, {"background", 11},
    {"bgcolor", 12}, {"border", 13}, {"cellpadding", 14}, {"cellspacing", 15}, {"char", 16},
    {"charoff", 17}, {"charset", 18}, {"checked", 19}, {"cite", 20}, {"class", 21},
    {"classid", 22}, {"clear", 23}, {"code", 24}, {"codebase", 25}, {"codetype", 26},
    {"color", 27}, {"cols", 28}, {"colspan", 29}, {"compact", 30}, {"content", 31}, {"coords", 32},
    {"data", 33}, {"datetime", 34}, {"declare", 35}, {"defer", 36}, {"dir", 37}, {"disabled", 38},
    {"enctype", 39}, {"face", 40}, {"for", 41}, {"frame", 42}, {"frameborder", 43},
    {"headers", 44}, {"height", 45}, {"href", 46}, {"hreflang", 47}, {"hspace", 48},
    {"http-equiv", 49}, {"id", 50}, {"ismap", 51}, {"label", 52}, {"lang", 53}, {"language", 54},
    {"link", 55}, {"longdesc", 56}, {"lowsrc", 57}, {"marginheight", 58}, {"marginwidth", 59},
    {"maxlength", 60}, {"media", 61}, {"method", 62}, {"multiple", 63}, {"name", 64},
    {"nohref", 65}, {"noresize", 66}, {"noshade", 67}, {"nowrap", 68}, {"object", 69},
    {"onblur", 70}, {"onchange", 71}, {"onclick", 72}, {"ondblclick", 73}, {"onfocus", 74},
    {"onkeydown", 75}, {"onkeypress", 76}, {"onkeyup", 77}, {"onload", 78}, {"onmousedown", 79},
    {"onmousemove", 80}, {"onmouseout", 81}, {"onmouseover", 82}, {"onmouseup", 83},
    {"onreset", 84}, {"onselect", 85}, {"onsubmit", 86}, {"onunload", 87}, {"profile", 88},
    {"prompt", 89}, {"readonly", 90}, {"rel", 91}, {"rev", 92}, {"rows", 93}, {"rowspan", 94},
    {"rules", 95}, {"scheme", 96}, {"scope", 97}, {"scrolling", 98}, {"selected", 99},
    {"shape", 100}, {"size", 101}, {"span", 102}, {"src", 103}, {"standby", 104}, {"start", 105},
    {"style", 106}, {"summary", 107}, {"tabindex", 108}, {"target", 109}, {"text", 110},
    {"title", 111}, {"type", 112}, {"usemap", 113}, {"valign", 114}, {"value", 115},
    {"valuetype", 116}, {"version", 117}, {"vlink", 118}, {"vspace", 119}, {"width", 120},
}};
// clang-format on

constexpr auto AttribBuckets =
    detail::MakeBuckets<detail::AttribBucketCount>(AttribList, THashInput::Upper);

// An ID is also the index into AttribNames, so a name inserted in the middle moves the ID of what
// follows it: "abbr" is 1 at index 0, "width" is 120 at index 119. New names go at the end unless
// the callers' constants move too.
static_assert(detail::ValuesAreDense(AttribList), "an attribute's ID is its position, from 1");
// Two spellings that differ in case alone would share a hash and compare equal, so a lookup could
// never return the second one's ID.
static_assert(detail::NamesAreDistinct(AttribList, true),
              "no two attribute names are equal in any case");
// LookupName() in the HTML5 reader compares W0 and W1 in place of the bytes, so a name that does
// not fit them could not be told apart there. The longest here is "accept-charset", with 14
// characters.
static_assert(detail::NamesArePlainAscii(AttribList) && detail::NamesFitWords(AttribList),
              "names compare as words");
// Index is ID minus 1: "href" has ID 46 and stands at 45.
static_assert(AttribList[2].Name == "accept-charset" && AttribList[45].Name == "href" &&
              AttribList[48].Name == "http-equiv" && AttribList[MaxAttribId - 1].Name == "width");
// The 120 names fill 86 buckets, and a lookup has at most four names to compare. A changed name,
// bucket count or hash moves these figures and the bucket contents pinned below, which then have
// to be worked out again.
static_assert(detail::BucketsInUse(AttribBuckets) == 86 &&
              detail::LargestBucket(AttribBuckets) == 4);
static_assert(detail::BucketHolds(AttribBuckets, AttribList, 0,
                                  std::array<std::string_view, 2>{"codetype", "content"}));
static_assert(detail::BucketHolds(AttribBuckets, AttribList, 70,
                                  std::array<std::string_view, 3>{"hreflang", "lang",
                                                                  "http-equiv"}));
// One of the full buckets: four names, the largest size allowed above.
static_assert(detail::BucketHolds(AttribBuckets, AttribList, 102,
                                  std::array<std::string_view, 4>{"method", "color", "type",
                                                                  "label"}));
static_assert(detail::BucketHolds(AttribBuckets, AttribList, 106,
                                  std::array<std::string_view, 2>{"href", "selected"}));
static_assert(detail::BucketHolds(AttribBuckets, AttribList, 126,
                                  std::array<std::string_view, 4>{"onkeypress", "action", "onclick",
                                                                  "onmouseout"}));

} // namespace

// Indexed by ID, with one slot more than there are names because 0 stands for no attribute. Built
// at compile time, so static initialisers elsewhere can read it in whatever order they run.
constinit const std::array<std::string_view, MaxAttribId + 1> AttribNames =
    detail::NamesByValue<MaxAttribId + 1>(AttribList);

// A copy of the constant the checks above ran on, so what they prove holds for the table
// ReadAttributes() searches.
constinit const detail::TBuckets<detail::AttribBucketCount, MaxAttribId> detail::AttribTable =
    AttribBuckets;
// 120 names in 512 slots leave it under a quarter full, which is why LookupName() can expect its
// first slot to settle the matter.
constinit const detail::TWordTable<512> detail::AttribWords =
    detail::MakeWordTable<512>(AttribList, true);
// The table is built a second time here because AttribWords is constinit but not constexpr, so its
// value cannot be used in a constant expression.
static_assert(detail::LongestProbe(detail::MakeWordTable<512>(AttribList, true), AttribList,
                                   true) <= 4);

// H is taken on trust: it must be the THashInput::Upper hash of the same L bytes, or the search
// goes to the wrong bucket. "HREF" and "href" both give 46; a name not in the table gives 0, which
// is no attribute's ID.
std::uint8_t LookupAttrib(const char* Name, std::size_t L, std::uint32_t H) noexcept {
  return detail::LookupIn<true>(detail::AttribTable, Name, L, H);
}

} // namespace qzhtml
