// qzReferences.h: character references decoded to UTF-8, for the readers that turn them
// into text. Named ones come from the full table browsers use (qzHtml5Entities.inc),
// numeric ones follow the browsers' repairs. Nothing here allocates or throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include <qzhtml/qzEncoding.h> // EncodeUtf8, which the readers write values with

namespace qzhtml::detail {

/// The most bytes a named reference's value takes in UTF-8 (two code points at most); Out
/// of MatchNamedReference needs room for this many.
inline constexpr std::size_t MaxReferenceUtf8 = 8;

/// The longest named reference at the start of the L bytes at P, which follow a '&': the
/// caller passes the run of ASCII letters and digits there, and the ';' after it if there
/// is one. Returns how many of the L bytes the name takes, ';' included when it has one, and
/// writes its value's UTF-8 to Out (OutLen bytes; Out must have room for MaxReferenceUtf8);
/// returns 0, Out and OutLen untouched, when no name matches. Names match with their case:
/// "&notit;" gives "not" (3 bytes, U+00AC) and "&notin;" gives "notin;" (6 bytes, U+2209).
std::size_t MatchNamedReference(const char* P, std::size_t L, char* Out,
                                std::size_t& OutLen) noexcept;

/// The code point a numeric reference stands for, given its value V (Overflowed: the
/// digits went past what V holds). 0, surrogates and values past U+10FFFF give U+FFFD;
/// 0x80 to 0x9F are read as Windows-1252 (Windows1252ToUnicode, whose undefined bytes keep
/// their value); every other value, noncharacters and control characters included, stands
/// for itself.
char32_t NumericReferenceValue(std::uint32_t V, bool Overflowed) noexcept;

} // namespace qzhtml::detail
