/// \file
/// The entity table. Named entities decode to one Windows-1252 byte and match with their
/// exact letter case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <qzhtml/qzExport.h>

namespace qzhtml {

/// Appends Text to Out with its character references decoded to UTF-8 by the HTML5 rules, as
/// the parser decodes them with Utf8References: for a value read from a page in another
/// encoding and turned into UTF-8 first. InAttribute applies the rule for attribute values
/// (a name without ';' before '=' or a letter or digit stays as written).
QZHTML_EXPORT void AppendDecodedReferences(std::string_view Text, std::string& Out,
                                           bool InAttribute);

/// The Windows-1252 byte of the entity named by the L characters at Name, or 0. H is
/// `NameHash(Name, THashInput::Byte)`.
QZHTML_EXPORT std::uint8_t LookupEntity(const char* Name, std::size_t L, std::uint32_t H) noexcept;

namespace detail {
constexpr std::array<bool, 256> MakeNumericEntityCodes() {
  std::array<bool, 256> Set{};
  auto Add = [&Set](unsigned From, unsigned To) {
    for (unsigned V = From; V <= To; ++V)
      Set[V] = true;
  };
  Add(9, 10);
  Add(13, 13);
  Add(32, 126);
  Add(130, 140);
  Add(145, 156);
  Add(159, 255);
  return Set;
}
} // namespace detail

/// The byte values a numeric entity may produce: tab, LF, CR, printable ASCII and the
/// printable Windows-1252 range, less the codes that set leaves undefined and 0x80, 0x8E, 0x9E.
inline constexpr std::array<bool, 256> NumericEntityCodes = detail::MakeNumericEntityCodes();

/// True when a numeric entity of this value decodes (to the byte of the same value).
constexpr bool IsNumericEntityCode(std::uint32_t Value) noexcept {
  return Value < NumericEntityCodes.size() && NumericEntityCodes[Value];
}

} // namespace qzhtml
