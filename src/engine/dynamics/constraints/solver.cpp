#include "engine/dynamics/constraints/solver.hpp"

#include <algorithm>
#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::dynamics::constraints {
namespace {

bool skipped(double d) { return std::fabs(d) < kDiagEpsilon; }

// Clamp that keeps a NaN candidate NaN: the lower bound first, then the upper.
double clamp_row(double candidate, double lo, double hi) {
  double m = candidate < lo ? lo : candidate;
  return m > hi ? hi : m;
}

void missing(size_t row, const char* list, size_t len) {
  throw ValueError(text::format("row {}: {} has no entry for it ({} entries)", row, list, len));
}

// Rows per block of the fast sweep: the block's squared changes wait on the stack while the
// rows are computed independently, then enter the residual in row order.
constexpr size_t kBlock = 256;

double sweep_fast(const Rows& r) {
  double* __restrict lam = r.lambda;
  const double* __restrict rhs = r.rhs;
  const double* __restrict diag = r.diag;
  const double* __restrict lo = r.lo;
  const double* __restrict hi = r.hi;
  double sq[kBlock];
  double s = 0.0;
  for (size_t b = 0; b < r.n; b += kBlock) {
    const size_t e = std::min(r.n, b + kBlock);
    for (size_t i = b; i < e; ++i) {
      const double d = diag[i];
      const double old = lam[i];
      const double candidate = (rhs[i] - d * old) / d + old;
      const double m = candidate < lo[i] ? lo[i] : candidate;
      const double clamped = m > hi[i] ? hi[i] : m;
      const bool skip = std::fabs(d) < kDiagEpsilon;
      const double next = skip ? old : clamped;
      lam[i] = next;
      const double delta = next - old;
      sq[i - b] = skip ? 0.0 : delta * delta;
    }
    // Adding +0 leaves a non-negative sum unchanged, so zero changes may be passed over.
    for (size_t k = 0; k < e - b; ++k)
      if (sq[k] != 0.0) s += sq[k];
  }
  return std::sqrt(s);
}

}  // namespace

void check_rows(const Rows& r) {
  for (size_t i = 0; i < r.n; ++i) {
    if (i >= r.n_diag) missing(i, "diag", r.n_diag);
    if (skipped(r.diag[i])) continue;
    if (i >= r.n_rhs) missing(i, "rhs", r.n_rhs);
    if (i >= r.n_lo) missing(i, "lo", r.n_lo);
    if (i >= r.n_hi) missing(i, "hi", r.n_hi);
    const double lo = r.lo[i], hi = r.hi[i];
    if (std::isnan(lo) || std::isnan(hi))
      throw ValueError(text::format("row {}: bound is NaN (lo {}, hi {})", i, lo, hi));
    if (lo > hi)
      throw ValueError(text::format("row {}: lower bound {} exceeds upper bound {}", i, lo, hi));
  }
}

double sweep_reference(const Rows& r) {
  double s = 0.0;
  for (size_t i = 0; i < r.n; ++i) {
    const double d = r.diag[i];
    if (skipped(d)) continue;
    const double old = r.lambda[i];
    const double candidate = (r.rhs[i] - d * old) / d + old;
    const double next = clamp_row(candidate, r.lo[i], r.hi[i]);
    r.lambda[i] = next;
    s += (next - old) * (next - old);
  }
  return std::sqrt(s);
}

double sweep_unchecked(const Rows& r) {
  // The block form reads every row of every list; short lists (allowed for skipped rows) take
  // the plain path.
  if (r.n_rhs >= r.n && r.n_lo >= r.n && r.n_hi >= r.n) return sweep_fast(r);
  return sweep_reference(r);
}

double solve_pgs_iteration(std::vector<double>& lambda, const std::vector<double>& rhs,
                           const std::vector<double>& diag, const std::vector<double>& lo,
                           const std::vector<double>& hi) {
  Rows r{lambda.data(), lambda.size(), rhs.data(), rhs.size(), diag.data(),
         diag.size(),   lo.data(),     lo.size(),  hi.data(),  hi.size()};
  check_rows(r);
  return sweep_reference(r);
}

std::vector<double> PyConstraintSolver::solve(const std::vector<double>& rhs,
                                              const std::vector<double>& diag,
                                              const std::vector<double>& lo,
                                              const std::vector<double>& hi) const {
  std::vector<double> lambda(rhs.size(), 0.0);
  if (velocity_iterations == 0) return lambda;
  Rows r{lambda.data(), lambda.size(), rhs.data(), rhs.size(), diag.data(),
         diag.size(),   lo.data(),     lo.size(),  hi.data(),  hi.size()};
  check_rows(r);  // the lists do not change between sweeps, so once is enough
  for (uint32_t k = 1;; ++k) {
    const double residual = sweep_unchecked(r);
    if (residual < tolerance || k >= velocity_iterations) break;
  }
  return lambda;
}

std::array<double, 12> compute_jacobian(const Vec3& r_a, const Vec3& r_b, const Vec3& n) {
  auto cross = [](const Vec3& a, const Vec3& b) {
    return Vec3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  const Vec3 ca = cross(r_a, n);
  const Vec3 cb = cross(r_b, n);
  return {n[0], n[1], n[2], ca[0], ca[1], ca[2], -n[0], -n[1], -n[2], -cb[0], -cb[1], -cb[2]};
}

double compute_effective_mass(double inv_mass_a, double inv_mass_b, const Vec3& inv_inertia_a,
                              const Vec3& inv_inertia_b, const std::array<double, 12>& j) {
  const double ma = inv_mass_a, mb = inv_mass_b;
  const Vec3& ia = inv_inertia_a;
  const Vec3& ib = inv_inertia_b;
  const double a_lin = ma * (j[2] * j[2]) + (ma * (j[0] * j[0]) + ma * (j[1] * j[1]));
  const double a_ang = ia[2] * (j[5] * j[5]) + (ia[0] * (j[3] * j[3]) + ia[1] * (j[4] * j[4]));
  const double b_lin = mb * (j[8] * j[8]) + (mb * (j[6] * j[6]) + mb * (j[7] * j[7]));
  const double b_ang = ib[2] * (j[11] * j[11]) + (ib[0] * (j[9] * j[9]) + ib[1] * (j[10] * j[10]));
  const double k = ((a_ang + a_lin) + b_lin) + b_ang;
  if (std::fabs(k) < 1e-15) return 0.0;
  return 1.0 / k;
}

std::array<double, 2> clamp_impulse(double lambda_n, const std::array<double, 2>& lambda_t,
                                    double mu) {
  const double limit = (lambda_n > 0.0 ? lambda_n : 0.0) * mu;
  const double tx = lambda_t[0], ty = lambda_t[1];
  const double m = std::sqrt(ty * ty + tx * tx);
  if (limit < m && m > 1e-15) return {(tx / m) * limit, (ty / m) * limit};
  return lambda_t;
}

}  // namespace kinetra::dynamics::constraints
