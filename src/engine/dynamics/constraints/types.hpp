// Small types shared by the constraint toolkit: the solver selection and a joint axis with limits.
#pragma once

#include <array>
#include <limits>

namespace kinetra::dynamics::constraints {

using Vec3 = std::array<double, 3>;

enum class SolverType : int { Pgs, Tgs, Si };

/// An axis with optional limits; a plain record whose meaning lies with its users.
struct AxisLimits {
  Vec3 axis{0.0, 0.0, 0.0};  // kept as given, never normalised
  double lower = 0.0;
  double upper = 0.0;
  bool enabled = false;

  static AxisLimits unlimited(const Vec3& axis) {
    return {axis, -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            false};
  }
  static AxisLimits limited(const Vec3& axis, double lower, double upper) {
    return {axis, lower, upper, true};
  }
};

}  // namespace kinetra::dynamics::constraints
