// Narrowing a double to a 32-bit float: round to nearest, and +-inf beyond the float range
// (where a plain conversion would be undefined).
#pragma once

#include <limits>

namespace kinetra {

inline float narrow_to_f32(double x) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  if (x > kMax) {
    // Values that round down to the largest float stay finite, as IEEE rounding gives.
    return x < kMax + 0x1p103 ? std::numeric_limits<float>::max()
                              : std::numeric_limits<float>::infinity();
  }
  if (x < -kMax)
    return x > -kMax - 0x1p103 ? -std::numeric_limits<float>::max()
                               : -std::numeric_limits<float>::infinity();
  return static_cast<float>(x);
}

}  // namespace kinetra
