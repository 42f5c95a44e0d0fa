// Engine-side timing for bench/fem.py: the stiffness product of the cantilever plates, by the
// plain row sums and by the regrouped form the solver uses (2x2 blocks and eight-row quads). Prints one line per size:
// "fem <dofs> <nonzeros> <paired seconds> <plain seconds> <1 when both agree exactly>",
// each the best of several runs of 100 products.
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/solids/fem/assembly.hpp"
#include "engine/solids/fem/sparse.hpp"
#include "timing.hpp"

using namespace kinetra::solids::fem;

int main() {
  const size_t grids[][2] = {{200, 20}, {400, 40}, {700, 70}};
  for (const auto& g : grids) {
    PyFemMesh m;
    m.build_rectangle({0.0, 0.0, 10.0, 1.0}, {g[0], g[1]}, 0, 0.1);
    m.pin_left_boundary(1e-9);
    CsrMatrix K = assemble_stiffness(m);
    for (const PyFemDirichletBC& bc : m.constraints) {
      const size_t d = 2 * bc.node + bc.dof;
      K.vals[K.find(d, d)] += 1e30;
    }
    const PairedBlocks B = PairedBlocks::from(K);
    std::vector<double> x(K.n), a(K.n), b(K.n);
    for (size_t i = 0; i < K.n; ++i) x[i] = 1e-3 * static_cast<double>((i * 7919) % 1000) - 0.5;
    double da = 0, db = 0;
    const int reps = 100;
    const double paired = best_of(5, [&] {
      for (int r = 0; r < reps; ++r) da = B.multiply_dot(K, x, a);
    });
    const double plain = best_of(5, [&] {
      for (int r = 0; r < reps; ++r) db = K.multiply_dot(x, b);
    });
    const bool same = std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0 &&
                      std::memcmp(&da, &db, sizeof da) == 0;
    std::printf("fem %zu %zu %.6f %.6f %d\n", K.n, K.vals.size(), paired / reps, plain / reps,
                same ? 1 : 0);
  }
  return 0;
}
