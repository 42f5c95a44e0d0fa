/*
 * Starts a racing line on the centre line and smooths it by repeatedly pulling inner points toward
 * the midpoint of their neighbours, within the corridor. Both lines are matched by index, so they
 * must keep equal lengths. The end points stay fixed.
 */
#include "engine/vehicle/racing_line.hpp"

#include <cmath>
#include <utility>

#include "engine/common/cancel.hpp"

namespace kinetra::vehicle {

PyRacingLine::PyRacingLine(std::vector<TrackPoint> points) : centerline(std::move(points)) {
  const size_t n = centerline.size();
  racing_line.reserve(n);
  for (const TrackPoint& p : centerline) racing_line.push_back({p.x, p.y});
  double len = -0.0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double dx = centerline[i + 1].x - centerline[i].x;
    const double dy = centerline[i + 1].y - centerline[i].y;
    len += std::sqrt(dx * dx + dy * dy);
  }
  track_length = len;
  // Boundaries are point indices: 10 points give 0, 3, 6 and 9.
  if (n >= 3)
    sector_boundaries = {0, n / 3, 2 * n / 3, n - 1};
  else
    sector_boundaries = {0, n == 0 ? 0 : n - 1};
}

void PyRacingLine::optimize_step(double alpha) {
  const size_t n = racing_line.size();
  if (n < 3) return;
  const auto& p = racing_line;
  scratch_.resize(n);
  scratch_[0] = p[0];
  scratch_[n - 1] = p[n - 1];
  for (size_t i = 1; i + 1 < n; ++i) {
    std::array<double, 2> m;
    // alpha is the share of the way to the midpoint: neighbours at 0 and 2, a point at 3 and alpha
    // 0.5 give 2.
    for (int k = 0; k < 2; ++k)
      m[k] = ((p[i + 1][k] + p[i - 1][k]) * 0.5 - p[i][k]) * alpha + p[i][k];
    const TrackPoint& c = centerline[i];
    const double dx = m[0] - c.x;
    const double dy = m[1] - c.y;
    const double t = std::sqrt(dx * dx + dy * dy);
    const double w = c.half_width;
    if (w >= t) {
      scratch_[i] = m;
    } else if (t > 1e-12) {
      // Pulls the point straight back to the corridor's edge: an offset of (3, 4) with half width
      // 2 becomes (1.2, 1.6).
      scratch_[i] = {c.x + w * dx / t, c.y + w * dy / t};
    } else {
      // Reached when the distance is NaN, for example; the old position is kept.
      scratch_[i] = p[i];
    }
  }
  // Results go to a second buffer so that each point sees its neighbours' old positions; swapping
  // keeps both allocations for the next pass.
  racing_line.swap(scratch_);
}

void PyRacingLine::optimize(uint32_t n_iter, double alpha) {
  CancelPoller poll(racing_line.size());
  for (uint32_t k = 0; k < n_iter; ++k) {
    poll();
    optimize_step(alpha);
  }
}

double PyRacingLine::curvature_at(size_t i) const {
  const size_t n = racing_line.size();
  if (n < 3 || i == 0 || i >= n - 1) return 0.0;
  const auto& a0 = racing_line[i - 1];
  const auto& b0 = racing_line[i];
  const auto& d0 = racing_line[i + 1];
  const double ax = b0[0] - a0[0], ay = b0[1] - a0[1];
  const double bx = d0[0] - b0[0], by = d0[1] - b0[1];
  const double cx = d0[0] - a0[0], cy = d0[1] - a0[1];
  const double m =
      std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by) * std::sqrt(cx * cx + cy * cy);
  // Coinciding points would make the divisor zero.
  if (m < 1e-12) return 0.0;
  return std::fabs(ax * cy - ay * cx) / m;
}

double PyRacingLine::total_curvature() const {
  const size_t n = racing_line.size();
  if (n < 3) return 0.0;
  double s = -0.0;
  for (size_t i = 1; i + 1 < n; ++i) s += curvature_at(i);
  return s;
}

}  // namespace kinetra::vehicle
