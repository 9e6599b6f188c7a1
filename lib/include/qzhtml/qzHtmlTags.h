/// \file
/// The tag table: 92 names, the 91 elements of HTML 4.01 and ARTICLE, numbered 1 to 92 in
/// alphabetical order; 0 stands for any other name. The parser skips tags of any other name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <qzhtml/qzExport.h>

namespace qzhtml {

/// The highest tag ID; a tag record's TagID lies in -MaxTagId .. MaxTagId.
inline constexpr int MaxTagId = 92;
inline constexpr int TagIdPRE = 67;    ///< PRE, whose text is read byte for byte
inline constexpr int TagIdSCRIPT = 71; ///< SCRIPT, whose body is raw text
inline constexpr int TagIdSTYLE = 77;  ///< STYLE, whose body is raw text

/// Tag ID of the L characters at Name, in any letter case, or 0. H is
/// `NameHash(Name, THashInput::Upper)`, which the tag reader builds while it collects the name.
QZHTML_EXPORT int LookupTag(const char* Name, std::size_t L, std::uint32_t H) noexcept;

/// Upper-case name of each tag ID; entry 0 is empty. Constant, for the program's life.
QZHTML_EXPORT extern const std::array<std::string_view, MaxTagId + 1> TagNames;

} // namespace qzhtml
