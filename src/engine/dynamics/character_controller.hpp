// A kinematic capsule character that falls under gravity; it tests for no collisions.
#pragma once

#include "engine/common/vec.hpp"

namespace kinetra::dynamics {

struct CharacterController {
  Vec3 position{0.0, 0.0, 0.0};
  Vec3 velocity{0.0, 0.0, 0.0};
  double radius = 0.0;
  double half_height = 0.0;
  double max_slope_deg = 45.0;
  double step_offset = 0.3;
  bool grounded = false;

  CharacterController(const Vec3& position, double radius, double half_height)
      : position(position), radius(radius), half_height(half_height) {}

  /// Semi-implicit Euler along y: the new vertical velocity moves the position on every axis.
  void apply_gravity(double gy, double dt) {
    velocity[1] = velocity[1] + gy * dt;
    for (int i = 0; i < 3; ++i) position[i] = position[i] + velocity[i] * dt;
  }
};

}  // namespace kinetra::dynamics
