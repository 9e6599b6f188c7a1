// qzCopyBytes.h: copying the short runs the readers and the tag record store, and the
// forced inlining the readers' hot helpers use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__GNUC__)
#define QZHTML_INLINE [[gnu::always_inline]] inline
#else
#define QZHTML_INLINE inline
#endif

namespace qzhtml::detail {

// Most runs are a few bytes: copied with two overlapping moves of fixed size instead of a
// call to the library's copy, which only pays off for long runs.
QZHTML_INLINE void CopyBytes(char* Out, const void* From, std::size_t N) noexcept {
  const auto* In = static_cast<const std::uint8_t*>(From);
  if (N >= 8) {
    if (N > 16) {
      if (N > 32) {
        std::memcpy(Out, In, N);
        return;
      }
      std::memcpy(Out, In, 16);
      std::memcpy(Out + N - 16, In + N - 16, 16);
      return;
    }
    std::memcpy(Out, In, 8);
    std::memcpy(Out + N - 8, In + N - 8, 8);
  } else if (N >= 4) {
    std::memcpy(Out, In, 4);
    std::memcpy(Out + N - 4, In + N - 4, 4);
  } else if (N != 0) {
    Out[0] = static_cast<char>(In[0]);
    Out[N / 2] = static_cast<char>(In[N / 2]);
    Out[N - 1] = static_cast<char>(In[N - 1]);
  }
}

} // namespace qzhtml::detail
