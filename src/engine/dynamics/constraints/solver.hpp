// Projected Gauss-Seidel over independent bounded rows, and the small row helpers around it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dynamics/constraints/types.hpp"

namespace kinetra::dynamics::constraints {

/// Borrowed views of the five parallel row lists.
struct Rows {
  double* lambda;
  size_t n;  // rows visited: the length of `lambda`
  const double* rhs;
  size_t n_rhs;
  const double* diag;
  size_t n_diag;
  const double* lo;
  size_t n_lo;
  const double* hi;
  size_t n_hi;
};

/// Rows whose diagonal entry is this small are skipped (a NaN diagonal is not).
constexpr double kDiagEpsilon = 1e-15;

/// Throws ValueError naming the first row that a sweep could not process: one missing from
/// `diag`, or a processed row missing from `rhs`, `lo` or `hi`, or with bounds NaN or crossed.
void check_rows(const Rows& r);

/// One sweep in row order over checked rows, written as the plain definition; returns the norm of
/// the change. `solve` runs a side-by-side form of it that gives the same impulses.
double sweep_reference(const Rows& r);

/// Checks, then sweeps once; `lambda` is changed only when the check passes.
double solve_pgs_iteration(std::vector<double>& lambda, const std::vector<double>& rhs,
                           const std::vector<double>& diag, const std::vector<double>& lo,
                           const std::vector<double>& hi);

/// Solver settings; only `velocity_iterations` and `tolerance` affect `solve`.
struct PyConstraintSolver {
  SolverType solver_type = SolverType::Pgs;
  uint32_t velocity_iterations = 10;
  uint32_t position_iterations = 5;
  bool warm_start = true;
  double sor_factor = 1.0;
  double tolerance = 1e-4;
  double slop = 0.005;

  static PyConstraintSolver default_pgs() { return {}; }
  static PyConstraintSolver default_tgs() {
    return {SolverType::Tgs, 4, 2, true, 1.3, 1e-4, 0.005};
  }

  /// Sweeps from zero impulses until the residual falls below `tolerance` or the iteration
  /// budget is spent.
  std::vector<double> solve(const std::vector<double>& rhs, const std::vector<double>& diag,
                            const std::vector<double>& lo, const std::vector<double>& hi) const;
};

/// [n, r_a x n, -n, -(r_b x n)].
std::array<double, 12> compute_jacobian(const Vec3& r_a, const Vec3& r_b, const Vec3& n);

/// 1 / (J M^-1 J^T) for diagonal mass matrices; 0 for a vanishing denominator.
double compute_effective_mass(double inv_mass_a, double inv_mass_b, const Vec3& inv_inertia_a,
                              const Vec3& inv_inertia_b, const std::array<double, 12>& j);

/// Projects a tangential impulse onto the friction disc of radius max(lambda_n, 0) * mu.
std::array<double, 2> clamp_impulse(double lambda_n, const std::array<double, 2>& lambda_t,
                                    double mu);

}  // namespace kinetra::dynamics::constraints
