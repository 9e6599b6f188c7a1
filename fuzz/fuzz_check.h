// fuzz_check.h: what the fuzz targets share. CHECK(Cond) aborts with the file, line and
// condition, so that the fuzzer and the corpus replay both count a broken invariant as a
// crash; TSource feeds the input to a reporter and checks it is never read after a 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define CHECK(Cond)                                                                                \
  do {                                                                                             \
    if (!(Cond)) {                                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Cond);                \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)

// Reads each byte once, then 0 for ever; a read after the 0 is a fault of the parser.
struct TSource {
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
  bool Ended = false;

  std::uint8_t Read() {
    CHECK(!Ended);
    const std::uint8_t Ch = Pos < Size ? Data[Pos++] : 0;
    Ended = Ch == 0;
    return Ch;
  }
};
