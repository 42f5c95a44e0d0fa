// PyLbm3dSimulation: the D3Q19 lattice-Boltzmann fluid with walls and a body force.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/fluids/lbm/config.hpp"
#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::lbm {

class PyLbm3dSimulation {
 public:
  explicit PyLbm3dSimulation(const PyLbm3dConfig& config);

  void step();
  void run(uint64_t steps);

  double density_at(uint64_t x, uint64_t y, uint64_t z) const;
  std::array<double, 3> velocity_at(uint64_t x, uint64_t y, uint64_t z) const;
  std::tuple<uint64_t, uint64_t, uint64_t> dimensions() const { return {nx_, ny_, nz_}; }
  std::optional<LbmBoundary> get_boundary(uint64_t x, uint64_t y, uint64_t z) const;
  void set_boundary(uint64_t x, uint64_t y, uint64_t z, LbmBoundary kind);
  std::vector<double> density_field() const;
  uint64_t step_count() const { return step_count_; }

  uint64_t nx() const { return nx_; }
  uint64_t ny() const { return ny_; }
  uint64_t nz() const { return nz_; }
  // Population access for the boundary functions: population i of cell c.
  double population(size_t c, int i) const { return pop_.get(c, i); }
  void set_population(size_t c, int i, double v) { pop_.set(c, i, v); }

 private:
  bool in_range(uint64_t x, uint64_t y, uint64_t z) const { return x < nx_ && y < ny_ && z < nz_; }
  size_t index(uint64_t x, uint64_t y, uint64_t z) const { return x + nx_ * (y + ny_ * z); }

  // Nineteen planes of nx * ny * nz values, one per direction, each in cell order, and the
  // nineteen planes a step streams into.
  PlaneBuffers pop_;
  std::vector<uint8_t> boundary_;
  // The wall cells in ascending order, listed again after the kinds changed.
  std::vector<size_t> walls_;
  bool walls_stale_ = true;
  uint64_t nx_ = 0, ny_ = 0, nz_ = 0;
  size_t n_ = 0;
  double omega_ = 1.0;
  std::array<double, 3> body_force_{0.0, 0.0, 0.0};
  uint64_t step_count_ = 0;
};

}  // namespace kinetra::fluids::lbm
