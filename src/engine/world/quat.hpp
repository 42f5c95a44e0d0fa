// Quaternion arithmetic, (x, y, z, w) with w the scalar part. Pure functions.
#pragma once

#include "engine/common/vec.hpp"

namespace kinetra::world {

/// Hamilton product a * b.
Quat quat_mul(const Quat& a, const Quat& b);
/// (-x, -y, -z, w).
Quat quat_conjugate(const Quat& q);
/// Unit quaternion, or the identity when |q| < 1e-12.
Quat quat_normalize(const Quat& q);
/// v rotated by q (q is not normalised first).
Vec3 quat_rotate_vec(const Quat& q, const Vec3& v);
/// Rotation by `angle` radians about `axis` (any length); the identity for a near-zero axis.
Quat quat_from_axis_angle(const Vec3& axis, double angle);

}  // namespace kinetra::world
