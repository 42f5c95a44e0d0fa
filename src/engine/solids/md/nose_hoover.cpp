/*
 * Couples a molecular-dynamics simulation to a Nose-Hoover heat bath through the friction xi. Each
 * step advances xi from the current kinetic energy, rescales velocities, moves the atoms, then
 * advances xi again from the new energy.
 */
#include "engine/solids/md/nose_hoover.hpp"

#include <cmath>
#include <limits>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::solids::md {

NoseHooverThermostat::NoseHooverThermostat(double target_temperature, uint64_t n_atoms, double tau)
    : target_temperature(target_temperature) {
  // Tested by division, since the product itself would wrap.
  if (n_atoms > std::numeric_limits<uint64_t>::max() / 3)
    throw OverflowError(
        text::format("n_atoms {} is too large: 3 * n_atoms degrees of freedom "
                     "do not fit in 64 bits",
                     n_atoms));
  n_dof = 3 * n_atoms;
  if (n_atoms > 0) {
    const double q = static_cast<double>(n_dof) * target_temperature * tau * tau;
    thermostat_mass = q > 1e-10 ? q : 1e-10;  // a NaN product also gives the floor
  } else {
    thermostat_mass = 1.0;
  }
}

double NoseHooverThermostat::half_step_xi(double kinetic_energy, double dt) {
  // Kinetic energy above target raises xi, which damps velocities. With xi 0, n_dof 3, target 1,
  // mass 1, energy 2 and dt 0.1, xi becomes 0.05 and the scale exp(-0.0025).
  xi = xi + (2.0 * kinetic_energy - static_cast<double>(n_dof) * target_temperature) /
                thermostat_mass * 0.5 * dt;
  return std::exp(-0.5 * xi * dt);
}

bool NoseHooverThermostat::is_active() const { return std::fabs(xi) > 1e-15; }

PyNvtSimulation::PyNvtSimulation(const PyMdConfig& config, double /*tau*/)
    : sim_(config), thermostat_(config.target_temperature.value_or(1.2), 0, 0.0) {}

size_t PyNvtSimulation::add_atom(const Vec3& position, uint32_t atom_type) {
  const size_t index = sim_.add_atom(position, atom_type);
  // The target energy in half_step_xi is proportional to n_dof, so it must follow every added
  // atom.
  thermostat_.n_dof = 3 * static_cast<uint64_t>(sim_.atom_count());
  return index;
}

void PyNvtSimulation::step(double dt) {
  const double scale = thermostat_.half_step_xi(sim_.kinetic_energy(), dt);
  sim_.scale_velocities(scale);
  sim_.step(dt);
  thermostat_.half_step_xi(sim_.kinetic_energy(), dt);
  // Uses xi as left by the second half step, so this must come last.
  thermostat_.eta = thermostat_.eta + thermostat_.xi * dt;
}

}  // namespace kinetra::solids::md
