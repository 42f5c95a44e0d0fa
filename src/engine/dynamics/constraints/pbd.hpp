// A small position-based particle solver: Verlet prediction under gravity and compliant distance
// constraints projected once per substep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dynamics/constraints/types.hpp"

namespace kinetra::dynamics::constraints {

enum class PbdKind { Stretch, Volume };

struct PbdConstraint {
  PbdKind kind = PbdKind::Stretch;
  double rest_length = 0.0;
  double compliance = 0.0;
  std::vector<size_t> indices;
  double lambda = 0.0;
};

struct PyPbdSolver {
  std::vector<double> positions;
  std::vector<double> prev_positions;
  std::vector<double> inv_masses;  // 0 or less pins a particle
  std::vector<PbdConstraint> constraints;
  uint32_t substeps = 8;
  Vec3 gravity{0.0, -9.81, 0.0};

  static PyPbdSolver make(std::vector<double> positions, std::vector<double> inv_masses);

  size_t particle_count() const { return positions.size() / 3; }
  /// IndexError unless both particles have three coordinates.
  void add_stretch(size_t i, size_t j, double compliance);
  /// Recorded only; never projected.
  void add_volume(size_t i, size_t j, size_t k, size_t l, double compliance);
  /// One substep of dt / substeps.
  void substep(double dt);
  /// `substeps` substeps of dt / substeps each; the lists are checked once, before the first.
  void step(double dt);

 private:
  void check(double h) const;
  void run_substep(double h);
};

}  // namespace kinetra::dynamics::constraints
