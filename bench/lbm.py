"""Lattice-Boltzmann throughput: million lattice updates per second (MLUPS).

Scenes: D2Q9 `lbm.PyLbmSimulation` at 256^2 and 1024^2 (periodic, body force 1e-5 along x, one
circular obstacle) and D3Q19 `lbm.PyLbm3dSimulation` at 64^3 and 128^3 (periodic, body force,
one wall plane), viscosity 0.02. Beside each: a NumPy implementation of the same scheme (nine or
nineteen planes, np.roll streaming, the engine's operation order, checked to give the same density
field; like the engine's fast path it leaves out the e.u and momentum terms whose velocity
component is zero, which is exact while the fields stay finite, as they do here), and the
bandwidth bound of one core: the bytes per second of a large memory copy measured in this run,
divided by the bytes one update moves: D2Q9 144 to 216, D3Q19 304 to 456 (every population read
once and written once, plus the read of each destination line before it is written when the
stores are not streaming). The bound and the share of it are given for both ends.
"""
import platform
import time

import numpy as np

from kinetra import lbm

NU = 0.02

# ---- NumPy peer ------------------------------------------------------------------------------
E9 = [(0, 0), (1, 0), (0, 1), (-1, 0), (0, -1), (1, 1), (-1, 1), (-1, -1), (1, -1)]
W9 = [4 / 9] + [1 / 9] * 4 + [1 / 36] * 4
E19 = [(0, 0, 0), (1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1),
       (1, 1, 0), (-1, 1, 0), (1, -1, 0), (-1, -1, 0), (1, 0, 1), (-1, 0, 1), (1, 0, -1),
       (-1, 0, -1), (0, 1, 1), (0, -1, 1), (0, 1, -1), (0, -1, -1)]
W19 = [1 / 3] + [1 / 18] * 6 + [1 / 36] * 12


def term(w, rho, eu, uu):
    return w * rho * (1.0 + 3.0 * eu + 4.5 * (eu * eu) - 1.5 * uu)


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
        om = self.om
        u = force
        uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2]
        self.f = [np.full((n, n, n), term(W19[i], 1.0, self.eu(i, *u), uu)) for i in range(19)]
        self.wall = wall
        del om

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
    cfg.body_force = [1e-5, 0.0]
    sim = lbm.PyLbmSimulation(cfg)
    sim.add_circular_obstacle(n // 4, n // 2, n // 16)
    wall = np.array([sim.get_boundary(x, y) == lbm.LbmBoundary.NoSlipWall
                     for y in range(n) for x in range(n)]).reshape(n, n)
    return sim, NumpyD2q9(n, n, (1e-5, 0.0), wall)


def d3q19(n):
    cfg = lbm.PyLbm3dConfig(n, n, n, NU)
    cfg.body_force = [1e-5, 0.0, 0.0]
    sim = lbm.PyLbm3dSimulation(cfg)
    wall = np.zeros((n, n, n), dtype=bool)
    for z in range(n):
        for x in range(n):
            sim.set_boundary(x, 0, z, lbm.LbmBoundary.NoSlipWall)
    wall[:, 0, :] = True
    return sim, NumpyD3q19(n, (1e-5, 0.0, 0.0), wall)


def timed(fn, steps):
    t0 = time.perf_counter()
    fn(steps)
    return (time.perf_counter() - t0) / steps


def copy_bandwidth():
    a = np.ones(64 * 1024 * 1024 // 8 * 4)  # 256 MB
    b = np.empty_like(a)
    best = float("inf")
    for _ in range(5):
        t0 = time.perf_counter()
        np.copyto(b, a)
        best = min(best, time.perf_counter() - t0)
    return 2 * a.nbytes / best  # bytes read + bytes written per second


def main():
    bw = copy_bandwidth()
    print(f"machine: {platform.machine()} {platform.processor() or ''} python {platform.python_version()}")
    print(f"memory copy: {bw / 1e9:.2f} GB/s (read + write)")
    print(f"{'case':<13} {'cells':>8} {'kinetra MLUPS':>14} {'NumPy MLUPS':>12} {'x NumPy':>8} "
          f"{'bound MLUPS':>13} {'% of bound':>11} {'same field':>11}")
    cases = [("D2Q9 256^2", d2q9, 256, (144, 216), 400, 10),
             ("D2Q9 1024^2", d2q9, 1024, (144, 216), 40, 3),
             ("D3Q19 64^3", d3q19, 64, (304, 456), 40, 3),
             ("D3Q19 128^3", d3q19, 128, (304, 456), 8, 1)]
    for name, make, n, nbytes, steps, np_steps in cases:
        sim, peer = make(n)
        cells = n ** (2 if make is d2q9 else 3)
        sim.run(2)  # warm the buffers
        for _ in range(2):
            peer.step()
        t = timed(sim.run, steps)
        tn = timed(lambda k: [peer.step() for _ in range(k)], np_steps)
        # Equal step counts on both sides, then the fields must agree bit for bit.
        done = 2 + steps
        for _ in range(done - 2 - np_steps):
            peer.step()
        dens = sim.density_field() if make is d3q19 else sim.get_density_field()
        same = dens == peer.density().ravel().tolist()
        rate, rate_np = cells / t / 1e6, cells / tn / 1e6
        hi, lo = bw / nbytes[0] / 1e6, bw / nbytes[1] / 1e6
        share = f"{100 * rate / hi:.0f}-{100 * rate / lo:.0f}%"
        print(f"{name:<13} {cells:>8} {rate:>14.1f} {rate_np:>12.2f} {rate / rate_np:>8.1f} "
              f"{f'{lo:.0f}-{hi:.0f}':>13} {share:>11} {'yes' if same else 'NO':>11}")


if __name__ == "__main__":
    main()
