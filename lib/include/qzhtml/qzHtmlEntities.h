// qzHtmlEntities.h: the entity table. Named entities decode to one Windows-1252 byte and
// match with their exact letter case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzhtml {

// The Windows-1252 byte of the entity named by the L characters at Name, or 0. H is
// NameHash of the name over the bytes themselves.
std::uint8_t LookupEntity(const char* Name, std::size_t L, std::uint32_t H) noexcept;

// Whether a numeric entity of this decimal value is converted.
bool IsNumericEntityCode(std::uint32_t Value) noexcept;

} // namespace qzhtml
