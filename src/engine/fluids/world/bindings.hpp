// Flat-array facades over the world's two fluid simulators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/cancel.hpp"
#include "engine/fluids/world/lbm_grid.hpp"
#include "engine/fluids/world/sph_sim.hpp"

namespace kinetra::fluids::world {

// Owns its grid and hands fields out by value, so an array already returned does not change when
// the grid steps on.
class PyLbmBinding {
 public:
  explicit PyLbmBinding(const PyLbmConfig& config) : grid_(config) {}
  // Goes through PyLbmConfig::make, which replaces a NaN viscosity or one below 1e-6 by 1e-6 and
  // leaves the body force at zero. The constructor takes a config as it stands, without that
  // floor.
  static PyLbmBinding make(uint64_t w, uint64_t h, double viscosity) {
    return PyLbmBinding(PyLbmConfig::make(w, h, viscosity));
  }

  void step() { grid_.step(); }
  void run_steps(uint32_t n) {
    run_interruptibly(n, grid_.cell_count(), [&] { grid_.step(); });
  }
  uint64_t cell_count() const { return grid_.cell_count(); }
  uint64_t grid_width() const { return grid_.width(); }
  uint64_t grid_height() const { return grid_.height(); }
  uint64_t step_count() const { return grid_.step_count(); }
  double mean_density() const;
  double max_speed() const;
  std::vector<double> get_density_flat() const { return grid_.density_field(); }
  // Two values per cell, x then y, as get_speed_flat relies on.
  std::vector<double> get_velocity_flat() const { return grid_.velocity_field(); }
  std::vector<double> get_speed_flat() const;

 private:
  PyLbmGrid grid_;
};

// Owns its simulator; the index returned by the add methods is the particle's place in the
// simulator's lists.
class PySphBinding {
 public:
  explicit PySphBinding(const PySphConfig& config) : sim_(config) {}

  void step(double dt) { sim_.step(dt); }
  void run_steps(uint32_t n, double dt) {
    // The particle count is read once, before the first step. While it is zero each step returns
    // at once and simulated time stands still.
    run_interruptibly(n, sim_.particle_count(), [&] { sim_.step(dt); });
  }
  size_t add_particle(double x, double y, double z, double vx, double vy, double vz);
  size_t add_particle_at(double x, double y, double z);
  size_t particle_count() const { return sim_.particle_count(); }
  double rest_density() const { return sim_.rest_density(); }
  double smoothing_length() const { return sim_.smoothing_length(); }
  double mean_density() const { return sim_.mean_density(); }
  double max_speed() const;
  double total_kinetic_energy() const;
  std::vector<double> get_positions_flat() const { return sim_.all_positions(); }
  std::vector<double> get_velocities_flat() const { return sim_.all_velocities(); }
  // Copies the stored values; they are not recomputed for the present positions, so a position
  // change alone does not show here.
  std::vector<double> get_densities_flat() const { return sim_.particles().densities; }
  std::vector<double> get_pressures_flat() const { return sim_.particles().pressures; }
  std::vector<double> get_speeds_flat() const;

 private:
  PySphSim sim_;
};

}  // namespace kinetra::fluids::world
