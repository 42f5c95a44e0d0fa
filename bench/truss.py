"""Bar truss solve: the fast elimination beside the plain reference path.

Fixed scenes: bar chains of 50 to 400 nodes (150 to 1200 degrees of freedom), EA growing along
the chain, one cross-brace every ten nodes, the first node's x fixed and the last loaded; timed
once each by the driver bench/cpp/truss.cpp that meson builds as build/benchdriver_truss
(KINETRA_BUILD_DIR names another build directory). A Python solve of the largest chain through
PyFemAssembly is timed too. Prints one table; compare ratios within one run."""
import sys
import time

from _common import driver_lines, header
from kinetra import world


def main():
    out = driver_lines("truss")
    header("bar truss")
    print(f"{'nodes':>6} {'dofs':>6} {'fast s':>10} {'plain s':>10} {'ratio':>7} {'same':>5}")
    if out is None:
        print("(benchdriver_truss not built)")
    else:
        for line in out:
            f = line.split()
            if len(f) != 5 or f[0] != "truss":
                continue
            n, fast, plain, same = int(f[1]), float(f[2]), float(f[3]), f[4] == "1"
            print(f"{n:>6} {3 * n:>6} {fast:>10.5f} {plain:>10.5f} {plain / fast:>7.1f} {str(same):>5}")
    n = 400
    a = world.PyFemAssembly(n)
    for i in range(n - 1):
        a.add_bar_element(i, i + 1, 1e7 * (1.0 + 0.01 * i), 0.5)
    for i in range(0, n - 10, 10):
        a.add_bar_element(i, i + 10, 3e6, 5.0)
    a.fix_dof(0)
    a.apply_force(3 * (n - 1), 1e4)
    t0 = time.perf_counter()
    a.solve()
    print(f"python PyFemAssembly.solve, {n} nodes: {time.perf_counter() - t0:.5f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
