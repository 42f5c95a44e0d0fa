/*
 * Follows a seed point through a sampled velocity field and collects the path. The trace advances
 * by Runge-Kutta steps, each of which reads the field four times through a nearest-node lookup.
 * Positions outside the bounds are clamped to the grid, so a path that leaves it continues with
 * border velocities.
 */
#include "engine/viz/streamline.hpp"

#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::viz {

PyStreamlineTracer::PyStreamlineTracer(std::vector<double> velocity_field,
                                       std::array<uint32_t, 3> dims, std::array<double, 6> bounds)
    : field_(std::move(velocity_field)), bounds_(bounds), dims_(dims) {
  if (dims[0] < 2 || dims[1] < 2 || dims[2] < 2)
    throw ValueError(text::format("dims must be at least 2 on every axis (got [{}, {}, {}])",
                                  dims[0], dims[1], dims[2]));
}

Vec3 PyStreamlineTracer::sample_velocity(const Vec3& p) const {
  uint64_t idx[3];
  for (int a = 0; a < 3; ++a) {
    const double n = static_cast<double>(dims_[a]);
    // Keeps the truncated index at n - 2 or below. With n = 10 and bounds 0 to 1, 0.55 gives 5.5
    // and node 5, while 1.0 gives 10, is clamped to 8.999 and reads node 8.
    const double limit = n - 1.001;
    double g = (p[a] - bounds_[a]) / (bounds_[a + 3] - bounds_[a]) * n;
    if (g < 0.0) g = 0.0;
    if (g > limit) g = limit;
    // NaN passes both clamps because its comparisons are false, and converting it to an integer
    // would be undefined.
    idx[a] = g == g ? static_cast<uint64_t>(g) : 0;  // NaN reads node 0
  }
  const uint64_t nxny = static_cast<uint32_t>(dims_[0] * dims_[1]);  // wraps as 32-bit
  const uint64_t flat = idx[2] * nxny + idx[1] * dims_[0] + idx[0];
  // The first test bounds flat so that 3 * flat + 2 cannot wrap in 64 bits; the second ensures all
  // three components exist. A field that is too short reads as zero velocity.
  if (flat < field_.size() / 3 + 1 && 3 * flat + 2 < field_.size())
    return {field_[3 * flat], field_[3 * flat + 1], field_[3 * flat + 2]};
  return {0.0, 0.0, 0.0};
}

Vec3 PyStreamlineTracer::rk4_step(const Vec3& p, double h) const {
  const Vec3 k1 = sample_velocity(p);
  Vec3 q;
  for (int a = 0; a < 3; ++a) q[a] = (h * k1[a]) * 0.5 + p[a];
  const Vec3 k2 = sample_velocity(q);
  for (int a = 0; a < 3; ++a) q[a] = (h * k2[a]) * 0.5 + p[a];
  const Vec3 k3 = sample_velocity(q);
  for (int a = 0; a < 3; ++a) q[a] = h * k3[a] + p[a];
  const Vec3 k4 = sample_velocity(q);
  Vec3 r;
  // The slopes are weighted 1, 2, 2, 1 over 6. Regrouping the sum can change the last bits of the
  // result.
  for (int a = 0; a < 3; ++a)
    r[a] = (h / 6.0) * (((k3[a] + k3[a]) + ((k2[a] + k2[a]) + k1[a])) + k4[a]) + p[a];
  return r;
}

// Stores the seed and at most kMaxSteps further points, summing the straight distances between
// them. In a still field the result is the seed twice with length 0, since the stop test follows
// the append.
Streamline PyStreamlineTracer::trace(const Vec3& seed) const {
  Streamline s;
  s.points.reserve(3 * 8);
  s.points.insert(s.points.end(), seed.begin(), seed.end());
  Vec3 p = seed;
  for (uint32_t step = 0; step < kMaxSteps; ++step) {
    const Vec3 q = rk4_step(p, kStepSize);
    s.points.insert(s.points.end(), q.begin(), q.end());
    const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
    s.length += std::sqrt((dx * dx + dy * dy) + dz * dz);
    p = q;
    const Vec3 v = sample_velocity(q);
    // Compares the squared speed, so the path ends once the speed falls below 1e-9.
    if ((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2] < 1e-18) break;
  }
  return s;
}

}  // namespace kinetra::viz
