// Transfer functions, voxel lookups and per-particle colours: data preparation for volume and
// particle display, without drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/viz/colormap.hpp"

namespace kinetra::viz {

struct TransferPoint {
  Rgba color{};
  double value = 0.0;
};

struct PyTransferFunction {
  std::vector<TransferPoint> points;  // ascending by value

  static PyTransferFunction simple(const Rgba& low, const Rgba& high);
  Rgba sample(double t) const;
};

struct PyVolumeRenderer {
  std::vector<double> data;  // x fastest
  std::array<uint32_t, 3> dims{};
  std::array<double, 6> bounds{};
  PyTransferFunction transfer_function;

  /// Index formed modulo 2^32 as the flat layout defines it; 0.0 past the data.
  double sample_at(uint32_t ix, uint32_t iy, uint32_t iz) const {
    const uint32_t index = (iz * dims[1] + iy) * dims[0] + ix;
    return index < data.size() ? data[index] : 0.0;
  }
  uint64_t voxel_count() const { return static_cast<uint64_t>(dims[0]) * dims[1] * dims[2]; }
};

struct PyParticleRenderer {
  std::vector<double> positions;
  std::vector<double> radii;
  std::vector<double> colors;  // r, g, b, a per particle
  bool has_colormap = false;
  PyColormap colormap;

  explicit PyParticleRenderer(std::vector<double> positions);
  size_t particle_count() const { return positions.size() / 3; }
  void set_uniform_radius(double radius);
  void set_colors_from_scalars(const std::vector<double>& scalars, const PyColormap& cm);
};

}  // namespace kinetra::viz
