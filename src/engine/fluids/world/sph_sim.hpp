// The world's SPH simulator: PySphConfig with a water preset, and PySphSim.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/fluids/sph/step.hpp"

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

class PySphSim {
 public:
  explicit PySphSim(const PySphConfig& c)
      : config_{c.h, c.rest_density, c.stiffness, c.viscosity, c.gravity, c.particle_mass} {}

  /// Appends a particle at rest; its index is the previous count.
  void add_particle(const Vec3& pos);
  void add_particle_block(const Vec3& origin, size_t nx, size_t ny, size_t nz, double dx);
  void step(double dt);

  std::optional<Vec3> position(size_t i) const;
  std::optional<Vec3> velocity(size_t i) const;
  std::optional<double> density(size_t i) const;
  std::optional<double> pressure(size_t i) const;
  std::vector<double> all_positions() const;
  std::vector<double> all_velocities() const;
  size_t particle_count() const { return p_.positions.size(); }
  double time() const { return time_; }
  double smoothing_length() const { return config_.h; }
  double rest_density() const { return config_.rest_density; }
  double particle_mass() const { return config_.particle_mass; }

  const sph::Particles& particles() const { return p_; }
  void set_velocity(size_t i, const Vec3& v) { p_.velocities.at(i) = v; }

 private:
  sph::Particles p_;
  sph::SphParams config_;
  double time_ = 0.0;
  sph::StepWorkspace ws_;
};

}  // namespace kinetra::fluids::world
