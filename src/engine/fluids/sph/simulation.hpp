// The `sph` submodule's fluid: PySphConfig presets and PySphSimulation with its queries and edits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/fluids/sph/particle_fluid.hpp"

namespace kinetra::fluids::sph {

/// Six values; obtained only from the two presets.
struct PySphConfig {
  // Both presets fill this by position, so reordering the fields of SphParams would silently give
  // the numbers other meanings.
  SphParams params;
  static PySphConfig water() {
    return {SphParams{0.1, 1000.0, 200.0, 0.01, {0.0, -9.81, 0.0}, 0.02}};
  }
  static PySphConfig gas() { return {SphParams{0.2, 1.2, 50.0, 1.81e-5, {0.0, 0.0, 0.0}, 0.001}}; }
};

// The particle arrays are inherited and directly writable here, so an edit that adds or drops
// particles must treat all four arrays alike.
class PySphSimulation : public ParticleFluid {
 public:
  explicit PySphSimulation(const PySphConfig& config) : ParticleFluid(config.params) {}

  size_t add_particle_with_velocity(const Vec3& pos, const Vec3& vel);
  std::pair<size_t, size_t> add_particles(const std::vector<Vec3>& positions);
  void step(double dt);

  uint64_t step_count() const { return step_count_; }

  void set_velocity(size_t i, const Vec3& vel);
  // Refers to the live array, as pressures does: the next step overwrites the values, and adding
  // or removing particles can invalidate references to its elements.
  const std::vector<double>& densities() const { return p_.densities; }
  const std::vector<double>& pressures() const { return p_.pressures; }
  double max_density() const;
  double min_density() const;
  double density_variance() const;
  double kinetic_energy() const;
  Vec3 total_momentum() const;
  Vec3 center_of_mass() const;
  double max_speed() const;
  std::optional<std::array<double, 6>> particle_aabb() const;
  std::optional<std::vector<size_t>> neighbors(size_t i, double r) const;
  std::optional<size_t> neighbor_count(size_t i, double r) const;
  std::optional<std::pair<size_t, double>> closest_neighbor(size_t i) const;
  // Gives nullopt when fewer than k other particles exist, and throws Panic for k = 0 once the
  // index has passed its check.
  std::optional<double> adaptive_h(size_t i, size_t k) const;
  std::optional<double> global_adaptive_h(size_t k) const;
  std::vector<bool> detect_surface_particles(double r, size_t threshold) const;
  std::vector<size_t> surface_particle_indices(double r, size_t threshold) const;
  size_t remove_below_y(double y_min);
  void clamp_velocities(double max_speed);
  void apply_global_impulse(const Vec3& dv);

 private:
  // Does no bounds check of its own, unlike the public queries built on it.
  size_t count_within(size_t i, double r) const;

  // Counts calls to step, whatever their dt.
  uint64_t step_count_ = 0;
};

}  // namespace kinetra::fluids::sph
