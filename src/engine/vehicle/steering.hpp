// Rack steering with a wheel-angle limit, rear steering ratio and Ackermann geometry.
#pragma once

#include <utility>

namespace kinetra::vehicle {

struct PySteering {
  double rack_ratio = 0.15;
  double max_wheel_angle = 0.5;
  bool four_ws = false;
  double rear_steer_ratio = 0.0;
  double wheelbase = 0.0;
  double track_width = 0.0;
  double steering_damping = 5.0;
  double input = 0.0;

  static PySteering make(double wheelbase, double track_width) {
    PySteering s;
    s.wheelbase = wheelbase;
    s.track_width = track_width;
    return s;
  }

  /// ValueError unless max_wheel_angle is a number >= 0 (the clamp needs a non-empty interval).
  void check_limit() const;
  /// `input`·`rack_ratio` clamped to ±`max_wheel_angle`.
  double front_angle() const;
  double rear_angle() const;
  std::pair<double, double> ackermann_front_angles() const;
};

/// (left, right) front wheel angles for a steering angle and the car's geometry.
std::pair<double, double> ackermann_angles(double steer_angle, double wheelbase,
                                           double track_width);

}  // namespace kinetra::vehicle
