#include "engine/solids/fem/solver.hpp"

#include <cmath>
#include <limits>

#include "engine/common/sort.hpp"
#include "engine/solids/fem/assembly.hpp"
#include "engine/solids/selection.hpp"

namespace kinetra::solids::fem {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

std::optional<PyFemSolveResult> PyFemSolver::solve(const PyFemMesh& mesh, size_t max_iterations,
                                                   double tolerance) {
  const size_t nn = mesh.nodes.size();
  if (nn == 0 || mesh.elements.empty()) return std::nullopt;
  validate_indices(mesh);
  const size_t n = 2 * nn;

  CsrMatrix K = assemble_stiffness(mesh);
  std::vector<double> f(n, 0.0);
  for (const PyFemNodalForce& load : mesh.loads) {
    if (load.node >= nn) continue;
    f[2 * load.node] += load.fx;
    f[2 * load.node + 1] += load.fy;
  }
  for (const PyFemDirichletBC& bc : mesh.constraints) {
    if (bc.node >= nn) continue;
    const size_t g = 2 * bc.node + bc.dof;
    K.vals[K.find(g, g)] += 1e30;
    f[g] += bc.value * 1e30;
  }

  PyFemSolveResult res;
  std::vector<double> x(n, 0.0), r = f, p = f, kp(n, 0.0);
  double rr = dot(r, r);
  double residual = std::sqrt(rr);
  size_t iterations = 0;
  bool converged = false;
  if (tolerance > residual) {
    converged = true;
  } else if (max_iterations != 0) {
    for (;;) {
      const double pkp = K.multiply_dot(p, kp);
      ++iterations;
      if (std::fabs(pkp) < 1e-30) break;  // residual keeps the previous value
      const double alpha = rr / pkp;
      // One pass for x, r and r . r: each element sees the same operations, and the dot product
      // the same order, as three separate loops.
      double rr_new = 0.0;
      for (size_t i = 0; i < n; ++i) {
        x[i] = x[i] + alpha * p[i];
        const double ri = r[i] - alpha * kp[i];
        r[i] = ri;
        rr_new += ri * ri;
      }
      residual = std::sqrt(rr_new);
      if (tolerance > residual) {
        converged = true;
        break;
      }
      const double beta = rr_new / rr;
      for (size_t i = 0; i < n; ++i) p[i] = r[i] + beta * p[i];
      rr = rr_new;
      if (iterations == max_iterations) break;
    }
  }

  res.von_mises_stress.reserve(mesh.elements.size());
  for (const PyFemElement& el : mesh.elements) {
    const ElementGeometry g = element_geometry(mesh, el);
    if (g.degenerate()) {
      res.von_mises_stress.push_back(0.0);
      continue;
    }
    const PyFemMaterial& m = element_material(mesh, el);
    const double ux0 = x[2 * el.n0], uy0 = x[2 * el.n0 + 1];
    const double ux1 = x[2 * el.n1], uy1 = x[2 * el.n1 + 1];
    const double ux2 = x[2 * el.n2], uy2 = x[2 * el.n2 + 1];
    const double two_a = 2.0 * g.area;
    const double ex = (g.b[0] * ux0 + g.b[1] * ux1 + g.b[2] * ux2) / two_a;
    const double ey = (g.c[0] * uy0 + g.c[1] * uy1 + g.c[2] * uy2) / two_a;
    const double gxy =
        (g.c[0] * ux0 + g.b[0] * uy0 + g.c[1] * ux1 + g.b[1] * uy1 + g.c[2] * ux2 + g.b[2] * uy2) /
        two_a;
    const double E = m.young_modulus, nu = m.poisson_ratio;
    const double c = E / (1.0 - nu * nu);
    const double sx = c * (ex + nu * ey);
    const double sy = c * (nu * ex + ey);
    const double txy = c * (1.0 - nu) / 2.0 * gxy;
    res.von_mises_stress.push_back(std::sqrt(sx * sx - sx * sy + sy * sy + 3.0 * (txy * txy)));
  }
  res.displacements = std::move(x);
  res.solver_iterations = iterations;
  res.residual_norm = residual;
  res.converged = converged;
  return res;
}

double PyFemSolveResult::max_von_mises() const {
  double m = -std::numeric_limits<double>::infinity();
  for (double s : von_mises_stress) m = std::fmax(m, s);
  return m;
}

double PyFemSolveResult::mean_von_mises() const {
  if (von_mises_stress.empty()) return 0.0;
  double s = 0.0;
  for (double v : von_mises_stress) s += v;
  return s / static_cast<double>(von_mises_stress.size());
}

std::vector<double> PyFemSolveResult::sorted_von_mises() const {
  std::vector<double> v = von_mises_stress;
  stable_merge_sort(v,
                    [](double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); });
  return v;
}

double PyFemSolveResult::von_mises_quantile(double q) const {
  const size_t n = von_mises_stress.size();
  if (n == 0) return 0.0;
  size_t idx = 0;
  if (!std::isnan(q)) {
    const double c = q < 0.0 ? 0.0 : (q > 1.0 ? 1.0 : q);
    idx = static_cast<size_t>(std::round(static_cast<double>(n - 1) * c));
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
    if (g > m) m = g;
  }
  return m;
}

}  // namespace kinetra::solids::fem
