// qzHtmlEntities.cpp: the entity table and its buckets.
#include <qzhtml/qzHtmlEntities.h>

#include "qzNameTables.h"

namespace qzhtml {
namespace {

using detail::TCandidate;

// Latin-1 names from nbsp to yuml (without uml), the four markup names, euro, and the
// spellings die, um, COPY and hibar; sorted by value.
// clang-format off
constexpr std::array<TCandidate, detail::EntityCount> EntityList = {{
    {"quot", 34}, {"amp", 38}, {"lt", 60}, {"gt", 62}, {"euro", 128}, {"nbsp", 160},
    {"iexcl", 161}, {"cent", 162}, {"pound", 163}, {"curren", 164}, {"yen", 165}, {"brvbar", 166},
    {"sect", 167}, {"die", 168}, {"um", 168}, {"COPY", 169}, {"copy", 169}, {"ordf", 170},
    {"laquo", 171}, {"not", 172}, {"shy", 173}, {"reg", 174}, {"hibar", 175}, {"macr", 175},
    {"deg", 176}, {"plusmn", 177}, {"sup2", 178}, {"sup3", 179}, {"acute", 180}, {"micro", 181},
    {"para", 182}, {"middot", 183}, {"cedil", 184}, {"sup1", 185}, {"ordm", 186}, {"raquo", 187},
    {"frac14", 188}, {"frac12", 189}, {"frac34", 190}, {"iquest", 191}, {"Agrave", 192},
    {"Aacute", 193}, {"Acirc", 194}, {"Atilde", 195}, {"Auml", 196}, {"Aring", 197},
    {"AElig", 198}, {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201}, {"Ecirc", 202},
    {"Euml", 203}, {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206}, {"Iuml", 207}, {"ETH", 208},
    {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212}, {"Otilde", 213},
    {"Ouml", 214}, {"times", 215}, {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218},
    {"Ucirc", 219}, {"Uuml", 220}, {"Yacute", 221}, {"THORN", 222}, {"szlig", 223},
    {"agrave", 224}, {"aacute", 225}, {"acirc", 226}, {"atilde", 227}, {"auml", 228},
    {"aring", 229}, {"aelig", 230}, {"ccedil", 231}, {"egrave", 232}, {"eacute", 233},
    {"ecirc", 234}, {"euml", 235}, {"igrave", 236}, {"iacute", 237}, {"icirc", 238}, {"iuml", 239},
    {"eth", 240}, {"ntilde", 241}, {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},
    {"otilde", 245}, {"ouml", 246}, {"divide", 247}, {"oslash", 248}, {"ugrave", 249},
    {"uacute", 250}, {"ucirc", 251}, {"uuml", 252}, {"yacute", 253}, {"thorn", 254}, {"yuml", 255},
}};
// clang-format on

constexpr auto EntityBuckets =
    detail::MakeBuckets<detail::EntityBucketCount>(EntityList, THashInput::Byte);

// Case counts here: "Agrave" is 192 and "agrave" 224. Two names may share a value, as "COPY" and
// "copy" do with 169, but not a spelling.
static_assert(detail::NamesAreDistinct(EntityList, false), "no two entity names are equal");
// DecodeEntity() gathers a name from letters and the digits 1 to 4, so a new name must keep to
// those as well: one with a '5' in it would pass as ASCII and yet never be gathered whole.
static_assert(detail::NamesArePlainAscii(EntityList) && detail::NamesFitWords(EntityList),
              "names compare as words");
// Ties the hash to the table: remainder 1 is the bucket in which "amp" is checked to lie below.
static_assert(NameHash("amp", THashInput::Byte) % 141 == 1);
// DecodeEntity() reads 0 as an unknown name and leaves the text as written, and ReadText() folds a
// decoded byte of 1 to 32 into the whitespace around it. A named entity must do neither; "nbsp",
// at 160, therefore survives next to spaces.
static_assert([] {
  for (const auto& C : EntityList)
    if (C.Value < 34)
      return false; // never 0 and never whitespace
  return true;
}());
// 104 names share 76 buckets, four at the most in one. As with the attributes, a change to the
// list or the hash means new figures here and below.
static_assert(detail::BucketsInUse(EntityBuckets) == 76 &&
              detail::LargestBucket(EntityBuckets) == 4);
static_assert(detail::BucketHolds(EntityBuckets, EntityList, 1,
                                  std::array<std::string_view, 2>{"acirc", "amp"}));
static_assert(detail::BucketHolds(EntityBuckets, EntityList, 9,
                                  std::array<std::string_view, 3>{"shy", "para", "reg"}));
static_assert(detail::BucketHolds(EntityBuckets, EntityList, 35,
                                  std::array<std::string_view, 3>{"Auml", "euro", "sup3"}));
static_assert(detail::BucketHolds(EntityBuckets, EntityList, 47,
                                  std::array<std::string_view, 3>{"lt", "frac12", "die"}));
// A bucket at the limit of four.
static_assert(detail::BucketHolds(EntityBuckets, EntityList, 48,
                                  std::array<std::string_view, 4>{"Oslash", "eacute", "laquo",
                                                                  "macr"}));

// Codes that DecodeEntity() turns into a byte. Whitespace is allowed here, unlike in the named
// list: "&#9;" becomes a tab.
static_assert(IsNumericEntityCode(9) && IsNumericEntityCode(13) && IsNumericEntityCode(126) &&
              IsNumericEntityCode(130) && IsNumericEntityCode(159) && IsNumericEntityCode(255));
// 256 must be refused, as the cast to a byte would make it 0, the mark of failure. 128 is refused
// as a number though "&euro;" yields it, so "&#128;" stays as written.
static_assert(!IsNumericEntityCode(0) && !IsNumericEntityCode(11) && !IsNumericEntityCode(127) &&
              !IsNumericEntityCode(128) && !IsNumericEntityCode(142) && !IsNumericEntityCode(158) &&
              !IsNumericEntityCode(256));

} // namespace

// Filled at compile time from the checked constant; DecodeEntity() searches it directly, with the
// hash ScanName() built while storing the name.
constinit const detail::TBuckets<detail::EntityBucketCount, detail::EntityCount>
    detail::EntityTable = EntityBuckets;

// Name comes without '&' and ';', and H must be its THashInput::Byte hash, with case kept.
// "eacute" gives 233, "Eacute" 201 and "EACUTE" 0, for not found.
std::uint8_t LookupEntity(const char* Name, std::size_t L, std::uint32_t H) noexcept {
  return detail::LookupIn<false>(detail::EntityTable, Name, L, H);
}

} // namespace qzhtml
