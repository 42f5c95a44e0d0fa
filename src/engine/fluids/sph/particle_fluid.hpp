// The particle state and per-particle queries that both SPH simulators share (the `sph` module's
// PySphSimulation and the world's PySphSim), with the step they both take.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/fluids/sph/step.hpp"

namespace kinetra::fluids::sph {

class ParticleFluid {
 public:
  explicit ParticleFluid(const SphParams& params);
  ~ParticleFluid();
  /// A copy has the particles and the clock; its step buffers start empty (they only cache).
  ParticleFluid(const ParticleFluid& other);
  ParticleFluid& operator=(const ParticleFluid& other);
  ParticleFluid(ParticleFluid&&) noexcept;
  ParticleFluid& operator=(ParticleFluid&&) noexcept;

  /// Appends a particle at rest with the rest density; returns its index (the previous count).
  size_t add_particle(const Vec3& pos);
  /// A lattice of nx * ny * nz particles spaced dx from origin, x fastest.
  void add_particle_block(const Vec3& origin, size_t nx, size_t ny, size_t nz, double dx);

  size_t particle_count() const { return p_.positions.size(); }
  double time() const { return time_; }
  const Particles& particles() const { return p_; }

  std::optional<Vec3> position(size_t i) const;
  std::optional<Vec3> velocity(size_t i) const;
  std::optional<double> density(size_t i) const;
  std::optional<double> pressure(size_t i) const;
  /// Flat x0, y0, z0, x1, ... lists.
  std::vector<double> all_positions() const;
  std::vector<double> all_velocities() const;
  /// Densities summed in particle order over the count; 0.0 when there are none.
  double mean_density() const;

 protected:
  /// One step of the particles (none taken when there are none); the clock is the caller's.
  void advance(PressureLaw law, double dt);

  Particles p_;
  SphParams config_;
  double time_ = 0.0;

 private:
  std::unique_ptr<StepWorkspace> ws_;
};

}  // namespace kinetra::fluids::sph
