// Engine checks of the world's material tools that Python cannot reach: the NaN folding of the
// flat-array binding's largest stress. Built by meson, run by tests/cpp/test_engine_checks.py;
// prints "ok" on success.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/solids/world_bindings/fem_binding.hpp"

using kinetra::solids::world_bindings::max_stress_or_zero;

static int failures = 0;
#define CHECK(c)                                               \
  do {                                                         \
    if (!(c)) {                                                \
      std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                              \
    }                                                          \
  } while (0)

static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int main() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  CHECK(same_bits(max_stress_or_zero({}), 0.0));
  CHECK(same_bits(max_stress_or_zero({nan}), 0.0));
  CHECK(same_bits(max_stress_or_zero({nan, nan}), 0.0));
  CHECK(max_stress_or_zero({nan, 3.0, nan, 2.0}) == 3.0);
  CHECK(max_stress_or_zero({1.0, nan, 5.0}) == 5.0);
  CHECK(same_bits(max_stress_or_zero({-4.0, -1.0}), 0.0));
  CHECK(same_bits(max_stress_or_zero({-0.0}), 0.0));
  CHECK(max_stress_or_zero({2.0, inf, nan}) == inf);
  CHECK(same_bits(max_stress_or_zero({-inf}), 0.0));
  if (failures) return 1;
  std::printf("ok\n");
  return 0;
}
