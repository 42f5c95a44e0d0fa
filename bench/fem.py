"""Plane-stress cantilever plates: assembly and solve times.

Fixed scenes: steel plates 10 m x 1 m, thickness 0.1 m, built with build_rectangle on grids of
nx x ny cells (ny = nx / 10), the left edge pinned and a downward load of 1e5 N spread over the
right-edge nodes; solver settings 1000 iterations at most, tolerance 1e-10 (the defaults).
Sizes from about 1k to 100k degrees of freedom. The first column times a solve with
max_iterations 0 (assembly only), the second a full solve. When python3-scipy is installed the
same matrix and load vector, rebuilt with NumPy from the element formulas, go to SciPy's sparse
conjugate gradient with the same iteration bound and absolute tolerance for a side-by-side solve
time (neither converges within 1000 iterations on these penalised systems, so both run all 1000;
the unconverged tip deflections differ slightly because the two sum in different orders). Each
time is the best of three runs; the ratio column is SciPy's time over kinetra's.

The engine driver bench/cpp/fem.cpp (build/benchdriver_fem) times the stiffness product alone,
by the regrouped form the solver uses (2x2 blocks, eight-row quads at the widest vector level)
beside the plain row sums, and checks that they agree.

Usage: bench/fem.py [number of sizes]"""
import sys
import time

from _common import driver_lines, header
from kinetra import fem

SIZES = [(40, 4), (100, 10), (200, 20), (400, 40), (700, 70)]


def plate(nx, ny):
    m = fem.PyFemMesh()
    m.build_rectangle([0.0, 0.0, 10.0, 1.0], [nx, ny], 0, 0.1)
    m.pin_left_boundary(1e-9)
    right = m.right_boundary_nodes(1e-9)
    for n in right:
        m.apply_nodal_force(n, 0.0, -1e5 / len(right))
    return m


def timed(fn, repeats=3):
    """Best wall time of `repeats` calls, and the last result."""
    best, out = float("inf"), None
    for _ in range(repeats):
        t0 = time.perf_counter()
        out = fn()
        best = min(best, time.perf_counter() - t0)
    return best, out


def scipy_system(m, nx, ny):
    """K (with penalties) and f of the same plate, assembled with NumPy from the element formulas."""
    import numpy as np
    import scipy.sparse as sp

    xs = np.arange(nx + 1) * (10.0 / nx)
    ys = np.arange(ny + 1) * (1.0 / ny)
    nodes = np.stack([np.tile(xs, ny + 1), np.repeat(ys, nx + 1)], axis=1)
    a = (np.arange(ny)[:, None] * (nx + 1) + np.arange(nx)[None, :]).ravel()
    tris = np.concatenate([np.stack([a, a + 1, a + nx + 2], 1), np.stack([a, a + nx + 2, a + nx + 1], 1)])
    e, nu, t = 2.0e11, 0.3, 0.1
    c = e / (1 - nu * nu)
    D = np.array([[c, nu * c, 0], [nu * c, c, 0], [0, 0, (1 - nu) * c * 0.5]])
    p0, p1, p2 = nodes[tris[:, 0]], nodes[tris[:, 1]], nodes[tris[:, 2]]
    area = 0.5 * ((p1[:, 0] - p0[:, 0]) * (p2[:, 1] - p0[:, 1]) - (p2[:, 0] - p0[:, 0]) * (p1[:, 1] - p0[:, 1]))
    b = np.stack([p1[:, 1] - p2[:, 1], p2[:, 1] - p0[:, 1], p0[:, 1] - p1[:, 1]], 1)
    cc = np.stack([p2[:, 0] - p1[:, 0], p0[:, 0] - p2[:, 0], p1[:, 0] - p0[:, 0]], 1)
    B = np.zeros((len(tris), 3, 6))
    B[:, 0, 0::2] = b
    B[:, 1, 1::2] = cc
    B[:, 2, 0::2] = cc
    B[:, 2, 1::2] = b
    B /= (2 * area)[:, None, None]
    ke = np.einsum("eki,kl,elj->eij", B, D, B) * (t * np.abs(area))[:, None, None]
    g = np.stack([2 * tris[:, 0], 2 * tris[:, 0] + 1, 2 * tris[:, 1], 2 * tris[:, 1] + 1,
                  2 * tris[:, 2], 2 * tris[:, 2] + 1], 1)
    rows = np.repeat(g, 6, axis=1).ravel()
    cols = np.tile(g, (1, 6)).ravel()
    n = 2 * len(nodes)
    fixed = np.array([2 * node + dof for node in m.left_boundary_nodes(1e-9) for dof in (0, 1)])
    rows = np.concatenate([rows, fixed])
    cols = np.concatenate([cols, fixed])
    vals = np.concatenate([ke.ravel(), np.full(len(fixed), 1e30)])
    f = np.zeros(n)
    right = m.right_boundary_nodes(1e-9)
    for node in right:
        f[2 * node + 1] += -1e5 / len(right)
    return sp.csr_matrix((vals, (rows, cols)), shape=(n, n)), f


def main():
    try:
        import scipy.sparse.linalg as spla
        have_scipy = True
    except ImportError:
        have_scipy = False
    header("cantilever plates, steel, defaults (1000 iterations, tol 1e-10)")
    head = f"{'grid':>9}{'dofs':>9}{'assembly s':>12}{'solve s':>10}{'iters':>7}{'us/iter':>9}{'tip uy':>13}"
    if have_scipy:
        head += f"{'scipy cg s':>12}{'scipy tip uy':>14}{'x scipy':>9}"
    print(head)
    sizes = SIZES if len(sys.argv) < 2 else SIZES[: int(sys.argv[1])]
    for nx, ny in sizes:
        m = plate(nx, ny)
        t_asm, _ = timed(lambda: fem.PyFemSolver.with_settings(0, 1e-10).solve(m))
        t_solve, r = timed(lambda: fem.PyFemSolver().solve(m))
        tip = r.node_displacement(nx)[1]
        per_iter = (t_solve - t_asm) / max(r.solver_iterations, 1) * 1e6
        line = (f"{f'{nx}x{ny}':>9}{m.num_dofs():>9}{t_asm:>12.4f}{t_solve:>10.3f}{r.solver_iterations:>7}"
                f"{per_iter:>9.1f}{tip:>13.4e}")
        if have_scipy:
            K, f = scipy_system(m, nx, ny)
            t_sp, (x, _info) = timed(lambda: spla.cg(K, f, tol=1e-30, atol=1e-10, maxiter=1000))
            line += f"{t_sp:>12.3f}{x[2 * nx + 1]:>14.4e}{t_sp / t_solve:>9.2f}"
        print(line)
    if not have_scipy:
        print("(SciPy not installed: no peer column)")
    out = driver_lines("fem")
    if out is None:
        print("(benchdriver_fem not built: no product figures)")
        return
    print(f"\nstiffness product, best of 5 x 100\n{'dofs':>9}{'nonzeros':>10}{'paired us':>11}"
          f"{'plain us':>10}{'ratio':>7}{'same':>6}")
    for line in out:
        f = line.split()
        n, nnz, paired, plain, same = int(f[1]), int(f[2]), float(f[3]), float(f[4]), f[5] == "1"
        print(f"{n:>9}{nnz:>10}{paired * 1e6:>11.1f}{plain * 1e6:>10.1f}{plain / paired:>7.2f}"
              f"{'yes' if same else 'NO':>6}")


if __name__ == "__main__":
    main()
