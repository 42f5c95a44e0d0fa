// PyLbmSimulation: the D2Q9 lattice-Boltzmann fluid with walls, a lid and a body force.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/fluids/lbm/config.hpp"
#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::lbm {

/// Snapshot of a simulation's summary values.
struct LbmStats {
  uint64_t step_count = 0;
  double mean_density = 0.0;
  double max_speed = 0.0;
  double enstrophy = -0.0;
  uint64_t fluid_cell_count = 0;
  uint64_t wall_cell_count = 0;
};

class PyLbmSimulation {
 public:
  explicit PyLbmSimulation(const PyLbmConfig& config);

  void step();
  void run(uint64_t steps);

  void set_boundary(uint64_t x, uint64_t y, LbmBoundary kind);
  std::optional<LbmBoundary> get_boundary(uint64_t x, uint64_t y) const;
  void add_top_wall();
  void add_bottom_wall();
  void add_enclosing_walls();
  void add_circular_obstacle(uint64_t cx, uint64_t cy, uint64_t r);
  void set_lid_velocity(const std::optional<std::vector<double>>& vel);
  std::optional<std::array<double, 2>> lid_velocity() const { return lid_; }
  void reset_to_equilibrium(double rho, double ux, double uy);

  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }
  uint64_t step_count() const { return step_count_; }

  double density_at(uint64_t x, uint64_t y) const;
  std::array<double, 2> velocity_at(uint64_t x, uint64_t y) const;
  std::vector<double> density_field() const;
  std::vector<double> velocity_field() const;
  std::vector<double> speed_field() const;
  std::vector<double> vorticity_field() const;
  double enstrophy() const;
  double reynolds_number(double omega) const;
  double max_speed() const;
  double mean_density() const;
  uint64_t wall_cell_count() const;
  uint64_t fluid_cell_count() const;
  LbmStats collect_stats() const;

  // Population access for the boundary functions: population i of cell c (c = x + y * width).
  size_t cell_count() const { return n_; }
  double population(size_t c, int i) const { return pop_.get(c, i); }
  void set_population(size_t c, int i, double v) { pop_.set(c, i, v); }

 private:
  std::array<double, 2> cell_velocity(size_t c) const;
  // The wall cells in ascending order, listed again after the kinds changed.
  const std::vector<size_t>& wall_cells();
  bool is_wall(size_t c) const {
    return boundary_[c] == static_cast<uint8_t>(LbmBoundary::NoSlipWall);
  }

  std::optional<std::array<double, 2>> lid_;
  // Populations are stored as nine planes of width * height values (plane i holds direction i of
  // every cell in cell order), so that each direction is a unit-stride stream; the second set of
  // planes is the buffer a step streams into.
  PlaneBuffers pop_;
  std::vector<uint8_t> boundary_;
  std::vector<size_t> walls_;
  bool walls_stale_ = true;
  uint64_t width_ = 0;
  uint64_t height_ = 0;
  size_t n_ = 0;
  double omega_ = 1.0;
  std::array<double, 2> body_force_{0.0, 0.0};
  uint64_t step_count_ = 0;
};

}  // namespace kinetra::fluids::lbm
