// Shared by the engine check programs: CHECK records a failure and goes on; the bit comparisons
// tell a fast path from its reference (+0 and -0 differ, as do two NaNs of other payloads).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

inline int failures = 0;

#define CHECK(c)                                               \
  do {                                                         \
    if (!(c)) {                                                \
      std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                              \
    }                                                          \
  } while (0)

/// CHECK with a message formed as printf forms it, for failures that need their values shown.
#define CHECK_MSG(c, ...)                              \
  do {                                                 \
    if (!(c)) {                                        \
      std::printf("FAIL %s:%d: ", __FILE__, __LINE__); \
      std::printf(__VA_ARGS__);                        \
      std::printf("\n");                               \
      ++failures;                                      \
    }                                                  \
  } while (0)

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/// Same bits, or both not a number (whatever their payloads).
inline bool same_bits_or_nan(double a, double b) {
  return same_bits(a, b) || (std::isnan(a) && std::isnan(b));
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!same_bits(a[i], b[i])) return false;
  return true;
}

/// Records a failure showing both values when `got` and `want` differ in their bits (NaN = NaN).
#define CHECK_BITS(what, got, want)                                               \
  CHECK_MSG(same_bits_or_nan((got), (want)), "%s: %.17g, expected %.17g", (what), \
            static_cast<double>(got), static_cast<double>(want))

/// The end of every check program: "ok" and status 0, or status 1 after the failures printed.
inline int check_result() {
  if (failures != 0) return 1;
  std::printf("ok\n");
  return 0;
}
