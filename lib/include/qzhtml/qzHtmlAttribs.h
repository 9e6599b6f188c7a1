/// \file
/// The attribute table: the 120 attribute names of HTML 4.01, numbered 1 to 120 in
/// alphabetical order; 0 stands for any other name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <qzhtml/qzExport.h>

namespace qzhtml {

/// The highest attribute ID.
inline constexpr int MaxAttribId = 120;

/// Attribute ID of the L characters at Name, in any letter case, or 0. H is
/// `NameHash(Name, THashInput::Upper)`.
QZHTML_EXPORT std::uint8_t LookupAttrib(const char* Name, std::size_t L, std::uint32_t H) noexcept;

/// Lower-case name of each attribute ID; entry 0 is empty. Constant, for the program's life.
QZHTML_EXPORT extern const std::array<std::string_view, MaxAttribId + 1> AttribNames;

} // namespace qzhtml
