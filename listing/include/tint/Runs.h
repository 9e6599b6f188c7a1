// Runs.h: where a run of bytes that need no work ends, so that a writer copies the run with
// one append instead of byte by byte. Sixteen bytes are tested at once where the processor
// has SSE2 (every x86-64 does), words of eight bytes elsewhere and in views too short.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tint {

// Which bytes a run may hold, one entry a byte.
using TByteTable = std::array<bool, 256>;

// Tests on eight bytes at once, each true when at least one byte of W is as named. They
// look only at whether such a byte exists, never where, so byte order does not matter.
namespace words {

inline constexpr std::uint64_t Ones = 0x0101010101010101u;
inline constexpr std::uint64_t Highs = 0x8080808080808080u;

// A byte below N, for N up to 0x80: only such a byte borrows, and only it sets its high bit.
constexpr bool AnyBelow(std::uint64_t W, std::uint8_t N) noexcept {
  return ((W - Ones * N) & ~W & Highs) != 0;
}
// A byte above N, for N below 0x80: adding 0x7F - N carries into the high bit exactly there,
// and a byte at 0x80 or above has it already.
constexpr bool AnyAbove(std::uint64_t W, std::uint8_t N) noexcept {
  return (((W + Ones * (0x7Fu - N)) | W) & Highs) != 0;
}
constexpr bool AnyEqual(std::uint64_t W, std::uint8_t C) noexcept {
  return AnyBelow(W ^ (Ones * C), 1);
}

inline std::uint64_t Load(const char* P) noexcept {
  std::uint64_t W;
  std::memcpy(&W, P, sizeof W);
  return W;
}

} // namespace words

#if defined(__SSE2__)
// Tests on sixteen bytes at once: each gives 0xFF in the place of every byte as named, 0
// elsewhere.
namespace vectors {

using TBytes = __m128i;

inline TBytes Load(const char* P) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}
inline TBytes Equal(TBytes V, char C) noexcept {
  return _mm_cmpeq_epi8(V, _mm_set1_epi8(C));
}
// 0x20 to 0x7E: a signed compare puts 0x80 and above below 0x20.
inline TBytes Printable(TBytes V) noexcept {
  return _mm_andnot_si128(Equal(V, 0x7F), _mm_cmpgt_epi8(V, _mm_set1_epi8(0x1F)));
}
// One bit a place, set where the byte was named.
inline unsigned Mask(TBytes Named) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(Named));
}

} // namespace vectors

// A class whose Vector(V) marks the bytes that its table accepts, exactly.
template <class Class>
concept VectorClass = requires(vectors::TBytes V) {
  Class::Vector(V);
};

// RunEnd sixteen bytes at a time, for a view of sixteen bytes or more. The last bytes are
// read as the view's last sixteen, those before Pos masked off.
template <VectorClass Class>
std::size_t VectorRunEnd(const char* P, std::size_t Size, std::size_t Pos) noexcept {
  const auto Refused = [P](std::size_t At) {
    return ~vectors::Mask(Class::Vector(vectors::Load(P + At))) & 0xFFFFu;
  };
  for (; Size - Pos >= 16; Pos += 16)
    if (const unsigned R = Refused(Pos))
      return Pos + static_cast<std::size_t>(std::countr_zero(R));
  if (Pos == Size)
    return Size;
  const std::size_t Base = Size - 16;
  const unsigned R = Refused(Base) & (0xFFFFu << (Pos - Base));
  return R != 0 ? Base + static_cast<std::size_t>(std::countr_zero(R)) : Size;
}
#endif

// The end of the run from Pos on of bytes that Class::Table accepts. Class::Word(W) may
// accept a word of eight bytes whole; it must never accept one that the table refuses, but
// it may refuse one that the table accepts (a tab, say), which then goes byte by byte.
// Class::Vector, where there is one, must mark exactly the bytes the table accepts.
template <class Class>
std::size_t RunEnd(std::string_view Bytes, std::size_t Pos) noexcept {
  const char* const P = Bytes.data();
  const std::size_t Size = Bytes.size();
#if defined(__SSE2__)
  if constexpr (VectorClass<Class>)
    if (Size >= 16)
      return VectorRunEnd<Class>(P, Size, Pos);
#endif
  for (;;) {
    while (Size - Pos >= 8 && Class::Word(words::Load(P + Pos)))
      Pos += 8;
    const std::size_t Left = Size - Pos;
    // A short tail, read as the last eight bytes of the view: those before it overlap.
    if (Left > 0 && Left < 8 && Size >= 8 && Class::Word(words::Load(P + Size - 8)))
      return Size;
    const std::size_t Stop = Pos + (Left < 8 ? Left : 8);
    while (Pos < Stop && Class::Table[static_cast<std::uint8_t>(P[Pos])])
      ++Pos;
    if (Pos < Stop || Pos == Size)
      return Pos;
  }
}

// Copies Bytes to Out when Class accepts every byte of them, and says whether it did: the
// question a writer asks of most strings, which are short. A view shorter than sixteen bytes
// is read as two overlapping words (of four bytes each below eight; its first, middle and
// last byte below four), tested with Class::Word alone and written as read, without a loop
// or a call. So a byte that only the table accepts (a tab, say) gives false, and the caller
// takes its slower way. Out has room for Bytes.size() bytes. Always inlined: it runs for
// nearly every string a writer puts out.
template <class Class>
[[gnu::always_inline]] inline bool CopyIfAllIn(std::string_view Bytes, char* Out) noexcept {
  const char* const P = Bytes.data();
  const std::size_t N = Bytes.size();
  if (N >= 16) {
    if (RunEnd<Class>(Bytes, 0) != N)
      return false;
    std::memcpy(Out, P, N);
    return true;
  }
  if (N >= 8) {
    const std::uint64_t Head = words::Load(P), Tail = words::Load(P + N - 8);
    if (!Class::Word(Head) || !Class::Word(Tail))
      return false;
    std::memcpy(Out, &Head, 8);
    std::memcpy(Out + N - 8, &Tail, 8);
    return true;
  }
  if (N >= 4) {
    std::uint32_t Head, Tail;
    std::memcpy(&Head, P, 4);
    std::memcpy(&Tail, P + N - 4, 4);
    if (!Class::Word(Head | std::uint64_t{Tail} << 32))
      return false;
    std::memcpy(Out, &Head, 4);
    std::memcpy(Out + N - 4, &Tail, 4);
    return true;
  }
  if (N == 0)
    return true;
  const char First = P[0], Middle = P[N / 2], Last = P[N - 1];
  const auto Byte = [](char C) { return std::uint64_t{static_cast<std::uint8_t>(C)}; };
  if (!Class::Word(words::Ones * Byte(First) ^ (Byte(First) ^ Byte(Middle)) << 8 ^
                   (Byte(First) ^ Byte(Last)) << 16))
    return false;
  Out[0] = First;
  Out[N / 2] = Middle;
  Out[N - 1] = Last;
  return true;
}

// ASCII, which reads the same in every encoding the listing knows.
struct TAsciiBytes {
  static constexpr bool Word(std::uint64_t W) noexcept { return (W & words::Highs) == 0; }
#if defined(__SSE2__)
  static vectors::TBytes Vector(vectors::TBytes V) noexcept {
    return _mm_cmpgt_epi8(V, _mm_set1_epi8(-1));
  }
#endif
  static constexpr TByteTable Table = [] {
    TByteTable T{};
    for (unsigned B = 0; B < 0x80; ++B)
      T[B] = true;
    return T;
  }();
};

// Printable ASCII, 0x20 to 0x7E.
struct TPrintableBytes {
  static constexpr bool Word(std::uint64_t W) noexcept {
    return !words::AnyBelow(W, 0x20) && !words::AnyAbove(W, 0x7E);
  }
#if defined(__SSE2__)
  static vectors::TBytes Vector(vectors::TBytes V) noexcept {
    return vectors::Printable(V);
  }
#endif
  static constexpr TByteTable Table = [] {
    TByteTable T{};
    for (unsigned B = 0x20; B < 0x7F; ++B)
      T[B] = true;
    return T;
  }();
};

} // namespace tint
