// One contact point between two bodies as a solver sees it.
#pragma once

#include <cstdint>
#include <utility>

#include "engine/dynamics/constraints/types.hpp"

namespace kinetra::dynamics::constraints {

struct PyContactConstraint {
  uint32_t body_a = 0;
  uint32_t body_b = 0;
  Vec3 normal{0.0, 0.0, 0.0};  // from B to A; kept as given
  double penetration = 0.0;
  Vec3 position{0.0, 0.0, 0.0};
  double lambda_n = 0.0;
  double lambda_t1 = 0.0;
  double lambda_t2 = 0.0;
  double restitution = 0.0;
  double friction = 0.0;

  static PyContactConstraint make(uint32_t body_a, uint32_t body_b, const Vec3& normal,
                                  double penetration, const Vec3& position, double restitution,
                                  double friction) {
    PyContactConstraint c;
    c.body_a = body_a;
    c.body_b = body_b;
    c.normal = normal;
    c.penetration = penetration;
    c.position = position;
    c.restitution = restitution;
    c.friction = friction;
    return c;
  }

  /// Two directions orthogonal to the normal; the second has unit length only if the normal has.
  std::pair<Vec3, Vec3> tangent_basis() const;
  /// Projects the tangential impulses onto the friction disc.
  void clamp_friction();
};

}  // namespace kinetra::dynamics::constraints
