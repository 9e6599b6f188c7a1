/*
 * Gets page memory from the kernel and grows the number buffer, on the heap below MappedFrom and
 * in whole huge pages from there on. FCapacity alone records which of the two FData came from, so
 * Reserve and Release both choose by it.
 */
#include "VarNumber.h"

#include <cstdint>

#include <sys/mman.h>

namespace tintwise {

char* MapMemory(std::size_t Size) {
  const bool Huge = Size % HugePageSize == 0;
  const std::size_t Mapped = Huge ? Size + HugePageSize : Size;
  void* At = ::mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (At == MAP_FAILED)
    throw std::bad_alloc();
  auto* Data = static_cast<char*>(At);
  if (Huge) {
    // Mapped a huge page larger, and the ends off the boundaries given back.
    const auto Address = reinterpret_cast<std::uintptr_t>(Data);
    // An address 4096 past a boundary gives Head = 2093056, leaving 4096 bytes to unmap behind the
    // block; one on a boundary gives 0, and the whole extra huge page goes from the end.
    const std::size_t Head = (HugePageSize - Address % HugePageSize) % HugePageSize;
    if (Head > 0)
      ::munmap(Data, Head);
    if (Head < HugePageSize)
      ::munmap(Data + Head + Size, HugePageSize - Head);
    Data += Head;
#ifdef MADV_HUGEPAGE
    ::madvise(Data, Size, MADV_HUGEPAGE);
#endif
  }
  return Data;
}

void UnmapMemory(char* Data, std::size_t Size) noexcept {
  if (Data)
    ::munmap(Data, Size);
}

void TVarBuffer::Reserve(std::size_t More) {
  // Growing by half keeps repeated small Puts cheap; an empty buffer asked for 10 bytes gets 4096.
  const std::size_t Wanted = std::max(FSize + More, FCapacity + FCapacity / 2 + 4096);
  if (Wanted < MappedFrom) {
    auto* Data = static_cast<unsigned char*>(std::realloc(FData, Wanted));
    if (!Data)
      throw std::bad_alloc();
    FData = Data;
    FCapacity = Wanted;
    return;
  }
  const std::size_t Capacity = (Wanted + HugePageSize - 1) / HugePageSize * HugePageSize;
  if (FCapacity >= MappedFrom) {
    // Moved by the page tables, without a copy or new pages for what is there.
    void* Moved = ::mremap(FData, FCapacity, Capacity, MREMAP_MAYMOVE);
    if (Moved == MAP_FAILED)
      throw std::bad_alloc();
    FData = static_cast<unsigned char*>(Moved);
    FCapacity = Capacity;
#ifdef MADV_HUGEPAGE
    ::madvise(FData, Capacity, MADV_HUGEPAGE);
#endif
    return;
  }
  auto* Data = reinterpret_cast<unsigned char*>(MapMemory(Capacity));
  if (FSize > 0)
    std::memcpy(Data, FData, FSize);
  // Must come before FCapacity changes, since the old value makes Release choose free.
  Release();
  FData = Data;
  FCapacity = Capacity;
}

void TVarBuffer::Release() noexcept {
  if (FCapacity >= MappedFrom)
    UnmapMemory(reinterpret_cast<char*>(FData), FCapacity);
  else
    std::free(FData);
}

} // namespace tintwise
