// Small 3-vector and quaternion helpers. Each sum is written out in x, y, z order, so results
// do not depend on the compiler's choices.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace kinetra {

using Vec3 = std::array<double, 3>;
/// Quaternion stored (x, y, z, w).
using Quat = std::array<double, 4>;

inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double length_squared(const Vec3& a) { return dot(a, a); }
inline double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

/// x0, y0, z0, x1, ... of a list of vectors.
inline std::vector<double> flatten(const std::vector<Vec3>& v) {
  std::vector<double> out;
  out.reserve(3 * v.size());
  for (const Vec3& x : v) out.insert(out.end(), x.begin(), x.end());
  return out;
}

inline constexpr Quat kQuatIdentity{0.0, 0.0, 0.0, 1.0};

}  // namespace kinetra
