// Lennard-Jones molecular dynamics in a cubic periodic box: velocity Verlet with an optional
// velocity-rescaling thermostat. The one step here also serves the Nose-Hoover simulation and
// the world's flat-array binding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/solids/md/config.hpp"
#include "engine/solids/md/pair_pass.hpp"

namespace kinetra::solids::md {

/// A stand-alone atom record: the same four fields the simulation keeps per atom.
struct PyMdAtom {
  Vec3 position{0.0, 0.0, 0.0};
  Vec3 velocity{0.0, 0.0, 0.0};
  Vec3 force{0.0, 0.0, 0.0};
  uint32_t atom_type = 0;

  double kinetic_energy(double mass) const {
    const Vec3& v = velocity;
    return (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * (0.5 * mass);
  }
};

/// The first three values of `v`, or the origin when it has fewer.
Vec3 first_three_or_origin(const std::vector<double>& v);

class PyMdSimulation {
 public:
  explicit PyMdSimulation(const PyMdConfig& config) : config_(config) {}

  size_t add_atom(const Vec3& position, uint32_t atom_type);
  size_t add_atom(const Vec3& position, const Vec3& velocity, uint32_t atom_type);
  size_t atom_count() const { return types_.size(); }

  std::optional<Vec3> position(size_t i) const;
  std::optional<Vec3> velocity(size_t i) const;
  std::optional<Vec3> force(size_t i) const;
  std::optional<uint32_t> atom_type(size_t i) const;
  void set_velocity(size_t i, const Vec3& v);
  /// Flat x0, y0, z0, x1, ... in atom order.
  const std::vector<double>& all_positions() const { return pos_; }
  const std::vector<double>& all_velocities() const { return vel_; }
  void scale_velocities(double s);

  void step(double dt);
  void run(double dt, uint64_t steps);

  double time() const { return time_; }
  uint64_t step_count() const { return step_count_; }
  double kinetic_energy() const;
  double temperature() const;
  /// The potential energy at the last step's positions, formed on the first call after the step.
  double potential_energy();
  double total_energy() { return kinetic_energy() + potential_energy(); }

  void set_thermostat(bool active) { thermostat_active_ = active; }
  bool thermostat_active() const { return thermostat_active_; }
  /// The larger of t and 0 (not-a-number gives 0); a target is present afterwards.
  void set_target_temperature(double t) { config_.target_temperature = t > 0.0 ? t : 0.0; }
  const PyMdConfig& config() const { return config_; }
  /// True when the last step's pair pass ran over the neighbour list.
  bool last_step_used_list() const { return pairs_.used_list(); }

 private:
  LjParams lj_params() const;

  PyMdConfig config_;
  std::vector<double> pos_, vel_, force_;
  std::vector<uint32_t> types_;
  double time_ = 0.0;
  uint64_t step_count_ = 0;
  /// Not formed yet when empty: pos_ still holds the positions it is due for.
  std::optional<double> potential_energy_ = 0.0;
  bool thermostat_active_ = true;
  PairPass pairs_;
};

/// Kinetic energy of flat velocities with one mass: the sum of (0.5 m)((vx2 + vy2) + vz2) in
/// atom order, starting from `start`.
double kinetic_energy_of(const std::vector<double>& vel, double mass, double start = 0.0);

}  // namespace kinetra::solids::md
