/*
 * Forwards atoms and steps to the Lennard-Jones simulation and derives energies and temperature
 * from its flat velocities.
 */
#include "engine/solids/world_bindings/md_binding.hpp"

#include "engine/common/cancel.hpp"

namespace kinetra::solids::world_bindings {

PyMdBinding PyMdBinding::new_default() {
  md::PyMdConfig c;
  c.target_temperature = 1.2;
  c.box_size = 10.0;
  c.lj_epsilon = 1.0;
  c.lj_sigma = 1.0;
  c.cutoff = 2.5;
  c.particle_mass = 1.0;
  c.thermostat_tau = 0.1;
  return PyMdBinding(c);
}

size_t PyMdBinding::add_atom(double x, double y, double z, double vx, double vy, double vz,
                             uint32_t atom_type) {
  return sim_.add_atom({x, y, z}, {vx, vy, vz}, atom_type);
}

void PyMdBinding::run_steps(uint32_t n_steps, double dt) {
  // The atom count is passed along with the step count, and the callback advances the simulation
  // by one step of dt.
  run_interruptibly(n_steps, sim_.atom_count(), [&] { sim_.step(dt); });
}

double PyMdBinding::kinetic_energy() const {
  return md::kinetic_energy_of(sim_.all_velocities(), sim_.config().particle_mass, -0.0);
}

std::vector<double> PyMdBinding::energies() {
  // Asking for the potential energy may compute and cache it, which is why this method is not
  // const.
  const double k = kinetic_energy(), u = sim_.potential_energy();
  return {k, u, k + u};
}

double PyMdBinding::temperature() const {
  const size_t n = sim_.atom_count();
  if (n == 0) return 0.0;
  // T = 2K / (3N), with three degrees of freedom per atom: K = 3 over two atoms gives 1. The early
  // return avoids 0 / 0.
  return 2.0 * kinetic_energy() / (3.0 * static_cast<double>(n));
}

}  // namespace kinetra::solids::world_bindings
