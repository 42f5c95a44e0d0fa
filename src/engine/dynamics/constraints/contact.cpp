/*
 * Builds friction directions for a contact and limits the friction impulse by the normal one.
 * clamp_friction reads the current lambda_n, so update that first.
 */
#include "engine/dynamics/constraints/contact.hpp"

#include <cmath>

namespace kinetra::dynamics::constraints {

std::pair<Vec3, Vec3> PyContactConstraint::tangent_basis() const {
  const double nx = normal[0], ny = normal[1], nz = normal[2];
  // Seed with the axis least aligned with the normal and remove its normal component.
  Vec3 t;
  // For a unit normal with |nx| at least 0.9, |ny| stays below 0.44, keeping the y seed clear of
  // zero length.
  if (std::fabs(nx) < 0.9)
    t = {1.0 - nx * nx, (-nx) * ny, (-nx) * nz};
  else
    t = {nx * (-ny), 1.0 - ny * ny, nz * (-ny)};
  const double len = std::sqrt(t[2] * t[2] + (t[0] * t[0] + t[1] * t[1]));
  Vec3 t1 = t;
  if (len > 1e-12) t1 = {t[0] / len, t[1] / len, t[2] / len};
  const Vec3 t2{ny * t1[2] - nz * t1[1], nz * t1[0] - nx * t1[2], nx * t1[1] - ny * t1[0]};
  return {t1, t2};
}

void PyContactConstraint::clamp_friction() {
  const double limit = (lambda_n > 0.0 ? lambda_n : 0.0) * friction;
  const double m = std::sqrt(lambda_t2 * lambda_t2 + lambda_t1 * lambda_t1);
  // Scaling both components keeps the direction: (3, 4) with limit 2.5 becomes (1.5, 2).
  if (limit < m && m > 1e-15) {
    lambda_t1 = (lambda_t1 / m) * limit;
    lambda_t2 = (lambda_t2 / m) * limit;
  }
}

}  // namespace kinetra::dynamics::constraints
