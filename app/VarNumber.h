// VarNumber.h: the variable-length numbers the listing's stores keep their records in: seven
// bits a byte, lowest first, the top bit set on every byte but the last. Numbers below 128
// take one byte, and no number more than MaxVarNumberBytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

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

// Memory of Size bytes (whole pages) mapped for a store; of whole huge pages, placed on
// their boundaries and asking for them, when Size is a multiple of HugePageSize: the first
// write to a page costs far more than the page's bytes (on a virtual machine most of all),
// and one huge page makes 512 such writes one. Throws std::bad_alloc.
inline constexpr std::size_t HugePageSize = 2 << 20;
char* MapMemory(std::size_t Size);
void UnmapMemory(char* Data, std::size_t Size) noexcept;

// Variable-length numbers one after another, in a buffer that grows, never clearing what
// it is to write: by realloc while small, then in huge pages.
class TVarBuffer {
public:
  TVarBuffer() = default;
  ~TVarBuffer() { Release(); }
  TVarBuffer(TVarBuffer&& Other) noexcept
      : FData(std::exchange(Other.FData, nullptr)), FSize(std::exchange(Other.FSize, 0)),
        FCapacity(std::exchange(Other.FCapacity, 0)) {}
  TVarBuffer& operator=(TVarBuffer Other) noexcept {
    std::swap(FData, Other.FData);
    std::swap(FSize, Other.FSize);
    std::swap(FCapacity, Other.FCapacity);
    return *this;
  }

  void Put(std::uint64_t Value) {
    if (FCapacity - FSize < MaxVarNumberBytes)
      Reserve(MaxVarNumberBytes);
    FSize += PutVarNumber(FData + FSize, Value);
  }
  // Two numbers, most often both below 128.
  void Put(std::uint64_t First, std::uint64_t Second) {
    if (FCapacity - FSize < 2 * MaxVarNumberBytes)
      Reserve(2 * MaxVarNumberBytes);
    if ((First | Second) < 0x80) {
      FData[FSize] = static_cast<unsigned char>(First);
      FData[FSize + 1] = static_cast<unsigned char>(Second);
      FSize += 2;
      return;
    }
    FSize += PutVarNumber(FData + FSize, First);
    FSize += PutVarNumber(FData + FSize, Second);
  }
  void Append(const TVarBuffer& Other) {
    if (Other.FSize == 0)
      return;
    if (FCapacity - FSize < Other.FSize)
      Reserve(Other.FSize);
    std::memcpy(FData + FSize, Other.FData, Other.FSize);
    FSize += Other.FSize;
  }
  void Clear() noexcept { FSize = 0; }
  const unsigned char* Data() const noexcept { return FData; }
  std::size_t Size() const noexcept { return FSize; }
  std::size_t Capacity() const noexcept { return FCapacity; }

private:
  // Buffers this large and larger are mapped in huge pages.
  static constexpr std::size_t MappedFrom = HugePageSize;

  void Reserve(std::size_t More);
  void Release() noexcept;

  unsigned char* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

} // namespace tintwise
