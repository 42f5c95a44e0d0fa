#include "engine/dynamics/constraints/solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/common/cancel.hpp"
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

// The fast sweep computes the rows side by side (each row reads only itself) and writes each
// row's squared change to `sq`; it returns their sum in a different order, which only serves to
// decide the stopping test (see `residual_below`).
constexpr size_t kLanes = 2;
typedef double Lanes __attribute__((vector_size(kLanes * sizeof(double))));

inline Lanes load_lanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store_lanes(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

double sweep_fast(const Rows& r, double* sq) {
  double* lam = r.lambda;
  const Lanes eps = Lanes{} + kDiagEpsilon;
  const Lanes zero = Lanes{};
  Lanes acc0 = zero, acc1 = zero;
  size_t i = 0;
  auto row = [&](size_t i) {
    const Lanes d = load_lanes(r.diag + i);
    const Lanes old = load_lanes(lam + i);
    const Lanes lo = load_lanes(r.lo + i);
    const Lanes hi = load_lanes(r.hi + i);
    const Lanes candidate = (load_lanes(r.rhs + i) - d * old) / d + old;
    const Lanes m = candidate < lo ? lo : candidate;  // a NaN candidate stays NaN
    const Lanes clamped = m > hi ? hi : m;
    const auto skip = (d < eps) & (d > -eps);  // |d| < eps; false for NaN
    const Lanes next = skip ? old : clamped;
    store_lanes(lam + i, next);
    const Lanes delta = next - old;
    const Lanes q = skip ? zero : delta * delta;
    store_lanes(sq + i, q);
    return q;
  };
  for (; i + 2 * kLanes <= r.n; i += 2 * kLanes) {
    acc0 += row(i);
    acc1 += row(i + kLanes);
  }
  for (; i + kLanes <= r.n; i += kLanes) acc0 += row(i);
  double s = 0.0;
  for (; i < r.n; ++i) {
    const double d = r.diag[i];
    const double old = lam[i];
    sq[i] = 0.0;
    if (skipped(d)) continue;
    const double next = clamp_row((r.rhs[i] - d * old) / d + old, r.lo[i], r.hi[i]);
    lam[i] = next;
    sq[i] = (next - old) * (next - old);
    s += sq[i];
  }
  const Lanes acc = acc0 + acc1;
  return (acc[0] + acc[1]) + s;
}

// The residual in row order, as the plain sweep forms it (a skipped row adds +0, which leaves the
// non-negative sum unchanged).
double ordered_sum(const double* sq, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += sq[i];
  return s;
}

// Whether sqrt(ordered sum) < tolerance. `unordered` is the same non-negative terms summed in
// another order; the two sums differ by at most 2(n-1)u relative, so outside a margin the answer
// follows from `unordered`, and inside it (or near the ends of the range) the ordered sum is
// formed.
bool residual_below(double unordered, const double* sq, size_t n, double tolerance) {
  if (!(tolerance > 0.0)) return false;     // a residual is never below 0 (or NaN)
  if (std::isnan(unordered)) return false;  // a NaN term makes every order NaN
  if (unordered == 0.0) return true;        // every term is +0, in any order
  const double margin = 4.0 * static_cast<double>(n + 1) * 0x1p-53;
  if (unordered > 1e-290 && unordered < 1e300 && margin < 0x1p-20) {
    if (std::sqrt(unordered * (1.0 + 2.0 * margin)) < tolerance) return true;
    if (std::sqrt(unordered * (1.0 - 2.0 * margin)) >= tolerance) return false;
  }
  return std::sqrt(ordered_sum(sq, n)) < tolerance;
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
  if (r.n_rhs < r.n || r.n_lo < r.n || r.n_hi < r.n) {
    // Short lists (allowed for skipped rows) take the plain sweep.
    CancelPoller poll(r.n);
    for (uint32_t k = 1;; ++k) {
      poll();
      if (sweep_reference(r) < tolerance || k >= velocity_iterations) break;
    }
    return lambda;
  }
  std::vector<double> sq(r.n);
  CancelPoller poll(r.n);
  for (uint32_t k = 1;; ++k) {
    poll();
    const double unordered = sweep_fast(r, sq.data());
    if (k >= velocity_iterations || residual_below(unordered, sq.data(), r.n, tolerance)) break;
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
