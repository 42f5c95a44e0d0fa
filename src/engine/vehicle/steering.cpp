/*
 * Derives front, rear and Ackermann wheel angles from the stored input, all by way of front_angle,
 * so an invalid limit makes each of them throw.
 */
#include "engine/vehicle/steering.hpp"

#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"
#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

void PySteering::check_limit() const {
  // The negated comparison also rejects NaN.
  if (!(max_wheel_angle >= 0.0))
    throw ValueError(
        text::format("max_wheel_angle must be zero or positive (got {})", max_wheel_angle));
}

double PySteering::front_angle() const {
  check_limit();
  return clamp_num(input * rack_ratio, -max_wheel_angle, max_wheel_angle);
}

double PySteering::rear_angle() const { return front_angle() * rear_steer_ratio; }

std::pair<double, double> PySteering::ackermann_front_angles() const {
  return ackermann_angles(front_angle(), wheelbase, track_width);
}

std::pair<double, double> ackermann_angles(double delta, double l, double t) {
  // Straight ahead would divide by zero below.
  if (std::fabs(delta) < 1e-9) return {0.0, 0.0};
  // For delta 0.1, l 2.6 and t 1.5, r is 26, giving about 0.1026 inner and 0.0969 outer.
  const double r = l / std::fabs(delta);
  const double h = t * 0.5;
  const double s = delta > 0.0 ? 1.0 : -1.0;
  const double inner = std::atan(l / (r - h)) * s;
  const double outer = std::atan(l / (h + r)) * s;
  // A positive angle makes the left wheel the inner one.
  if (delta > 0.0) return {inner, outer};
  return {outer, inner};
}

}  // namespace kinetra::vehicle
