"""Projected Gauss-Seidel throughput: rows x iterations per second for a 10k-row solve.

Scene: 10 000 bounded rows with random right-hand sides, diagonals in [0.5, 2] (one row in
twenty skipped by a zero diagonal) and bounds in [-1, 0] x [0, 1]; tolerance 0 so that every
sweep runs. `solve` includes converting the four lists and returning the result; the sweep-only
figure divides the extra time of 200 over 1 iterations.
"""
import random

from _common import best as best_time, header
from kinetra import constraints as c

ROWS = 10_000


def scene(seed=7):
    rng = random.Random(seed)
    rhs = [rng.uniform(-3.0, 3.0) for _ in range(ROWS)]
    diag = [0.0 if i % 20 == 0 else rng.uniform(0.5, 2.0) for i in range(ROWS)]
    lo = [rng.uniform(-1.0, 0.0) for _ in range(ROWS)]
    hi = [rng.uniform(0.0, 1.0) for _ in range(ROWS)]
    return rhs, diag, lo, hi


def main():
    rhs, diag, lo, hi = scene()
    rows = []
    times = {}
    for iters in (1, 10, 50, 200):
        s = c.PyConstraintSolver.default_pgs()
        s.velocity_iterations = iters
        s.tolerance = 0.0
        t = best_time(lambda: s.solve(rhs, diag, lo, hi), 7)
        times[iters] = t
        rows.append((f"solve, {iters} iterations", iters, t, ROWS * iters / t))
    sweep = (times[200] - times[1]) / 199
    rows.append(("solve, sweep only (200 vs 1)", 1, sweep, ROWS / sweep))

    lam = [0.0] * ROWS
    t = best_time(lambda: c.py_solve_pgs_iteration(lam, rhs, diag, lo, hi), 7)
    rows.append(("py_solve_pgs_iteration, 1 sweep", 1, t, ROWS / t))

    header("machine")
    print(f"{'case':<34} {'iters':>6} {'seconds':>11} {'rows x iters / s':>18}")
    for name, iters, secs, rate in rows:
        print(f"{name:<34} {iters:>6} {secs:>11.6f} {rate:>18.3e}")


if __name__ == "__main__":
    main()
