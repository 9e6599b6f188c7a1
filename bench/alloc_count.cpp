#include "alloc_count.h"

#include <cstddef>
#include <malloc.h>

// glibc's own entry points: the definitions below replace malloc and friends for the whole
// process and forward here, so every pointer still belongs to the one glibc heap.
extern "C" {
void* __libc_malloc(std::size_t Size) noexcept;
void* __libc_calloc(std::size_t Count, std::size_t Size) noexcept;
void* __libc_realloc(void* Ptr, std::size_t Size) noexcept;
void __libc_free(void* Ptr) noexcept;
}

namespace {

// Plain globals: the benchmarks run on one thread, and an atomic would tax every
// competitor's malloc while the timed loops run.
bool Tracking = false;
qzbench::TAllocStats Counts;
std::int64_t Live = 0;

void Grew(void* Ptr, std::size_t Asked, std::size_t Before) {
  ++Counts.Calls;
  Counts.Bytes += Asked;
  Live += static_cast<std::int64_t>(malloc_usable_size(Ptr)) - static_cast<std::int64_t>(Before);
  if (Live > Counts.PeakLive)
    Counts.PeakLive = Live;
}

} // namespace

extern "C" {

void* malloc(std::size_t Size) noexcept {
  void* Ptr = __libc_malloc(Size);
  if (Tracking && Ptr != nullptr)
    Grew(Ptr, Size, 0);
  return Ptr;
}

void* calloc(std::size_t Count, std::size_t Size) noexcept {
  void* Ptr = __libc_calloc(Count, Size);
  if (Tracking && Ptr != nullptr)
    Grew(Ptr, Count * Size, 0);
  return Ptr;
}

void* realloc(void* Ptr, std::size_t Size) noexcept {
  if (!Tracking)
    return __libc_realloc(Ptr, Size);
  const std::size_t Before = Ptr != nullptr ? malloc_usable_size(Ptr) : 0;
  void* Result = __libc_realloc(Ptr, Size);
  if (Result != nullptr)
    Grew(Result, Size, Before);
  else if (Size == 0)
    Live -= static_cast<std::int64_t>(Before);
  return Result;
}

void free(void* Ptr) noexcept {
  if (Tracking && Ptr != nullptr)
    Live -= static_cast<std::int64_t>(malloc_usable_size(Ptr));
  __libc_free(Ptr);
}

} // extern "C"

namespace qzbench {

TAllocScope::TAllocScope() {
  Counts = {};
  Live = 0;
  Tracking = true;
}

TAllocScope::~TAllocScope() {
  Tracking = false;
}

TAllocStats TAllocScope::Stats() const {
  return Counts;
}

} // namespace qzbench
