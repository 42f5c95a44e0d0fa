// The Nose-Hoover heat bath: a thermostat record and the simulation that applies it.
#pragma once

#include <cstdint>

#include "engine/solids/md/simulation.hpp"

namespace kinetra::solids::md {

struct NoseHooverThermostat {
  double target_temperature = 0.0;
  double thermostat_mass = 1.0;
  double xi = 0.0;
  double eta = 0.0;
  uint64_t n_dof = 0;

  /// Throws OverflowError when 3 * n_atoms does not fit in 64 bits.
  NoseHooverThermostat(double target_temperature, uint64_t n_atoms, double tau);

  /// Advances xi by half a step and returns the velocity scale exp(-xi dt / 2).
  double half_step_xi(double kinetic_energy, double dt);
  void full_step_eta(double dt) { eta = eta + dt * xi; }
  bool is_active() const;
};

class PyNvtSimulation {
 public:
  PyNvtSimulation(const PyMdConfig& config, double tau);

  size_t add_atom(const Vec3& position, uint32_t atom_type);
  void step(double dt);

  size_t atom_count() const { return sim_.atom_count(); }
  uint64_t step_count() const { return sim_.step_count(); }
  double temperature() const { return sim_.temperature(); }
  double kinetic_energy() const { return sim_.kinetic_energy(); }
  const PyMdSimulation& inner() const { return sim_; }
  const NoseHooverThermostat& thermostat() const { return thermostat_; }

 private:
  PyMdSimulation sim_;
  NoseHooverThermostat thermostat_;
};

}  // namespace kinetra::solids::md
