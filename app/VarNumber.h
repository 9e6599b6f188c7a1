// VarNumber.h: the variable-length numbers the listing's stores keep their records in: seven
// bits a byte, lowest first, the top bit set on every byte but the last. Numbers below 128
// take one byte, and no number more than MaxVarNumberBytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tintwise {

inline constexpr std::size_t MaxVarNumberBytes = 10;

// Writes Value at Out, which has room for MaxVarNumberBytes; the bytes written.
inline std::size_t PutVarNumber(unsigned char* Out, std::uint64_t Value) noexcept {
  std::size_t N = 0;
  while (Value >= 0x80) {
    Out[N++] = static_cast<unsigned char>(Value | 0x80);
    Value >>= 7;
  }
  Out[N++] = static_cast<unsigned char>(Value);
  return N;
}

// Reads the number at In and moves In past it.
inline std::uint64_t GetVarNumber(const unsigned char*& In) noexcept {
  std::uint64_t Value = 0;
  for (unsigned Shift = 0;; Shift += 7) {
    const unsigned char Byte = *In++;
    Value |= static_cast<std::uint64_t>(Byte & 0x7f) << Shift;
    if (Byte < 0x80)
      return Value;
  }
}

} // namespace tintwise
