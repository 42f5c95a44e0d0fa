/*
 * Closed-form inertia tensors of a solid box and a solid sphere about their centres, both diagonal
 * in the body's own axes.
 */
#include "engine/world/inertia.hpp"

namespace kinetra::world {

InertiaTensor InertiaTensor::from_diagonal(double ix, double iy, double iz) {
  InertiaTensor t;
  t.elements = {ix, 0.0, 0.0, 0.0, iy, 0.0, 0.0, 0.0, iz};
  return t;
}

InertiaTensor PyRigidBody::compute_moment_of_inertia_box() const {
  // A third, because these are half extents: mass 3 with half extents 1, 2, 3 gives (13, 10, 5).
  const double k = mass / 3.0;
  const double hx = half_extents[0], hy = half_extents[1], hz = half_extents[2];
  return InertiaTensor::from_diagonal((hy * hy + hz * hz) * k, (hx * hx + hz * hz) * k,
                                      (hx * hx + hy * hy) * k);
}

InertiaTensor PyRigidBody::compute_moment_of_inertia_sphere(double radius) const {
  const double i = mass * 0.4 * radius * radius;
  return InertiaTensor::from_diagonal(i, i, i);
}

}  // namespace kinetra::world
