/*
 * Closed-form quaternion arithmetic on plain arrays; the product, conjugate and rotation use their
 * inputs as given, so a caller that lets rounding build up must call quat_normalize itself.
 */
#include "engine/world/quat.hpp"

#include <cmath>

namespace kinetra::world {

Quat quat_mul(const Quat& a, const Quat& b) {
  const double x1 = a[0], y1 = a[1], z1 = a[2], w1 = a[3];
  const double x2 = b[0], y2 = b[1], z2 = b[2], w2 = b[3];
  return {w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2, w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
          w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2, w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2};
}

Quat quat_conjugate(const Quat& q) { return {-q[0], -q[1], -q[2], q[3]}; }

Quat quat_normalize(const Quat& q) {
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Dividing by a length this small would blow up noise or divide by zero.
  if (n < 1e-12) return kQuatIdentity;
  return {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
}

Vec3 quat_rotate_vec(const Quat& q, const Vec3& v) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // t is twice the cross product of (x, y, z) and v; the result is v + w*t + (x, y, z) cross t, a
  // pure rotation only for unit q.
  const double tx = 2.0 * (y * v[2] - z * v[1]);
  const double ty = 2.0 * (z * v[0] - x * v[2]);
  const double tz = 2.0 * (x * v[1] - y * v[0]);
  return {v[0] + w * tx + y * tz - z * ty, v[1] + w * ty + z * tx - x * tz,
          v[2] + w * tz + x * ty - y * tx};
}

Quat quat_from_axis_angle(const Vec3& axis, double angle) {
  const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  if (n < 1e-12) return kQuatIdentity;
  const double h = angle * 0.5;
  // Dividing by n here also normalises the axis.
  const double k = std::sin(h) / n;
  return {axis[0] * k, axis[1] * k, axis[2] * k, std::cos(h)};
}

}  // namespace kinetra::world
