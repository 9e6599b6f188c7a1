// qzHtmlAttribs.h: the attribute table. 120 names numbered 1 to 120 in alphabetical order;
// 0 stands for any other name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qzhtml {

inline constexpr int MaxAttribId = 120;

// Attribute ID of the L characters at Name, in any letter case, or 0. H is NameHash of the
// name over UpperMap.
std::uint8_t LookupAttrib(const char* Name, std::size_t L, std::uint32_t H) noexcept;

// Lower-case name of each attribute ID; entry 0 is empty.
extern const std::array<std::string_view, MaxAttribId + 1> AttribNames;

} // namespace qzhtml
