// Terrain as a regular grid of height samples over the XZ plane (y up).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kinetra::geometry {

class PyHeightfield {
 public:
  uint64_t cols = 0;
  uint64_t rows = 0;
  std::vector<double> data;
  double scale_x = 1.0;
  double scale_z = 1.0;
  double scale_y = 1.0;

  /// Throws std::bad_alloc when cols x rows samples cannot be held.
  PyHeightfield(uint64_t cols, uint64_t rows, double scale_x, double scale_z, double scale_y);

  void set_height(uint64_t col, uint64_t row, double h);
  double height_at(double x, double z) const;
  std::vector<double> normal_at(double x, double z) const;
  std::optional<double> raycast(const std::vector<double>& origin,
                                const std::vector<double>& direction) const;

 private:
  double sample(uint64_t i, uint64_t j) const;
};

}  // namespace kinetra::geometry
