// A four-wheel car: chassis state, wheels, tyres, suspension corners, drivetrain, steering and
// stability control, all held by value. Corner order: front left, front right, rear left, rear
// right.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/vehicle/drivetrain.hpp"
#include "engine/vehicle/stability.hpp"
#include "engine/vehicle/steering.hpp"
#include "engine/vehicle/suspension.hpp"
#include "engine/vehicle/tire.hpp"
#include "engine/vehicle/wheel.hpp"

namespace kinetra::vehicle {

struct PyVehicle {
  static constexpr size_t kWheels = 4;

  double mass = 0.0;
  Vec3 inertia{};
  double cog_height = 0.0;
  Vec3 position{};
  Vec3 velocity{};
  Vec3 orientation{};  // roll, pitch, yaw
  Vec3 angular_velocity{};
  std::array<PyWheelDynamics, kWheels> wheels;
  std::array<PyTireModel, kWheels> tires;
  std::array<PySuspension, kWheels> suspensions;
  std::array<Vec3, kWheels> wheel_positions{};
  PyDrivetrain drivetrain;
  PySteering steering;
  PyStabilityControl stability;
  uint32_t gear_display = 1;

  static PyVehicle sedan();
  static PyVehicle racing_car();

  /// One explicit-Euler step from the driver's inputs. Refuses (ValueError, nothing changed) a
  /// car whose wheel-angle limit is negative or NaN, or whose engine curve lacks a torque value.
  void step(double dt, double throttle, double brake, double steer);
  /// Velocity along the heading, signed.
  double forward_speed() const;

  /// Stores a 3-vector given as a list; the shared wrong-length error otherwise.
  static void set_vec(Vec3& dst, const std::vector<double>& v);
  /// The shared wrong-length error (expected 4) for a corner index of 4 or more.
  static void check_corner(size_t i);
};

}  // namespace kinetra::vehicle
