// Small numeric helpers shared by the geometry records.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace kinetra::geometry {

inline constexpr double kMaxF64 = std::numeric_limits<double>::max();
inline constexpr uint64_t kNone = std::numeric_limits<uint64_t>::max();

/// Float to signed 64-bit with saturation; NaN gives 0.
inline int64_t saturate_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

/// a + b on signed 64-bit, clamped to the type's range instead of overflowing.
inline int64_t saturating_add(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return r;
}

/// Smaller / larger of two values where a NaN operand is passed over (NaN only when both are).
inline double min_skip_nan(double a, double b) {
  if (a != a) return b;
  return b < a ? b : a;
}
inline double max_skip_nan(double a, double b) {
  if (a != a) return b;
  return b > a ? b : a;
}

}  // namespace kinetra::geometry
