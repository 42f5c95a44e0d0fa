// Engine checks of the world's material tools that Python cannot reach: the NaN folding of the
// flat-array binding's largest stress, the bar truss's fast elimination against its plain
// reference path (bit for bit, on random structures with degenerate and non-finite bars), and
// the selections over solve results, meshes and atoms on lists no solve or set would produce
// (odd lengths, NaN entries, unequal list lengths). Built by meson, run by
// tests/cpp/test_engine_checks.py; prints "ok" on success.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "check.hpp"
#include "engine/solids/fem/mesh.hpp"
#include "engine/solids/fem/solver.hpp"
#include "engine/solids/selection.hpp"
#include "engine/solids/truss/assembly.hpp"
#include "engine/solids/world_bindings/fem_binding.hpp"

using kinetra::solids::truss::PyFemAssembly;

using kinetra::solids::world_bindings::max_stress_or_zero;

static void check_truss_paths() {
  std::mt19937_64 rng(12345);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double odd[] = {nan, inf, -inf, -0.0, 0.0, 1e-300, 1e300, -5.0};
  int solved = 0, refused = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const size_t nn = 1 + rng() % 10;
    PyFemAssembly a(nn);
    const size_t bars = rng() % (2 * nn + 2);
    for (size_t b = 0; b < bars; ++b) {
      const size_t na = rng() % (nn + 1), nb = rng() % (nn + 1);  // sometimes out of range
      double ea = 1.0 + static_cast<double>(rng() % 100000);
      double len = 0.1 + static_cast<double>(rng() % 1000) / 100.0;
      if (rng() % 17 == 0) ea = odd[rng() % 8];
      if (rng() % 23 == 0) len = odd[rng() % 8];
      a.add_bar_element(na, nb, ea, len);
    }
    for (size_t f = rng() % 4; f-- > 0;) a.fix_dof(rng() % (3 * nn + 1));
    for (size_t f = rng() % 6; f-- > 0;) {
      double v = static_cast<double>(rng() % 2001) - 1000.0;
      if (rng() % 29 == 0) v = odd[rng() % 8];
      a.apply_force(rng() % (3 * nn + 1), v);
    }
    PyFemAssembly b = a;
    const bool fa = a.solve(), fb = b.solve_reference();
    CHECK(fa == fb);
    CHECK(same_bits(a.all_displacements(), b.all_displacements()));
    (fa ? solved : refused) += 1;
  }
  CHECK(solved > 1000 && refused > 100);
}

static void check_selections() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  using Pairs = std::vector<std::array<double, 2>>;
  kinetra::solids::fem::PyFemSolveResult r;
  CHECK(r.displacement_pairs().empty());
  CHECK(same_bits(r.max_displacement_magnitude(), 0.0));
  r.displacements = {1.0, 2.0, 3.0, 4.0};
  CHECK((r.displacement_pairs() == Pairs{{1.0, 2.0}, {3.0, 4.0}}));
  CHECK(r.max_displacement_magnitude() == 5.0);
  r.displacements = {1.0, 2.0, 3.0, 4.0, 9.0};  // the trailing single value is left out
  CHECK((r.displacement_pairs() == Pairs{{1.0, 2.0}, {3.0, 4.0}}));
  CHECK(r.max_displacement_magnitude() == 5.0);
  r.displacements = {9.0};
  CHECK(r.displacement_pairs().empty() && same_bits(r.max_displacement_magnitude(), 0.0));
  r.displacements = {nan, 0.0, -3.0, -4.0, nan, nan};  // a NaN length never wins
  CHECK(r.max_displacement_magnitude() == 5.0);
  r.displacements = {nan, 1.0};
  CHECK(same_bits(r.max_displacement_magnitude(), 0.0));

  // The pairing runs over the shorter of the two lists.
  const std::vector<kinetra::Vec3> pos{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  CHECK((kinetra::solids::positions_of_type(pos, {2, 5}, 2) == std::vector<double>{1, 2, 3}));
  CHECK((kinetra::solids::positions_of_type(pos, {2, 2, 2, 2}, 2) ==
         std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  CHECK(kinetra::solids::positions_of_type(pos, {0, 0, 0, 2}, 2).empty());

  kinetra::solids::fem::PyFemMesh m;
  m.nodes = {{nan, 0.0}, {1.0, 0.0}, {0.0, 0.0}, {2.0, 0.0}};
  CHECK(m.closest_node(0.0, 0.0) == 0u);  // d(0) is NaN and nothing replaces it
  CHECK((m.left_boundary_nodes(0.0) == std::vector<size_t>{2}));
  CHECK((m.right_boundary_nodes(0.0) == std::vector<size_t>{3}));
  m.pin_left_boundary(1.0);
  CHECK(m.constraints.size() == 4);
  CHECK(m.constraints[0].node == 1 && m.constraints[0].dof == 0 && m.constraints[1].dof == 1);
  CHECK(m.constraints[2].node == 2 && m.constraints[2].dof == 0 && m.constraints[3].dof == 1);
  m.nodes = {{nan, 0.0}, {nan, 1.0}};
  CHECK(m.left_boundary_nodes(1e300).empty() && m.right_boundary_nodes(1e300).empty());
}

int main() {
  check_truss_paths();
  check_selections();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  CHECK(same_bits(max_stress_or_zero({}), 0.0));
  CHECK(same_bits(max_stress_or_zero({nan}), 0.0));
  CHECK(same_bits(max_stress_or_zero({nan, nan}), 0.0));
  CHECK(max_stress_or_zero({nan, 3.0, nan, 2.0}) == 3.0);
  CHECK(max_stress_or_zero({1.0, nan, 5.0}) == 5.0);
  CHECK(same_bits(max_stress_or_zero({-4.0, -1.0}), 0.0));
  CHECK(same_bits(max_stress_or_zero({-0.0}), 0.0));
  CHECK(max_stress_or_zero({2.0, inf, nan}) == inf);
  CHECK(same_bits(max_stress_or_zero({-inf}), 0.0));
  return check_result();
}
