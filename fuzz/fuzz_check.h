// fuzz_check.h: CHECK(Cond) aborts with the file, line and condition, so that the fuzzer
// and the corpus replay both count a broken invariant as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CHECK(Cond)                                                                                \
  do {                                                                                             \
    if (!(Cond)) {                                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #Cond);                \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)
