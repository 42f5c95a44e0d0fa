// Spring followers and small blending helpers.
#pragma once

#include <array>
#include <cmath>

namespace kinetra::utilities {

/// The larger of x and 0; NaN gives 0.
inline double non_negative(double x) { return x > 0.0 ? x : 0.0; }

/// Scalar follower: semi-implicit spring step toward a target.
struct SpringFollower {
  double stiffness = 0.0;
  double damping = 0.0;
  double value = 0.0;
  double velocity = 0.0;
  double target = 0.0;

  /// Critically damped for a unit mass.
  static SpringFollower create(double initial, double stiffness) {
    // Negative or NaN stiffness becomes 0 before the square root is taken. A stiffness of 100
    // gives a damping of 20. The target starts at the initial value, so the follower rests until
    // the target is changed.
    double k = non_negative(stiffness);
    return {k, 2.0 * std::sqrt(k), initial, 0.0, initial};
  }
  static SpringFollower with_damping(double initial, double stiffness, double damping) {
    return {non_negative(stiffness), non_negative(damping), initial, 0.0, initial};
  }
  double step(double dt) {
    double a = -stiffness * (value - target) - damping * velocity;
    // The velocity is advanced first and the new velocity moves the value; swapping the two lines
    // would give explicit Euler, which is less stable for springs. With stiffness 100, damping 20,
    // value 0, target 1 and dt 0.01, a is 100, the velocity 1 and the value 0.01.
    velocity = velocity + a * dt;
    value = value + velocity * dt;
    return value;
  }
};

/// Three-component follower; the target is passed to each update.
struct SpringFollower3 {
  double stiffness = 0.0;
  double damping = 0.0;
  std::array<double, 3> value{};
  std::array<double, 3> velocity{};

  static SpringFollower3 create(const std::array<double, 3>& initial, double stiffness) {
    double k = non_negative(stiffness);
    return {k, 2.0 * std::sqrt(k), initial, {0.0, 0.0, 0.0}};
  }
  std::array<double, 3> update(const std::array<double, 3>& target, double dt) {
    for (int i = 0; i < 3; ++i) {
      double a = -stiffness * (value[i] - target[i]) - damping * velocity[i];
      velocity[i] = velocity[i] + a * dt;
      value[i] = value[i] + velocity[i] * dt;
    }
    return value;
  }
};

// t is not clamped, so lerp(2, 4, 1.5) extrapolates to 5.
inline double lerp(double a, double b, double t) { return (b - a) * t + a; }
inline std::array<double, 3> lerp3(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                   double t) {
  return {lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)};
}
inline double remap(double value, double in_min, double in_max, double out_min, double out_max) {
  // An empty input range would divide by zero, so it maps to out_min instead. Values outside the
  // range extrapolate.
  double s = in_max != in_min ? (value - in_min) / (in_max - in_min) : 0.0;
  return (out_max - out_min) * s + out_min;
}
// With a fixed target and rate, two steps of dt / 2 land where one step of dt does, up to
// rounding, because the exponential factors multiply.
inline double exp_decay(double current, double target, double rate, double dt) {
  return (current - target) * std::exp(-rate * dt) + target;
}
inline std::array<double, 3> exp_decay3(const std::array<double, 3>& current,
                                        const std::array<double, 3>& target, double rate,
                                        double dt) {
  double f = std::exp(-rate * dt);
  return {(current[0] - target[0]) * f + target[0], (current[1] - target[1]) * f + target[1],
          (current[2] - target[2]) * f + target[2]};
}
/// Clamp that passes NaN through.
inline double clamp_nan(double x, double lo, double hi) {
  // NaN fails both comparisons and reaches the last return.
  if (x < lo) return lo;
  if (x > hi) return hi;
  return x;
}
inline double smoothstep(double edge0, double edge1, double x) {
  // Edges given in descending order produce a falling ramp: edges 1 and 0 with x = 0.25 give s =
  // 0.75 and a result of 0.84375.
  double s = clamp_nan((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return s * s * (3.0 - 2.0 * s);
}

}  // namespace kinetra::utilities
