// Extended position-based dynamics: particles joined by soft distance and angle constraints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kinetra::utilities {

/// One constraint; `Distance` uses a, b and `rest` as its length, `Angle` a, b (apex), c and
/// `rest` as its angle in radians.
struct XpbdConstraint {
  enum class Kind : uint8_t { Distance, Angle };
  Kind kind = Kind::Distance;
  uint64_t a = 0, b = 0, c = 0;
  double rest = 0.0;
  double compliance = 0.0;
};

/// Particles are held in flat arrays (x, y, z per particle) so a substep streams through them.
struct XpbdSolver {
  std::vector<double> position;
  std::vector<double> prev_position;
  std::vector<double> inv_mass;
  std::vector<XpbdConstraint> constraints;
  uint32_t substeps = 10;
  std::array<double, 3> gravity{0.0, -9.81, 0.0};

  size_t particle_count() const { return inv_mass.size(); }
  size_t add_particle(const std::array<double, 3>& pos, double inv_mass);
  void pin_particle(size_t idx);
  size_t add_distance_constraint(uint64_t a, uint64_t b, double rest_length, double compliance);
  size_t add_angle_constraint(uint64_t a, uint64_t b, uint64_t c, double rest_angle,
                              double compliance);
  void step(double dt);
  std::optional<std::array<double, 3>> particle_position(size_t idx) const;
  std::array<double, 3> particle_velocity(size_t idx, double dt) const;

 private:
  std::vector<double> lambda_;  // one multiplier per constraint, kept to avoid reallocating
};

}  // namespace kinetra::utilities
