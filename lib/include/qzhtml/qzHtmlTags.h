// qzHtmlTags.h: the tag table. 92 names, HTML 4.01's elements and ARTICLE, numbered 1 to 92
// in alphabetical order; 0 stands for any other name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzhtml {

inline constexpr int MaxTagId = 92;
inline constexpr int TagIdPRE = 67;
inline constexpr int TagIdSCRIPT = 71;
inline constexpr int TagIdSTYLE = 77;

// Tag ID of the L characters at Name, in any letter case, or 0. H is NameHash of the name
// over UpperMap, which the tag reader builds while it collects the name.
int LookupTag(const char* Name, std::size_t L, std::uint32_t H) noexcept;

// Upper-case name of each tag ID; entry 0 is empty.
extern const std::array<std::string_view, MaxTagId + 1> TagNames;

} // namespace qzhtml
