// Engine-side timings for bench/truss.py: bar chains of n nodes fixed at the first node and
// loaded at the last, plus one cross-brace every ten nodes, solved by the fast elimination and
// by the plain reference path. Prints one line per size:
// "truss <nodes> <fast seconds> <plain seconds> <1 when both results agree exactly>".
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/solids/truss/assembly.hpp"
#include "timing.hpp"

using kinetra::solids::truss::PyFemAssembly;

int main() {
  for (size_t n : {50u, 100u, 200u, 400u}) {
    PyFemAssembly a(n);
    for (size_t i = 0; i + 1 < n; ++i) a.add_bar_element(i, i + 1, 1e7 * (1.0 + 0.01 * i), 0.5);
    for (size_t i = 0; i + 10 < n; i += 10) a.add_bar_element(i, i + 10, 3e6, 5.0);
    a.fix_dof(0);
    a.apply_force(3 * (n - 1), 1e4);
    a.assemble();
    PyFemAssembly b = a;
    double t0 = now();
    a.solve();
    const double fast = now() - t0;
    t0 = now();
    b.solve_reference();
    const double plain = now() - t0;
    const auto& x = a.all_displacements();
    const auto& y = b.all_displacements();
    const bool same = x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * 8) == 0;
    std::printf("truss %zu %.9f %.9f %d\n", n, fast, plain, same ? 1 : 0);
  }
  return 0;
}
