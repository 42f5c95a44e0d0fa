/*
 * Turns a mesh into displacements and element stresses. solve_with validates the indices,
 * assembles the stiffness and load vector, adds the constraint penalties, runs conjugate_gradient
 * and then recovers stresses from the displacements it returns. The kFast flag picks the
 * arithmetic path: solve uses the fused kernels, solve_reference the plain loops, and everything
 * around them is shared. The result's query methods read only the stored vectors, so they need no
 * mesh.
 */
#include "engine/solids/fem/solver.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/common/cancel.hpp"
#include "engine/common/simd.hpp"
#include "engine/common/sort.hpp"
#include "engine/solids/fem/assembly.hpp"
#include "engine/solids/fem/sparse.hpp"
#include "engine/solids/selection.hpp"

namespace kinetra::solids::fem {

// a sets the length, so b must be at least as long.
double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Wide vectors pass only inside the always-inline pass, never across a call: the notes about
// their ABI do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef double V8 __attribute__((vector_size(64)));

// One pass for x, r and r . r: each element sees the same operations, and the dot product the
// same order, as separate loops. Eight elements are updated at a time; the chain of adds that
// sums r . r is the pass's floor, and the updates run beside it.
[[gnu::always_inline]] inline double step_body(double alpha, const double* p, const double* kp,
                                               double* x, double* r, size_t n) {
  double rr = 0.0;
  size_t i = 0;
  const V8 a{alpha, alpha, alpha, alpha, alpha, alpha, alpha, alpha};
  for (; i + 8 <= n; i += 8) {
    V8 xv, pv, rv, kv;
    // memcpy loads and stores carry no alignment requirement, which a vector's buffer might not
    // meet for a 64-byte type.
    std::memcpy(&xv, x + i, sizeof xv);
    std::memcpy(&pv, p + i, sizeof pv);
    std::memcpy(&rv, r + i, sizeof rv);
    std::memcpy(&kv, kp + i, sizeof kv);
    xv = xv + a * pv;
    rv = rv - a * kv;
    std::memcpy(x + i, &xv, sizeof xv);
    std::memcpy(r + i, &rv, sizeof rv);
    const V8 sq = rv * rv;
    // Lanes are added one by one in index order because floating-point addition is not
    // associative; summing them pairwise could change the last bits and part from the plain loop.
    for (int l = 0; l < 8; ++l) rr += sq[l];
  }
  // Handles the remainder: for n = 10 the block loop covers 0 to 7 and this one 8 and 9.
  for (; i < n; ++i) {
    x[i] = x[i] + alpha * p[i];
    const double ri = r[i] - alpha * kp[i];
    r[i] = ri;
    rr += ri * ri;
  }
  return rr;
}

KINETRA_SIMD_DISPATCH(double, step_x_r, step_body,
                      (double alpha, const double* p, const double* kp, double* x, double* r,
                       size_t n),
                      (alpha, p, kp, x, r, n))

struct CgState {
  std::vector<double> x;
  // Counts matrix products, including one whose step is then abandoned.
  size_t iterations = 0;
  double residual = 0.0;
  bool converged = false;
};

// Unpreconditioned conjugate gradient from zero. The fast form takes the product through the
// paired blocks and folds each update of p into the next product; every value it forms is the
// one the plain form (kFast false) forms, in the same order.
template <bool kFast>
CgState conjugate_gradient(const CsrMatrix& K, const std::vector<double>& f, size_t max_iterations,
                           double tolerance) {
  const size_t n = K.n;
  PairedBlocks blocks;
  if (kFast) blocks = PairedBlocks::from(K);
  CgState st;
  std::vector<double>& x = st.x;
  x.assign(n, 0.0);
  // With x = 0 the residual f - Kx is f itself, and the first search direction equals it.
  std::vector<double> r = f, p = f, kp(n, 0.0);
  double rr = dot(r, r), beta = 0.0;
  st.residual = std::sqrt(rr);
  // The tolerance is absolute, not relative to f. An all-zero f with a positive tolerance
  // converges here after no iterations.
  if (tolerance > st.residual) {
    st.converged = true;
    return st;
  }
  // The loop tests its limit only after counting a pass, so a limit of 0 would never match there.
  if (max_iterations == 0) return st;
  CancelPoller poll(K.vals.size() + n);
  for (;;) {
    poll();
    double pkp;
    // The first product takes p as it stands; later fast passes first apply the update of p still
    // owed from the previous pass, using its beta and r.
    if (!kFast)
      pkp = K.multiply_dot(p, kp);
    else if (st.iterations == 0)
      pkp = blocks.multiply_dot(K, p, kp);
    else
      pkp = blocks.update_multiply_dot(K, beta, r, p, kp);
    ++st.iterations;
    // Dividing by a vanishing p . Kp would blow up the step. x and r stay as they were, and
    // converged stays false.
    if (std::fabs(pkp) < 1e-30) break;  // residual keeps the previous value
    // Exact step length along p. For a single unknown with K = 4 and f = 8: rr = 64, pkp = 256,
    // alpha = 0.25, so x = 2 and the residual becomes 0.
    const double alpha = rr / pkp;
    double rr_new;
    if (kFast) {
      rr_new = step_x_r(alpha, p.data(), kp.data(), x.data(), r.data(), n);
    } else {
      rr_new = 0.0;
      for (size_t i = 0; i < n; ++i) x[i] = x[i] + alpha * p[i];
      for (size_t i = 0; i < n; ++i) r[i] = r[i] - alpha * kp[i];
      for (size_t i = 0; i < n; ++i) rr_new += r[i] * r[i];
    }
    st.residual = std::sqrt(rr_new);
    if (tolerance > st.residual) {
      st.converged = true;
      break;
    }
    // beta needs the old rr, so it is formed before rr is overwritten. The fast form leaves p
    // stale until the next product; if the loop ends first, nothing reads p.
    beta = rr_new / rr;
    if (!kFast)
      for (size_t i = 0; i < n; ++i) p[i] = r[i] + beta * p[i];
    rr = rr_new;
    if (st.iterations == max_iterations) break;
  }
  return st;
}

template <bool kFast>
std::optional<PyFemSolveResult> solve_with(const PyFemMesh& mesh, size_t max_iterations,
                                           double tolerance) {
  const size_t nn = mesh.nodes.size();
  if (nn == 0 || mesh.elements.empty()) return std::nullopt;
  validate_indices(mesh);
  const size_t n = 2 * nn;

  CsrMatrix K = assemble_stiffness(mesh);
  std::vector<double> f(n, 0.0);
  for (const PyFemNodalForce& load : mesh.loads) {
    // Loads on nodes outside the mesh are ignored; several loads on one node add up.
    if (load.node >= nn) continue;
    f[2 * load.node] += load.fx;
    f[2 * load.node + 1] += load.fy;
  }
  for (const PyFemDirichletBC& bc : mesh.constraints) {
    if (bc.node >= nn) continue;
    const size_t g = 2 * bc.node + bc.dof;
    // The diagonal entry exists because assembly stores one for every constrained degree of
    // freedom. The penalty swamps the row's other terms: a value of 0.002 puts 2e27 in f, and 2e27
    // / 1e30 gives 0.002 back. Repeated constraints add to both sides, so 0 and 0.004 on the same
    // degree settle near their mean, 0.002.
    K.vals[K.find(g, g)] += 1e30;
    f[g] += bc.value * 1e30;
  }

  CgState cg = conjugate_gradient<kFast>(K, f, max_iterations, tolerance);
  std::vector<double>& x = cg.x;
  PyFemSolveResult res;
  res.von_mises_stress.reserve(mesh.elements.size());
  for (const PyFemElement& el : mesh.elements) {
    const ElementGeometry g = element_geometry(mesh, el);
    // Avoids dividing by a near-zero area; the pushed 0.0 keeps stress indices equal to element
    // indices.
    if (g.degenerate()) {
      res.von_mises_stress.push_back(0.0);
      continue;
    }
    const PyFemMaterial& m = element_material(mesh, el);
    const double ux0 = x[2 * el.n0], uy0 = x[2 * el.n0 + 1];
    const double ux1 = x[2 * el.n1], uy1 = x[2 * el.n1 + 1];
    const double ux2 = x[2 * el.n2], uy2 = x[2 * el.n2 + 1];
    // The signed area is needed: clockwise order flips the sign of b and c too, and the signs
    // cancel in the strains.
    const double two_a = 2.0 * g.area;
    const double ex = (g.b[0] * ux0 + g.b[1] * ux1 + g.b[2] * ux2) / two_a;
    const double ey = (g.c[0] * uy0 + g.c[1] * uy1 + g.c[2] * uy2) / two_a;
    const double gxy =
        (g.c[0] * ux0 + g.b[0] * uy0 + g.c[1] * ux1 + g.b[1] * uy1 + g.c[2] * ux2 + g.b[2] * uy2) /
        two_a;
    // Applies the same matrix as plane_stress_d, written out. Uniaxial sx = 100 gives a von Mises
    // stress of 100; pure shear txy = 100 gives about 173.2.
    const double E = m.young_modulus, nu = m.poisson_ratio;
    const double c = E / (1.0 - nu * nu);
    const double sx = c * (ex + nu * ey);
    const double sy = c * (nu * ex + ey);
    const double txy = c * (1.0 - nu) / 2.0 * gxy;
    res.von_mises_stress.push_back(std::sqrt(sx * sx - sx * sy + sy * sy + 3.0 * (txy * txy)));
  }
  // x refers to cg.x and is read by the stress loop, so it can be moved out only now.
  res.displacements = std::move(x);
  res.solver_iterations = cg.iterations;
  res.residual_norm = cg.residual;
  res.converged = cg.converged;
  return res;
}

}  // namespace

std::optional<PyFemSolveResult> PyFemSolver::solve(const PyFemMesh& mesh, size_t max_iterations,
                                                   double tolerance) {
  return solve_with<true>(mesh, max_iterations, tolerance);
}

std::optional<PyFemSolveResult> PyFemSolver::solve_reference(const PyFemMesh& mesh,
                                                             size_t max_iterations,
                                                             double tolerance) {
  return solve_with<false>(mesh, max_iterations, tolerance);
}

// fmax passes over NaN, so the result is negative infinity when there are no stresses or all are
// NaN.
double PyFemSolveResult::max_von_mises() const {
  double m = -std::numeric_limits<double>::infinity();
  for (double s : von_mises_stress) m = std::fmax(m, s);
  return m;
}

// Unlike the maximum, one NaN stress makes the mean NaN.
double PyFemSolveResult::mean_von_mises() const {
  if (von_mises_stress.empty()) return 0.0;
  double s = 0.0;
  for (double v : von_mises_stress) s += v;
  return s / static_cast<double>(von_mises_stress.size());
}

std::vector<double> PyFemSolveResult::sorted_von_mises() const {
  std::vector<double> v = von_mises_stress;
  // Plain a < b is no valid ordering once NaN occurs; ranking NaN above every number, and equal to
  // other NaNs, restores one.
  stable_merge_sort(v,
                    [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
  return v;
}

// Picks the nearest rank without interpolating: with 5 stresses, q = 0.5 gives index 2. q is
// clamped to 0..1, and a NaN q selects the smallest. Each call sorts a fresh copy.
double PyFemSolveResult::von_mises_quantile(double q) const {
  const size_t n = von_mises_stress.size();
  if (n == 0) return 0.0;
  size_t idx = 0;
  if (!std::isnan(q)) {
    const double c = q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : q);
    idx = static_cast<size_t>(std::round(static_cast<double>(n - 1) * c));
    // For huge n the conversion to double can round n - 1 upward.
    if (idx >= n) idx = n - 1;
  }
  return sorted_von_mises()[idx];
}

std::optional<std::array<double, 2>> PyFemSolveResult::node_displacement(size_t i) const {
  if (i >= displacements.size() / 2) return std::nullopt;
  return std::array<double, 2>{displacements[2 * i], displacements[2 * i + 1]};
}

std::vector<std::array<double, 2>> PyFemSolveResult::displacement_pairs() const {
  return solids::displacement_pairs(displacements);
}

double PyFemSolveResult::max_displacement_magnitude() const {
  double m = 0.0;
  for (const auto& p : solids::displacement_pairs(displacements)) {
    const double g = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    // A NaN magnitude fails this comparison and is skipped; without nodes the result is 0.
    if (g > m) m = g;
  }
  return m;
}

}  // namespace kinetra::solids::fem
