// Flat-array facade over the Lennard-Jones simulation: atoms go in as plain numbers, results
// come back as flat lists and floats. The step is the md engine's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/solids/md/config.hpp"
#include "engine/solids/md/simulation.hpp"

namespace kinetra::solids::world_bindings {

class PyMdBinding {
 public:
  explicit PyMdBinding(const md::PyMdConfig& config) : sim_(config) {}
  static PyMdBinding new_default();

  size_t add_atom(double x, double y, double z, double vx, double vy, double vz,
                  uint32_t atom_type);
  size_t atom_count() const { return sim_.atom_count(); }
  void step(double dt) { sim_.step(dt); }
  void run_steps(uint32_t n_steps, double dt);
  const std::vector<double>& positions_flat() const { return sim_.all_positions(); }
  const std::vector<double>& velocities_flat() const { return sim_.all_velocities(); }
  /// Sum over atoms of (0.5 m)(vx^2 + vy^2 + vz^2) from -0.0.
  double kinetic_energy() const;
  std::vector<double> energies();
  double temperature() const;
  double elapsed_time() const { return sim_.time(); }
  uint64_t step_count() const { return sim_.step_count(); }
  void set_thermostat_enabled(bool enabled) { sim_.set_thermostat(enabled); }
  void set_target_temperature(double t) { sim_.set_target_temperature(t); }

  const md::PyMdSimulation& sim() const { return sim_; }

 private:
  md::PyMdSimulation sim_;
};

}  // namespace kinetra::solids::world_bindings
