// Plane-stress static solve: penalty constraints, unpreconditioned conjugate gradient from zero,
// one von Mises stress per element.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/solids/fem/mesh.hpp"

namespace kinetra::solids::fem {

struct PyFemSolveResult {
  std::vector<double> displacements;  // ux0, uy0, ux1, ...
  std::vector<double> von_mises_stress;
  size_t solver_iterations = 0;
  double residual_norm = 0.0;
  bool converged = false;

  double max_von_mises() const;
  double mean_von_mises() const;
  /// Ascending; NaN values are placed last, in their original order.
  std::vector<double> sorted_von_mises() const;
  double von_mises_quantile(double q) const;
  std::optional<std::array<double, 2>> node_displacement(size_t i) const;
  std::vector<std::array<double, 2>> displacement_pairs() const;
  double max_displacement_magnitude() const;
};

struct PyFemSolver {
  size_t max_iterations = 1000;
  double tolerance = 1e-10;

  static PyFemSolver with_settings(size_t max_iterations, double tolerance) {
    return {max_iterations, tolerance};
  }
  /// None for a mesh without nodes or elements; Panic for indices out of range.
  std::optional<PyFemSolveResult> solve(const PyFemMesh& mesh) const {
    return solve(mesh, max_iterations, tolerance);
  }
  static std::optional<PyFemSolveResult> solve(const PyFemMesh& mesh, size_t max_iterations,
                                               double tolerance);
  /// The same solve by the plain row sums and separate update loops (the fast path's reference).
  static std::optional<PyFemSolveResult> solve_reference(const PyFemMesh& mesh,
                                                         size_t max_iterations, double tolerance);
};

/// Dot product summed from 0.0 in index order.
double dot(const std::vector<double>& a, const std::vector<double>& b);

}  // namespace kinetra::solids::fem
