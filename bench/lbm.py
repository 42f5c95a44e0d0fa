"""Lattice-Boltzmann throughput in million lattice updates per second (MLUPS).

Memory-bound scenes (both population sets far beyond the last-level cache): D2Q9
`lbm.PyLbmSimulation` at 1024^2 (periodic, body force 1e-5 along x, one circular obstacle of
radius 64), the world's fully periodic `world.PyLbmGrid` at 1024^2 (same force), and D3Q19
`lbm.PyLbm3dSimulation` at 96^3 (periodic, body force, one wall plane), viscosity 0.02; and the
world grid at widths that are not whole 8-double vectors (1020: rows in 4-double vectors, 1023:
scalar rows), which run without realigned streaming stores at the widest level. Each is
given as a share of the limit of a one-pass step, measured in the same run by the driver
bench/cpp/lbm.cpp (build/benchdriver_lbm; KINETRA_BUILD_DIR names another build directory): a
copy of the same number of cells plane to plane, all 9 or 19 planes live, with streaming stores
on 64-byte-aligned buffers, the faster of a copy left to the hardware prefetchers and one that
also prefetches each plane ahead as the streaming passes do. The driver also times the same
steps from C++, in turns with the copies.

Cache-resident scenes (256^2 and 32^3, the same set-ups) are reported apart, beside NumPy
implementations of the same schemes (walls, np.roll streaming, the engine's operation order) whose
density fields must agree bit for bit.

The NumPy ratio is against two tight NumPy D2Q9 at 1024^2, the world grid's periodic BGK scheme,
each checked to give the grid's density field bit for bit: one vectorised over a (9, H, W) array
with np.roll streaming, and one plane by plane into preallocated buffers (out= arguments, slice
copies for streaming), about as fast as NumPy gets.
"""
import os
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _common import best, header, table  # noqa: E402

from kinetra import lbm, world  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NU = 0.02
FORCE = 1e-5

# ---- NumPy peers -----------------------------------------------------------------------------
E9 = [(0, 0), (1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (-1, 1), (-1, -1), (1, -1)]
W9 = [4 / 9] + [1 / 9] * 4 + [1 / 36] * 4
E19 = [(0, 0, 0), (1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1),
       (1, 1, 0), (-1, 1, 0), (1, -1, 0), (-1, -1, 0), (1, 0, 1), (-1, 0, 1), (1, 0, -1),
       (-1, 0, -1), (0, 1, 1), (0, -1, 1), (0, 1, -1), (0, -1, -1)]
W19 = [1 / 3] + [1 / 18] * 6 + [1 / 36] * 12


def term(w, rho, eu, uu):
    return w * rho * (1.0 + 3.0 * eu + 4.5 * (eu * eu) - 1.5 * uu)


def shifted(e):
    """(destination, source) slice pairs of a periodic shift by e along one axis."""
    if e > 0:
        return [(slice(e, None), slice(None, -e)), (slice(0, e), slice(-e, None))]
    if e < 0:
        return [(slice(None, e), slice(-e, None)), (slice(e, None), slice(0, -e))]
    return [(slice(None), slice(None))]


class TightNumpyD2q9:
    """Periodic BGK with the uniform velocity shift 0.5 F / omega (the world grid's scheme), one
    plane at a time into preallocated buffers, streaming by slice copies. Its fields stay finite
    and positive, so it leaves out the guards of a vanishing density."""

    def __init__(self, w, h, omega, force):
        self.om, self.keep = omega, 1.0 - omega
        self.sx, self.sy = 0.5 * force[0] / omega, 0.5 * force[1] / omega
        self.f = [np.full((h, w), W9[i]) for i in range(9)]
        self.new = [np.empty((h, w)) for _ in range(9)]
        self.t = [np.empty((h, w)) for _ in range(6)]

    def step(self):
        f, new, (rho, ux, uy, uu, eu, post) = self.f, self.new, self.t
        np.add(f[0], f[1], out=rho)
        for i in range(2, 9):
            rho += f[i]
        np.subtract(f[1], f[3], out=ux)
        ux += f[5]
        ux -= f[6]
        ux -= f[7]
        ux += f[8]
        np.subtract(f[2], f[4], out=uy)
        uy += f[5]
        uy += f[6]
        uy -= f[7]
        uy -= f[8]
        ux /= rho
        ux += self.sx
        uy /= rho
        uy += self.sy
        np.multiply(ux, ux, out=uu)
        uu += uy * uy
        for i, (ex, ey) in enumerate(E9):
            if i == 0:
                eu.fill(0.0)
            elif ex == 0 or ey == 0:
                np.multiply(ux if ey == 0 else uy, float(ex + ey), out=eu)
            else:
                np.multiply(ux, float(ex), out=eu)
                eu += uy if ey > 0 else -uy
            # w rho (1 + 3 eu + 4.5 eu eu - 1.5 uu), then keep f + omega feq
            np.multiply(eu, eu, out=post)
            post *= 4.5
            post += 3.0 * eu + 1.0
            post -= 1.5 * uu
            post *= W9[i] * rho
            post *= self.om
            post += self.keep * f[i]
            for dy, sy in shifted(ey):
                for dx, sx in shifted(ex):
                    new[i][dy, dx] = post[sy, sx]
        self.f, self.new = new, f

    def density(self):
        rho = self.f[0]
        for i in range(1, 9):
            rho = rho + self.f[i]
        return rho


class RollNumpyD2q9:
    """The same scheme vectorised over a (9, H, W) array, streaming by np.roll."""

    def __init__(self, w, h, omega, force):
        self.om = omega
        self.sx, self.sy = 0.5 * force[0] / omega, 0.5 * force[1] / omega
        self.f = np.empty((9, h, w))
        self.f[:] = np.array(W9)[:, None, None]
        self.ex = np.array([e[0] for e in E9], dtype=float)[:, None, None]
        self.ey = np.array([e[1] for e in E9], dtype=float)[:, None, None]
        self.w = np.array(W9)[:, None, None]

    def step(self):
        f, om = self.f, self.om
        rho = f.sum(axis=0)  # plane after plane, in direction order
        jx = f[1] - f[3] + f[5] - f[6] - f[7] + f[8]
        jy = f[2] - f[4] + f[5] + f[6] - f[7] - f[8]
        ux = jx / rho + self.sx
        uy = jy / rho + self.sy
        uu = ux * ux + uy * uy
        eu = self.ex * ux + self.ey * uy
        post = (1.0 - om) * f + om * term(self.w, rho, eu, uu)
        for i, (ex, ey) in enumerate(E9):
            f[i] = np.roll(post[i], (ey, ex), axis=(0, 1))

    def density(self):
        return self.f.sum(axis=0)


class NumpyD2q9:
    def __init__(self, w, h, force, wall):
        self.om = 1.0 / (3.0 * NU + 0.5)
        self.fx, self.fy = force
        self.f = [np.full((h, w), W9[i]) for i in range(9)]
        self.wall = wall

    def step(self):
        f, om = self.f, self.om
        rho = f[0]
        for i in range(1, 9):
            rho = rho + f[i]
        jx = f[1] - f[3] + f[5] - f[6] - f[7] + f[8]
        jy = f[2] - f[4] + f[5] + f[6] - f[7] - f[8]
        pos = rho > 1e-15
        inv = np.where(pos, 1.0 / np.where(pos, rho, 1.0), 0.0)
        s = (2.0 * om) * np.where(pos, rho, 1e-15)
        ux = jx * inv + self.fx / s
        uy = jy * inv + self.fy / s
        uu = ux * ux + uy * uy
        eus = [0.0, ux, uy, -ux, -uy, ux + uy, -ux + uy, -ux - uy, ux - uy]
        keep = 1.0 - om
        new = []
        for i in range(9):
            post = np.where(self.wall, f[i], om * term(W9[i], rho, eus[i], uu) + keep * f[i])
            new.append(np.roll(post, (E9[i][1], E9[i][0]), axis=(0, 1)))
        for a, b in ((1, 3), (2, 4), (5, 7), (6, 8)):
            new[a], new[b] = np.where(self.wall, new[b], new[a]), np.where(self.wall, new[a], new[b])
        self.f = new

    def density(self):
        rho = self.f[0]
        for i in range(1, 9):
            rho = rho + self.f[i]
        return rho


class NumpyD3q19:
    def __init__(self, n, force, wall):
        self.om = 1.0 / (3.0 * NU + 0.5)
        self.force = force
        u = force
        uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2]
        self.f = [np.full((n, n, n), term(W19[i], 1.0, self.eu(i, *u), uu)) for i in range(19)]
        self.wall = wall

    @staticmethod
    def eu(i, ux, uy, uz):
        terms = [c * v for c, v in zip(E19[i], (ux, uy, uz)) if c != 0]
        if not terms:
            return 0.0
        out = terms[0]
        for t in terms[1:]:
            out = out + t
        return out

    def step(self):
        f, om = self.f, self.om
        rho = f[0]
        for i in range(1, 19):
            rho = rho + f[i]
        jx = f[1] - f[2] + f[7] - f[8] + f[9] - f[10] + f[11] - f[12] + f[13] - f[14]
        jy = f[3] - f[4] + f[7] + f[8] - f[9] - f[10] + f[15] - f[16] + f[17] - f[18]
        jz = f[5] - f[6] + f[11] + f[12] - f[13] - f[14] + f[15] + f[16] - f[17] - f[18]
        pos = rho > 1e-15
        safe = np.where(pos, rho, 1.0)
        s = (2.0 * om) * np.where(pos, rho, 1e-15)
        ux, uy, uz = (np.where(pos, j / safe, 0.0) + fk / s for j, fk in zip((jx, jy, jz), self.force))
        uu = ux * ux + uy * uy + uz * uz
        keep = 1.0 - om
        new = []
        for i in range(19):
            feq = term(W19[i], rho, self.eu(i, ux, uy, uz), uu)
            post = np.where(self.wall, f[i], keep * f[i] + om * feq)
            e = E19[i]
            new.append(np.roll(post, (e[2], e[1], e[0]), axis=(0, 1, 2)))
        for a, b in ((1, 2), (3, 4), (5, 6), (7, 10), (8, 9), (11, 14), (12, 13), (15, 18), (16, 17)):
            new[a], new[b] = np.where(self.wall, new[b], new[a]), np.where(self.wall, new[a], new[b])
        self.f = new

    def density(self):
        rho = self.f[0]
        for i in range(1, 19):
            rho = rho + self.f[i]
        return rho


# ---- scenes ----------------------------------------------------------------------------------
def d2q9(n):
    cfg = lbm.PyLbmConfig(n, n, NU)
    cfg.body_force = [FORCE, 0.0]
    sim = lbm.PyLbmSimulation(cfg)
    sim.add_circular_obstacle(n // 4, n // 2, n // 16)
    return sim


def d2q9_wall(sim, n):
    return np.array([sim.get_boundary(x, y) == lbm.LbmBoundary.NoSlipWall
                     for y in range(n) for x in range(n)]).reshape(n, n)


def grid(n):
    cfg = world.PyLbmConfig(n, n, NU)
    cfg.body_force = [FORCE, 0.0]
    return world.PyLbmGrid(cfg), cfg.omega()


def d3q19(n):
    cfg = lbm.PyLbm3dConfig(n, n, n, NU)
    cfg.body_force = [FORCE, 0.0, 0.0]
    sim = lbm.PyLbm3dSimulation(cfg)
    for z in range(n):
        for x in range(n):
            sim.set_boundary(x, 0, z, lbm.LbmBoundary.NoSlipWall)
    return sim


def grid_run(g):
    return lambda k: [g.step() for _ in range(k)]


def mlups(run, cells, steps, samples=5):
    run(1)  # touch every page
    return cells / (best(lambda: run(steps), samples) / steps) / 1e6


def engine_driver(samples):
    """Best seconds per pass of the driver's cases, {line prefix: (cells, seconds)}; None when
    the build has not made it."""
    build = os.environ.get("KINETRA_BUILD_DIR") or "build"
    if not os.path.isabs(build):
        build = os.path.join(ROOT, build)
    exe = os.path.join(build, "benchdriver_lbm")
    if not os.path.exists(exe):
        return None
    out = subprocess.run([exe, str(samples)], capture_output=True, text=True, check=True).stdout
    cases = {}
    for line in out.splitlines():
        f = line.split()
        if f[0] in ("copy", "copy+prefetch"):
            cases[f"{f[0]} {f[1]}"] = (int(f[2]), float(f[3]))
        elif f[0] == "step":
            cases[f[1]] = (int(f[3]), float(f[4]))
    return cases


def grid_wh(w, h):
    cfg = world.PyLbmConfig(w, h, NU)
    cfg.body_force = [FORCE, 0.0]
    return world.PyLbmGrid(cfg)


def memory_bound(rounds=3):
    sim2, (g, _), sim3 = d2q9(1024), grid(1024), d3q19(96)
    g4, g1 = grid_wh(1020, 1024), grid_wh(1023, 1024)
    # (class, size, planes, run, cells, steps, goal, the driver's case of the same scene)
    scenes = [("lbm.PyLbmSimulation", "1024^2", 9, sim2.run, 1024 ** 2, 10, 0.8,
               "lbm.PyLbmSimulation"),
              ("world.PyLbmGrid", "1024^2", 9, grid_run(g), 1024 ** 2, 10, 0.8, "world.PyLbmGrid"),
              ("lbm.PyLbm3dSimulation", "96^3", 19, sim3.run, 96 ** 3, 4, 0.7,
               "lbm.PyLbm3dSimulation"),
              # Rows that are not whole 8-double vectors: 4-double vectors, and scalar rows.
              ("world.PyLbmGrid", "1020x1024", 9, grid_run(g4), 1020 * 1024, 10, "", None),
              ("world.PyLbmGrid", "1023x1024", 9, grid_run(g1), 1023 * 1024, 10, "", None)]
    # Rounds of the driver and the Python samples in turns; the best of each over all rounds.
    driver, rate = {}, {}
    for _ in range(rounds):
        cases = engine_driver(3)
        for key, (cells, t) in (cases or {}).items():
            driver[key] = max(driver.get(key, 0.0), cells / t / 1e6)
        for name, size, _, run, cells, steps, _, _ in scenes:
            rate[name, size] = max(rate.get((name, size), 0.0), mlups(run, cells, steps, 3))
    rows = []
    nan = float("nan")
    for name, size, q, _, _, _, goal, cxx in scenes:
        r = rate[name, size]
        if not driver:
            rows.append((name, size, r, nan, nan, nan, nan, goal))
            continue
        limit = max(driver[f"copy {q}"], driver[f"copy+prefetch {q}"])
        c = driver[cxx] if cxx else nan
        rows.append((name, size, r, r / limit, c, c / limit, limit, goal))
    print("memory-bound: share of the limit, a plane-to-plane copy with streaming stores in the "
          "same run" + ("" if driver else " (benchdriver_lbm not built)"))
    table(["class", "size", "MLUPS", "share", "C++ MLUPS", "C++ share", "limit MLUPS", "goal"],
          rows)
    if driver:
        print("(copies: " + ", ".join(f"{k} planes {v:.0f}" for k, v in sorted(driver.items())
                                      if k.startswith("copy")) + " MLUPS)")


def cache_resident():
    rows = []
    n = 256
    sim = d2q9(n)
    peer = NumpyD2q9(n, n, (FORCE, 0.0), d2q9_wall(sim, n))
    rows.append(("lbm.PyLbmSimulation", f"{n}^2", sim, sim.run, peer, n * n, 200, 4))
    g, _ = grid(n)
    rows.append(("world.PyLbmGrid", f"{n}^2", g, grid_run(g), None, n * n, 200, 0))
    m = 32
    sim3 = d3q19(m)
    wall = np.zeros((m, m, m), dtype=bool)
    wall[:, 0, :] = True
    peer3 = NumpyD3q19(m, (FORCE, 0.0, 0.0), wall)
    rows.append(("lbm.PyLbm3dSimulation", f"{m}^3", sim3, sim3.run, peer3, m ** 3, 100, 4))
    out = []
    for name, size, sim, run, peer, cells, steps, peer_steps in rows:
        rate = mlups(run, cells, steps)
        if peer is None:
            out.append((name, size, rate, float("nan"), float("nan"), ""))
            continue
        t0 = time.perf_counter()
        for _ in range(peer_steps):
            peer.step()
        rate_np = cells * peer_steps / (time.perf_counter() - t0) / 1e6
        while peer_steps < sim.step_count:
            peer.step()
            peer_steps += 1
        dens = sim.density_field() if name.endswith("3dSimulation") else sim.get_density_field()
        same = dens == peer.density().ravel().tolist()
        out.append((name, size, rate, rate_np, rate / rate_np, "yes" if same else "NO"))
    print("\ncache-resident (both population sets fit in the last-level cache)")
    table(["class", "size", "MLUPS", "NumPy MLUPS", "x NumPy", "same field"], out)


def numpy_ratio():
    n = 1024
    g, omega = grid(n)
    sim = d2q9(n)
    rate_g = mlups(grid_run(g), n * n, 10)
    rate_s = mlups(sim.run, n * n, 10)
    peers = []
    for name, make in [("NumPy in place (out= buffers, slice streaming)", TightNumpyD2q9),
                       ("NumPy over (9, H, W), np.roll streaming", RollNumpyD2q9)]:
        peer = make(n, n, omega, (FORCE, 0.0))
        peer.step()
        steps = 3
        t = best(lambda: [peer.step() for _ in range(steps)], 2) / steps
        g2, _ = grid(n)
        done = 1 + 2 * steps
        for _ in range(done):
            g2.step()
        same = g2.density_field() == peer.density().ravel().tolist()
        peers.append((name, n * n / t / 1e6, same))
    print(f"\nNumPy D2Q9 {n}^2, periodic BGK (the world grid's scheme, checked against its field)")
    rows = []
    for name, rate_np, same in peers:
        rows.append((name, rate_np, rate_g / rate_np, rate_s / rate_np, "yes" if same else "NO"))
    table(["peer", "MLUPS", "x world.PyLbmGrid", "x lbm.PyLbmSimulation", "same field"], rows)
    print(f"(kinetra this run: world.PyLbmGrid {rate_g:.1f}, lbm.PyLbmSimulation {rate_s:.1f} MLUPS)")


def main():
    header("lattice Boltzmann")
    memory_bound()
    cache_resident()
    numpy_ratio()


if __name__ == "__main__":
    main()
