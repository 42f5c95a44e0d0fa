// The plate solve through the paired 2x2 blocks (with each update of p folded into the next
// product) against the plain row sums and separate loops: every result bit the same, over
// plates, irregular meshes, isolated pinned nodes, degenerate elements and non-finite loads.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "check.hpp"
#include "engine/solids/fem/assembly.hpp"
#include "engine/solids/fem/solver.hpp"
#include "engine/solids/fem/sparse.hpp"

using namespace kinetra::solids::fem;

static bool same(const PyFemSolveResult& a, const PyFemSolveResult& b) {
  return same_bits(a.displacements, b.displacements) &&
         same_bits(a.von_mises_stress, b.von_mises_stress) &&
         a.solver_iterations == b.solver_iterations &&
         same_bits(a.residual_norm, b.residual_norm) && a.converged == b.converged;
}

static PyFemMesh plate(size_t nx, size_t ny) {
  PyFemMesh m;
  m.build_rectangle({0.0, 0.0, 10.0, 1.0}, {nx, ny}, 0, 0.1);
  m.pin_left_boundary(1e-9);
  for (size_t n : m.right_boundary_nodes(1e-9)) m.apply_nodal_force(n, 0.0, -1e5);
  return m;
}

// Random points, elements between random triples (some degenerate), one isolated node pinned in
// one direction only (its two rows hold different columns), and loads that may be non-finite.
static PyFemMesh irregular(std::mt19937_64& rng, size_t nodes, double bad_load) {
  std::uniform_real_distribution<double> u(0.0, 5.0);
  PyFemMesh m;
  m.add_material(PyFemMaterial::steel());
  for (size_t i = 0; i < nodes; ++i) m.add_node(u(rng), u(rng));
  std::uniform_int_distribution<size_t> pick(0, nodes - 2);  // the last node stays isolated
  for (size_t e = 0; e < 2 * nodes; ++e) m.add_element(pick(rng), pick(rng), pick(rng));
  m.add_dirichlet_bc({0, 0, 0.0});
  m.add_dirichlet_bc({0, 1, 0.0});
  m.add_dirichlet_bc({nodes - 1, 1, 0.25});
  m.apply_nodal_force(nodes / 2, 1e4, -2e4);
  m.apply_nodal_force(nodes - 1, bad_load, 0.0);
  return m;
}

int main() {
  for (size_t iters : {0u, 1u, 7u, 300u})
    for (const auto& g : {std::array<size_t, 2>{4, 1}, {13, 3}, {40, 4}}) {
      const PyFemMesh m = plate(g[0], g[1]);
      CHECK_MSG(same(*PyFemSolver::solve(m, iters, 1e-10),
                     *PyFemSolver::solve_reference(m, iters, 1e-10)),
                "plate %zux%zu, %zu iterations", g[0], g[1], iters);
    }
  // A loose tolerance ends the solve early.
  {
    const PyFemMesh m = plate(40, 4);
    CHECK(same(*PyFemSolver::solve(m, 1000, 1e3), *PyFemSolver::solve_reference(m, 1000, 1e3)));
  }
  std::mt19937_64 rng(5);
  for (double bad : {1.0, double(INFINITY), -double(INFINITY), double(NAN)})
    for (size_t nodes : {3u, 9u, 31u, 64u}) {
      const PyFemMesh m = irregular(rng, nodes, bad);
      CHECK_MSG(
          same(*PyFemSolver::solve(m, 50, 1e-10), *PyFemSolver::solve_reference(m, 50, 1e-10)),
          "irregular mesh of %zu nodes, load %g", nodes, bad);
    }
  // The product alone, on vectors with infinities and NaNs in every position class.
  {
    const PyFemMesh m = irregular(rng, 21, 1.0);
    const CsrMatrix K = assemble_stiffness(m);
    const PairedBlocks B = PairedBlocks::from(K);
    for (size_t at = 0; at < K.n; ++at)
      for (double v : {double(INFINITY), double(NAN), 1e308}) {
        std::vector<double> x(K.n, 0.5), a, b;
        x[at] = v;
        const double da = B.multiply_dot(K, x, a), db = K.multiply_dot(x, b);
        CHECK_MSG(same_bits(a, b) && same_bits(da, db), "product with %g at %zu", v, at);
      }
  }
  return check_result();
}
