/*
 * Advances the particles with the absolute pressure law, then adds dt to the simulated time.
 */
#include "engine/fluids/world/sph_sim.hpp"

namespace kinetra::fluids::world {

void PySphSim::step(double dt) {
  if (p_.positions.empty()) return;
  advance(sph::PressureLaw::Absolute, dt);
  time_ += dt;
}

}  // namespace kinetra::fluids::world
