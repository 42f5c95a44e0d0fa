// Shared by the engine check programs: CHECK records a failure and goes on.
#pragma once

#include <cstdio>

inline int failures = 0;

#define CHECK(c)                                               \
  do {                                                         \
    if (!(c)) {                                                \
      std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                              \
    }                                                          \
  } while (0)
