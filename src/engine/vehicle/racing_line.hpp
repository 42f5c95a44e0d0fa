// A track's centre line with corridor widths, and a racing line smoothed inside the corridor.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinetra::vehicle {

struct TrackPoint {
  double x = 0.0;
  double y = 0.0;
  double half_width = 0.0;
};

struct PyRacingLine {
  std::vector<TrackPoint> centerline;
  std::vector<std::array<double, 2>> racing_line;
  std::vector<size_t> sector_boundaries;
  std::vector<double> sector_times;
  double track_length = 0.0;

  explicit PyRacingLine(std::vector<TrackPoint> points);

  /// One Jacobi pass of Laplacian smoothing, each point kept within its corridor disc.
  void optimize_step(double alpha);
  void optimize(uint32_t n_iter, double alpha);
  double curvature_at(size_t i) const;
  double total_curvature() const;

 private:
  std::vector<std::array<double, 2>> scratch_;  // positions of the next pass
};

}  // namespace kinetra::vehicle
