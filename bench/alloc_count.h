// alloc_count.h: counts the heap calls of a stretch of code in this process, whoever makes
// them (the C libraries through malloc, C++ through operator new, which ends in malloc).
#pragma once

#include <cstdint>

namespace qzbench {

struct TAllocStats {
  std::uint64_t Calls = 0;   // malloc, calloc and successful realloc calls
  std::uint64_t Bytes = 0;   // bytes asked for by those calls
  std::int64_t PeakLive = 0; // highest growth of the live heap over the start, in bytes
};

// Counts from construction to destruction; one at a time, on one thread. Counting costs a
// usable-size query per call, so keep timed loops outside it.
class TAllocScope {
public:
  TAllocScope();
  ~TAllocScope();
  TAllocScope(const TAllocScope&) = delete;
  TAllocScope& operator=(const TAllocScope&) = delete;
  TAllocStats Stats() const;
};

} // namespace qzbench
