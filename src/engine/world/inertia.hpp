// Inertia helpers and a contact record of the world submodule; no world produces or reads them.
#pragma once

#include <array>
#include <cstdint>

#include "engine/common/vec.hpp"

namespace kinetra::world {

/// A 3 x 3 inertia tensor, row-major.
struct InertiaTensor {
  std::array<double, 9> elements{};

  static InertiaTensor from_diagonal(double ix, double iy, double iz);
  Vec3 diagonal() const { return {elements[0], elements[4], elements[8]}; }
  double trace() const { return elements[0] + elements[4] + elements[8]; }
};

/// A mass with box half extents.
struct PyRigidBody {
  double mass = 0.0;
  Vec3 half_extents{0.0, 0.0, 0.0};

  InertiaTensor compute_moment_of_inertia_box() const;
  InertiaTensor compute_moment_of_inertia_sphere(double radius) const;
};

/// One contact between two bodies.
struct ContactPair {
  uint32_t body_a = 0;
  uint32_t body_b = 0;
  Vec3 contact_point{0.0, 0.0, 0.0};
  Vec3 normal{0.0, 0.0, 0.0};
  double depth = 0.0;
  double impulse = 0.0;
};

}  // namespace kinetra::world
