// The world's settings record and the body creation record. Neither checks its values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kinetra::world {

/// World-wide settings; the default record is what a world gets when nothing else is said.
struct PySimConfig {
  std::array<double, 3> gravity{0.0, -9.81, 0.0};
  double linear_sleep_threshold = 0.01;
  double angular_sleep_threshold = 0.01;
  double time_before_sleep = 0.5;
  double baumgarte_factor = 0.2;
  uint32_t solver_iterations = 8;  // stored and copied only
  bool ccd_enabled = true;         // stored and copied only
  bool sleep_enabled = true;

  static PySimConfig with_gravity(const std::array<double, 3>& g) {
    PySimConfig c;
    c.gravity = g;
    return c;
  }
};

/// Collider kinds; every shape is centred on its body's position.
struct SphereShape {
  double radius;
};
struct BoxShape {
  double hx, hy, hz;
};
struct CapsuleShape {
  double radius, half_height;
};
using ColliderShape = std::variant<SphereShape, BoxShape, CapsuleShape>;

/// Everything needed to create one body.
struct PyRigidBodyConfig {
  std::vector<ColliderShape> shapes;
  std::optional<std::string> tag;
  double mass = 0.0;
  std::array<double, 3> position{0.0, 0.0, 0.0};
  std::array<double, 3> velocity{0.0, 0.0, 0.0};
  std::array<double, 4> orientation{0.0, 0.0, 0.0, 1.0};  // (x, y, z, w), not normalised
  double friction = 0.5;
  double restitution = 0.3;
  double linear_damping = 0.0;
  double angular_damping = 0.0;
  bool is_static = false;
  bool can_sleep = true;

  static PyRigidBodyConfig dynamic(double mass, const std::array<double, 3>& position) {
    PyRigidBodyConfig c;
    c.mass = mass;
    c.position = position;
    return c;
  }
  static PyRigidBodyConfig static_body(const std::array<double, 3>& position) {
    PyRigidBodyConfig c;
    c.mass = 0.0;
    c.position = position;
    c.is_static = true;
    c.can_sleep = false;
    return c;
  }
};

}  // namespace kinetra::world
