/// \file
/// What each tag may hold, one record per tag number. Nothing in the library reads it; it is
/// published for hosts that check nesting.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include <qzhtml/qzExport.h>
#include <qzhtml/qzHtmlTags.h>

namespace qzhtml {

/// Per tag number: its name and the set of tags allowed directly inside it (bit n + 16 for
/// tag n) with three further marks (bits 8, 9 and 112).
struct TTagInfo {
  std::string_view Name;            ///< upper case, as in TagNames; empty for 0
  std::array<std::uint8_t, 16> Set; ///< 128 bits, bit k in byte k / 8 at value 1 << (k % 8)
};
/// One record for each tag ID 0 to MaxTagId. Constant, for the program's life.
QZHTML_EXPORT extern const std::array<TTagInfo, MaxTagId + 1> TagInfos;

} // namespace qzhtml
