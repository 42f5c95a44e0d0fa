// Engine check of the pair pass: the potential energy that a step leaves to be formed on demand
// (in copies and assignments of a simulation made before it was formed, and for positions the
// list was not built for, always the bits of the all-pairs loop at those positions), and which
// positions the list serves.
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

#include "check.hpp"
#include "engine/solids/md/pair_pass.hpp"
#include "engine/solids/md/simulation.hpp"

using kinetra::solids::md::lj_all_pairs;
using kinetra::solids::md::LjParams;
using kinetra::solids::md::PairPass;
using kinetra::solids::md::PyMdConfig;
using kinetra::solids::md::PyMdSimulation;

namespace {

constexpr int kSide = 5;  // 500 atoms in a box of three cut-offs and more: the list serves

PyMdConfig liquid_config() {
  PyMdConfig c;
  c.box_size = kSide * std::cbrt(4.0 / 0.8442);
  c.target_temperature = std::nullopt;
  return c;
}

PyMdSimulation liquid(unsigned seed) {
  const PyMdConfig c = liquid_config();
  const double a = c.box_size / kSide;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> v(-2.0, 2.0);
  PyMdSimulation s(c);
  const double basis[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
  for (int i = 0; i < kSide; ++i)
    for (int j = 0; j < kSide; ++j)
      for (int k = 0; k < kSide; ++k)
        for (const auto& b : basis)
          s.add_atom({(i + b[0]) * a, (j + b[1]) * a, (k + b[2]) * a}, {v(rng), v(rng), v(rng)}, 0);
  return s;
}

double all_pairs_energy(const PyMdSimulation& s) {
  const PyMdConfig& c = s.config();
  std::vector<double> force(s.all_positions().size(), 0.0);
  return lj_all_pairs({c.box_size, c.lj_epsilon, c.lj_sigma, c.cutoff}, s.all_positions(), force);
}

// Copies made while the energy is still due: each forms it from its own (empty) list.
void copies_before_the_energy_is_formed() {
  PyMdSimulation a = liquid(1);
  for (int i = 0; i < 30; ++i) a.step(0.005);  // several list builds
  CHECK(a.last_step_used_list());
  const double want = all_pairs_energy(a);
  PyMdSimulation copy(a);
  PyMdSimulation assigned = liquid(2);
  assigned.step(0.005);
  assigned = a;
  CHECK_BITS("copy", copy.potential_energy(), want);
  CHECK_BITS("assigned", assigned.potential_energy(), want);
  CHECK_BITS("original", a.potential_energy(), want);
  // The copies go on stepping as the original does.
  for (int i = 0; i < 15; ++i) {
    a.step(0.005);
    copy.step(0.005);
  }
  CHECK(same_bits(copy.all_positions(), a.all_positions()));
  CHECK(same_bits(copy.all_velocities(), a.all_velocities()));
  CHECK_BITS("copy later", copy.potential_energy(), all_pairs_energy(a));
  CHECK_BITS("original later", a.potential_energy(), all_pairs_energy(a));
}

// The pass's energy for positions other than the last forces' ones: the list is checked and
// rebuilt as a step would.
void energy_at_other_positions() {
  PyMdSimulation s = liquid(3);
  const PyMdConfig& c = s.config();
  const LjParams p{c.box_size, c.lj_epsilon, c.lj_sigma, c.cutoff};
  PairPass pass;
  std::vector<double> force(s.all_positions().size(), 0.0);
  CHECK(!pass.forces(p, s.all_positions(), force).has_value());  // left for energy()
  for (int i = 0; i < 40; ++i) {
    s.step(0.005);
    if (i % 9 == 0)
      CHECK_BITS("later positions", pass.energy(p, s.all_positions()), all_pairs_energy(s));
  }
  std::vector<double> fewer(s.all_positions().begin(), s.all_positions().end() - 30);
  std::vector<double> scratch(fewer.size(), 0.0);
  CHECK_BITS("fewer atoms", pass.energy(p, fewer), lj_all_pairs(p, fewer, scratch));
}

// The list serves only coordinates in [0, L]: one coordinate just outside (or not a number)
// anywhere, in the eight-lane body or the tail of the scan, sends the pass to the all-pairs loop.
void list_only_inside_the_box() {
  PyMdSimulation s = liquid(4);
  const PyMdConfig& c = s.config();
  const LjParams p{c.box_size, c.lj_epsilon, c.lj_sigma, c.cutoff};
  const double box = c.box_size;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    bool inside;
  };
  const Case cases[] = {
      {0.0, true},      {-0.0, true}, {box, true},  {std::nextafter(box, 2 * box), false},
      {-1e-300, false}, {nan, false}, {-box, false}};
  const size_t n3 = s.all_positions().size();
  for (const Case& k : cases)
    for (size_t at : {size_t{0}, size_t{37}, n3 - 40, n3 - 1}) {
      std::vector<double> x = s.all_positions();
      x[at] = k.value;
      std::vector<double> force(n3, 0.0);
      PairPass pass;
      pass.forces(p, x, force);
      CHECK_MSG(pass.used_list() == k.inside, "coordinate %zu = %g: list used %d", at, k.value,
                int{pass.used_list()});
    }
}

}  // namespace

int main() {
  copies_before_the_energy_is_formed();
  energy_at_other_positions();
  list_only_inside_the_box();
  return check_result();
}
