// Streamlines through a steady velocity field sampled on a regular grid (nearest node below,
// classic fourth-order Runge-Kutta).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kinetra::viz {

using Vec3 = std::array<double, 3>;

struct Streamline {
  std::vector<double> points;  // flat x, y, z per point, the seed first
  double length = 0.0;
};

class PyStreamlineTracer {
 public:
  /// Refuses dims below 2 on any axis, where the nearest-node lookup has no node to read.
  PyStreamlineTracer(std::vector<double> velocity_field, std::array<uint32_t, 3> dims,
                     std::array<double, 6> bounds);

  Vec3 sample_velocity(const Vec3& p) const;
  Vec3 rk4_step(const Vec3& p, double h) const;
  Streamline trace(const Vec3& seed) const;

  static constexpr double kStepSize = 0.01;
  static constexpr uint32_t kMaxSteps = 512;

 private:
  std::vector<double> field_;
  std::array<double, 6> bounds_;
  std::array<uint32_t, 3> dims_;
};

}  // namespace kinetra::viz
