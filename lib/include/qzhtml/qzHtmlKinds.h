/// \file
/// The kinds of element and the report switches, in one table that the reporter, tintcat's
/// options, the Python module and the window all read. Adding a kind is its enumerator, one
/// row here, the reporter's field, update and Deliver operations and its reader, and its
/// look in the listing (tint::ElementLooks); every flag, switch row and array is taken from
/// the table by name, so nothing else depends on where the row stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzhtml {

/// The kind of an element, and the bytes it covers.
enum TElementKind : std::uint8_t {
  ekNone,    ///< nothing read since construction
  ekASP,     ///< "<%" to "%>"
  ekComment, ///< "<!--" to "-->"
  ekDTD,     ///< "<!" to ">"
  ekPHP,     ///< "<?" to "?>"
  ekScript,  ///< SCRIPT start tag, body and end tag
  ekSSI,     ///< "<!--#" to "-->"
  ekStyle,   ///< STYLE start tag, body and end tag
  ekTag,     ///< a start or end tag
  ekText,    ///< a run of text between markup
};

/// What THtmlReporter::SetDefaults() does with a report switch.
enum class TSwitchDefault : std::uint8_t {
  Off,  ///< sets it off
  On,   ///< sets it on
  Kept, ///< leaves it as it is
};

/// One report switch of THtmlReporter.
struct TReportSwitchInfo {
  /// The kind it reports; ekNone for ReportTagsFiltered, which changes how tags are reported.
  TElementKind Kind;
  /// The lower-case name front ends use: the kind's name ("asp" ... "text"), as listings and
  /// JSON write it, or "filter-tags".
  std::string_view Name;
  /// The published property, as a stored description names it: "ReportASPs".
  std::string_view Property;
  /// The bit of the report flag word (THtmlReporter::GetReportFlags).
  std::uint32_t Flag;
  /// What SetDefaults() does with it.
  TSwitchDefault Default;
  /// One line for help texts.
  std::string_view Description;
};

/// The ten report switches in their published order (ReportTagsFiltered last, though its
/// flag bit comes before ReportText's).
inline constexpr auto ReportSwitchTable = std::to_array<TReportSwitchInfo>({
    {ekASP, "asp", "ReportASPs", 1u << 0, TSwitchDefault::Off, "ASP blocks, <% ... %>"},
    {ekComment, "comment", "ReportComments", 1u << 1, TSwitchDefault::On, "comments, <!-- ... -->"},
    {ekDTD, "dtd", "ReportDTDs", 1u << 2, TSwitchDefault::On, "declarations, <!DOCTYPE ...>"},
    {ekPHP, "php", "ReportPHPs", 1u << 3, TSwitchDefault::Off, "PHP blocks, <? ... ?>"},
    {ekScript, "script", "ReportScripts", 1u << 4, TSwitchDefault::On,
     "scripts, <script>...</script>"},
    {ekSSI, "ssi", "ReportSSIs", 1u << 5, TSwitchDefault::On,
     "server-side includes, <!--#include ...-->"},
    {ekStyle, "style", "ReportStyles", 1u << 6, TSwitchDefault::On, "styles, <style>...</style>"},
    {ekTag, "tag", "ReportTags", 1u << 7, TSwitchDefault::On, "tags of known HTML elements"},
    {ekText, "text", "ReportText", 1u << 9, TSwitchDefault::On, "text between markup"},
    {ekNone, "filter-tags", "ReportTagsFiltered", 1u << 8, TSwitchDefault::Kept,
     "report tags through the tag filter; the filter is empty, so only scripts and styles "
     "remain"},
});

/// The number of element kinds, ekNone included: the kinds are numbered 0 .. ElementKindCount
/// - 1, one row of the table each but ekNone, so arrays indexed by kind take their size here.
inline constexpr std::size_t ElementKindCount = [] {
  std::size_t Count = 1; // ekNone
  for (const TReportSwitchInfo& S : ReportSwitchTable)
    if (S.Kind != ekNone)
      ++Count;
  return Count;
}();

/// Every bit of the report flag word that a switch uses.
inline constexpr std::uint32_t AllReportFlags = [] {
  std::uint32_t Flags = 0;
  for (const TReportSwitchInfo& S : ReportSwitchTable)
    Flags |= S.Flag;
  return Flags;
}();

/// The flag word of the switches SetDefaults() turns on (ReportTagsFiltered off).
inline constexpr std::uint32_t DefaultReportFlags = [] {
  std::uint32_t Flags = 0;
  for (const TReportSwitchInfo& S : ReportSwitchTable)
    if (S.Default == TSwitchDefault::On)
      Flags |= S.Flag;
  return Flags;
}();

/// The index in ReportSwitchTable of the switch that reports Kind, or the table's size for
/// ekNone. (An index, not a pointer: compilers refuse pointer tests in constant expressions
/// under some sanitizers.)
constexpr std::size_t ReportSwitchIndex(TElementKind Kind) noexcept {
  std::size_t I = 0;
  while (I < ReportSwitchTable.size() && (Kind == ekNone || ReportSwitchTable[I].Kind != Kind))
    ++I;
  return I;
}

/// The index in ReportSwitchTable of the switch published as Property ("ReportASPs"). Only
/// at compile time: a name the table lacks does not compile.
consteval std::size_t ReportSwitchByProperty(std::string_view Property) {
  for (std::size_t I = 0; I < ReportSwitchTable.size(); ++I)
    if (ReportSwitchTable[I].Property == Property)
      return I;
  throw "no report switch of that name in ReportSwitchTable";
}

/// The flag bit of the switch published as Property; a name the table lacks does not compile.
consteval std::uint32_t ReportSwitchFlag(std::string_view Property) {
  return ReportSwitchTable[ReportSwitchByProperty(Property)].Flag;
}

/// The lower-case name of Kind, as listings and JSON output write it: "asp", "comment",
/// "dtd", "php", "script", "ssi", "style", "tag", "text", and "none" for ekNone.
constexpr std::string_view ElementKindName(TElementKind Kind) noexcept {
  const std::size_t I = ReportSwitchIndex(Kind);
  return I < ReportSwitchTable.size() ? ReportSwitchTable[I].Name : std::string_view("none");
}

namespace detail {
constexpr bool KindTableIsWhole() {
  std::uint32_t Seen = 0;
  for (const TReportSwitchInfo& S : ReportSwitchTable) {
    // One bit each, no bit twice, below bit 10 (the flag word keeps bits 10 to 31 clear).
    if (S.Flag == 0 || (S.Flag & (S.Flag - 1)) != 0 || (Seen & S.Flag) != 0 || S.Flag >= 1u << 10)
      return false;
    Seen |= S.Flag;
  }
  // Every kind but ekNone has exactly one switch, and the kinds are numbered without a gap.
  for (std::size_t K = ekNone + 1; K < ElementKindCount; ++K) {
    std::size_t Rows = 0;
    for (const TReportSwitchInfo& S : ReportSwitchTable)
      Rows += S.Kind == K ? 1 : 0;
    if (Rows != 1)
      return false;
  }
  return true;
}
} // namespace detail
static_assert(detail::KindTableIsWhole(), "one switch per kind, one bit per switch");
static_assert(DefaultReportFlags == 758 && AllReportFlags == 1023);
static_assert(ElementKindName(ekComment) == "comment" && ElementKindName(ekText) == "text" &&
              ElementKindName(ekNone) == "none");

} // namespace qzhtml
