// The world's SPH simulator: PySphConfig with a water preset, and PySphSim.
#pragma once

#include <array>
#include <cstddef>

#include "engine/fluids/sph/particle_fluid.hpp"

namespace kinetra::fluids::world {

using Vec3 = std::array<double, 3>;

struct PySphConfig {
  double h = 0.1;
  double rest_density = 1000.0;
  double stiffness = 200.0;
  double viscosity = 0.01;
  Vec3 gravity{0.0, -9.81, 0.0};
  double particle_mass = 0.02;

  static PySphConfig water() { return PySphConfig{}; }
};

class PySphSim : public sph::ParticleFluid {
 public:
  explicit PySphSim(const PySphConfig& c)
      : ParticleFluid({c.h, c.rest_density, c.stiffness, c.viscosity, c.gravity, c.particle_mass}) {
  }

  /// No step (and no time) passes while there are no particles.
  void step(double dt);

  double smoothing_length() const { return config_.h; }
  double rest_density() const { return config_.rest_density; }
  double particle_mass() const { return config_.particle_mass; }

  void set_velocity(size_t i, const Vec3& v) { p_.velocities.at(i) = v; }
};

}  // namespace kinetra::fluids::world
