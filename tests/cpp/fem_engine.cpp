// The plate solve through the paired 2x2 blocks and the eight-row quads (with each update of p
// folded into the next product) against the plain row sums and separate loops: every result bit
// the same, over plates, irregular meshes, isolated pinned nodes, degenerate elements and
// non-finite loads; the products alone on matrices with odd sizes and rows that cannot pair;
// and the assembly against entries found by searching their rows.
#include <algorithm>
#include <cmath>
#include <cstdint>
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

// A plate whose regular runs are broken: one element of another thickness (other values, same
// columns) and one made degenerate (its nodes lose neighbours), so quads stop and start mid-row.
static PyFemMesh broken_plate(size_t nx, size_t ny) {
  PyFemMesh m = plate(nx, ny);
  m.elements[m.elements.size() / 3].thickness = 0.25;
  PyFemElement& e = m.elements[m.elements.size() / 2 + 1];
  e.n2 = e.n0;
  return m;
}

static CsrMatrix stiffness(const PyFemMesh& m) {
  CsrMatrix K = assemble_stiffness(m);
  for (const PyFemDirichletBC& bc : m.constraints) {
    const size_t d = 2 * bc.node + bc.dof;
    K.vals[K.find(d, d)] += 1e30;
  }
  return K;
}

// The leading (n - 1) x (n - 1) part: an odd size, the last row pair cut in half.
static CsrMatrix without_last(const CsrMatrix& K) {
  CsrMatrix C;
  C.n = K.n - 1;
  C.row_start.push_back(0);
  for (size_t r = 0; r < C.n; ++r) {
    for (size_t k = K.row_start[r]; k < K.row_start[r + 1]; ++k)
      if (K.cols[k] < C.n) {
        C.cols.push_back(K.cols[k]);
        C.vals.push_back(K.vals[k]);
      }
    C.row_start.push_back(C.cols.size());
  }
  return C;
}

static size_t wide_quads(const PairedBlocks& B) {
  return static_cast<size_t>(
      std::count_if(B.quad_stencil.begin(), B.quad_stencil.end(),
                    [](uint32_t s) { return s != PairedBlocks::kNoStencil; }));
}

// The product alone and with the update of p folded in, against the plain row sums after a
// separate update, on finite vectors and with a non-finite value in x or r at chosen places.
static void check_products(const CsrMatrix& K, std::mt19937_64& rng, const char* what) {
  const PairedBlocks B = PairedBlocks::from(K);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x(K.n), r(K.n);
  for (double& v : x) v = u(rng);
  for (double& v : r) v = u(rng);
  std::vector<size_t> places = {SIZE_MAX, 0, K.n - 1, K.n / 2, (K.n / 2 + 7) % K.n};
  for (int i = 0; i < 4; ++i)
    places.push_back(std::uniform_int_distribution<size_t>(0, K.n - 1)(rng));
  const double beta = 0.75;
  for (size_t at : places)
    for (double bad : {double(INFINITY), -double(INFINITY), double(NAN)})
      for (int in_r = 0; in_r < 2; ++in_r) {
        std::vector<double> xb = x, rb = r;
        if (at != SIZE_MAX) (in_r ? rb : xb)[at] = bad;
        std::vector<double> a, b;
        if (!in_r) {
          const double da = B.multiply_dot(K, xb, a), db = K.multiply_dot(xb, b);
          CHECK_MSG(same_bits(a, b) && same_bits(da, db), "%s: product, %g at %zu", what, bad, at);
        }
        std::vector<double> p = xb, q = xb;
        for (size_t i = 0; i < K.n; ++i) q[i] = rb[i] + beta * q[i];
        const double da = B.update_multiply_dot(K, beta, rb, p, a), db = K.multiply_dot(q, b);
        CHECK_MSG(same_bits(p, q) && same_bits(a, b) && same_bits(da, db),
                  "%s: update and product, %g at %zu of %s", what, bad, at, in_r ? "r" : "x");
        if (at == SIZE_MAX) break;
      }
}

// Every element entry found by searching its row and summed in element order; every stored
// entry is one an element or a constraint asks for.
static bool assembled_as_by_search(const PyFemMesh& m) {
  const CsrMatrix K = assemble_stiffness(m);
  std::vector<double> vals(K.vals.size(), 0.0);
  std::vector<char> asked(K.vals.size(), 0);
  for (const PyFemElement& el : m.elements) {
    const ElementGeometry g = element_geometry(m, el);
    if (g.degenerate()) continue;
    const std::array<double, 36> ke = element_stiffness(g, element_material(m, el), el.thickness);
    const size_t d[6] = {2 * el.n0,     2 * el.n0 + 1, 2 * el.n1,
                         2 * el.n1 + 1, 2 * el.n2,     2 * el.n2 + 1};
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) {
        const size_t at = K.find(d[i], d[j]);
        if (at == SIZE_MAX) return false;
        vals[at] += ke[6 * i + j];
        asked[at] = 1;
      }
  }
  for (const PyFemDirichletBC& bc : m.constraints) {
    const size_t at = K.find(2 * bc.node + bc.dof, 2 * bc.node + bc.dof);
    if (at == SIZE_MAX) return false;
    asked[at] = 1;
  }
  for (size_t r = 0; r < K.n; ++r)
    for (size_t k = K.row_start[r] + 1; k < K.row_start[r + 1]; ++k)
      if (K.cols[k - 1] >= K.cols[k]) return false;
  return same_bits(vals, K.vals) &&
         std::all_of(asked.begin(), asked.end(), [](char c) { return c != 0; });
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
  // Plates of row lengths at every remainder of four nodes, whole and broken: quads start and
  // stop at the mesh edges and around the break, and a few pairs are left after the last quad.
  for (const auto& g :
       {std::array<size_t, 2>{11, 2}, {12, 3}, {13, 3}, {22, 4}, {41, 5}, {62, 6}}) {
    char what[64];
    for (int broken = 0; broken < 2; ++broken) {
      const PyFemMesh m = broken ? broken_plate(g[0], g[1]) : plate(g[0], g[1]);
      const CsrMatrix K = stiffness(m);
      const PairedBlocks B = PairedBlocks::from(K);
      std::snprintf(what, sizeof what, "%splate %zux%zu", broken ? "broken " : "", g[0], g[1]);
      CHECK_MSG(wide_quads(B) > 0 && wide_quads(B) < B.quad_stencil.size(), "%s: %zu of %zu quads",
                what, wide_quads(B), B.quad_stencil.size());
      check_products(K, rng, what);
      std::snprintf(what, sizeof what, "%splate %zux%zu less a row", broken ? "broken " : "", g[0],
                    g[1]);
      check_products(without_last(K), rng, what);
      CHECK_MSG(assembled_as_by_search(m), "%s: assembly", what);
      CHECK_MSG(
          same(*PyFemSolver::solve(m, 120, 1e-10), *PyFemSolver::solve_reference(m, 120, 1e-10)),
          "%s: solve", what);
    }
  }
  for (size_t nodes : {5u, 31u, 64u}) {
    const PyFemMesh m = irregular(rng, nodes, 1.0);
    CHECK_MSG(assembled_as_by_search(m), "irregular mesh of %zu nodes: assembly", nodes);
    check_products(stiffness(m), rng, "irregular mesh");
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
