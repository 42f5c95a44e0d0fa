"""Plain NumPy references of the fluid schemes, written operation for operation in the order the
engine evaluates them (element-wise IEEE arithmetic, sums in a fixed sequential order), so that the
engine's fused kernels and cell grid must reproduce them bit for bit."""
import math

import numpy as np

# ---- D2Q9 ------------------------------------------------------------------------------------
EX9 = [0, 1, 0, -1, 0, 1, -1, -1, 1]
EY9 = [0, 0, 1, 0, -1, 1, 1, -1, -1]
W9 = [4.0 / 9.0] + [1.0 / 9.0] * 4 + [1.0 / 36.0] * 4
PAIRS9 = [(1, 3), (2, 4), (5, 7), (6, 8)]


def _term(w, rho, eu, uu):
    return w * rho * (1.0 + 3.0 * eu + 4.5 * (eu * eu) - 1.5 * uu)


def eq9(rho, ux, uy):
    uu = ux * ux + uy * uy
    eus = [0.0, ux, uy, -ux, -uy, ux + uy, -ux + uy, -ux - uy, ux - uy]
    return [_term(W9[i], rho, eus[i], uu) for i in range(9)]


def rho9(f):
    r = f[0]
    for i in range(1, 9):
        r = r + f[i]
    return r


def jx9(f):
    return f[1] - f[3] + f[5] - f[6] - f[7] + f[8]


def jy9(f):
    return f[2] - f[4] + f[5] + f[6] - f[7] - f[8]


def stream9(post):
    return [np.roll(post[i], (EY9[i], EX9[i]), axis=(0, 1)) for i in range(9)]


class D2q9Reference:
    """The lbm submodule's D2Q9 step: forced BGK, walls, lid, periodic pull streaming."""

    def __init__(self, w, h, viscosity, rho0=1.0, u0=(0.0, 0.0), force=(0.0, 0.0)):
        self.omega = 1.0 / (3.0 * viscosity + 0.5)
        self.force = force
        e = eq9(rho0, u0[0], u0[1])
        self.f = [np.full((h, w), e[i]) for i in range(9)]
        self.wall = np.zeros((h, w), dtype=bool)
        self.lid = None

    def step(self):
        f, om = self.f, self.omega
        rho, jx, jy = rho9(f), jx9(f), jy9(f)
        pos = rho > 1e-15
        inv = np.where(pos, 1.0 / np.where(pos, rho, 1.0), 0.0)
        s = (2.0 * om) * np.where(pos, rho, 1e-15)
        ux = jx * inv + self.force[0] / s
        uy = jy * inv + self.force[1] / s
        feq = eq9(rho, ux, uy)
        keep = 1.0 - om
        post = [np.where(self.wall, f[i], om * feq[i] + keep * f[i]) for i in range(9)]
        if self.lid is not None:
            leq = eq9(1.0, self.lid[0], self.lid[1])
            top = rho[-1]
            rl = np.where(top > 0.01, top, 0.01)
            for i in range(9):
                post[i][-1] = leq[i] * rl
        new = stream9(post)
        for a, b in PAIRS9:
            new[a], new[b] = np.where(self.wall, new[b], new[a]), np.where(self.wall, new[a], new[b])
        self.f = new

    def density_field(self):
        return rho9(self.f).ravel().tolist()

    def velocity_field(self):
        rho = rho9(self.f)
        dead = self.wall | (rho < 1e-15)
        safe = np.where(dead, 1.0, rho)
        ux = np.where(dead, 0.0, jx9(self.f) / safe)
        uy = np.where(dead, 0.0, jy9(self.f) / safe)
        return np.stack([ux.ravel(), uy.ravel()], axis=1).ravel().tolist()


class WorldGridReference:
    """The world grid's step: BGK with the uniform 0.5 F / omega shift, periodic streaming."""

    def __init__(self, w, h, omega, force=(0.0, 0.0)):
        self.omega = omega
        self.shift = (0.5 * force[0] / omega, 0.5 * force[1] / omega)
        self.f = [np.full((h, w), W9[i]) for i in range(9)]

    def step(self):
        f, om = self.f, self.omega
        rho, jx, jy = rho9(f), jx9(f), jy9(f)
        pos = rho > 1e-15
        safe = np.where(pos, rho, 1.0)
        ux = np.where(pos, jx / safe, 0.0) + self.shift[0]
        uy = np.where(pos, jy / safe, 0.0) + self.shift[1]
        feq = eq9(rho, ux, uy)
        keep = 1.0 - om
        self.f = stream9([keep * f[i] + om * feq[i] for i in range(9)])

    def density_field(self):
        return rho9(self.f).ravel().tolist()

    def velocity_field(self):
        rho = rho9(self.f)
        dead = rho < 1e-15
        safe = np.where(dead, 1.0, rho)
        ux = np.where(dead, 0.0, jx9(self.f) / safe)
        uy = np.where(dead, 0.0, jy9(self.f) / safe)
        return np.stack([ux.ravel(), uy.ravel()], axis=1).ravel().tolist()


# ---- D3Q19 -----------------------------------------------------------------------------------
E19 = [
    (0, 0, 0), (1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1),
    (1, 1, 0), (-1, 1, 0), (1, -1, 0), (-1, -1, 0), (1, 0, 1), (-1, 0, 1), (1, 0, -1),
    (-1, 0, -1), (0, 1, 1), (0, -1, 1), (0, 1, -1), (0, -1, -1),
]
W19 = [1.0 / 3.0] + [1.0 / 18.0] * 6 + [1.0 / 36.0] * 12
PAIRS19 = [(1, 2), (3, 4), (5, 6), (7, 10), (8, 9), (11, 14), (12, 13), (15, 18), (16, 17)]


def eq19(rho, ux, uy, uz):
    uu = ux * ux + uy * uy + uz * uz
    eus = [0.0, ux, -ux, uy, -uy, uz, -uz, ux + uy, -ux + uy, ux - uy, -ux - uy, ux + uz,
           -ux + uz, ux - uz, -ux - uz, uy + uz, -uy + uz, uy - uz, -uy - uz]
    return [_term(W19[i], rho, eus[i], uu) for i in range(19)]


def moments19(f):
    rho = f[0]
    for i in range(1, 19):
        rho = rho + f[i]
    jx = f[1] - f[2] + f[7] - f[8] + f[9] - f[10] + f[11] - f[12] + f[13] - f[14]
    jy = f[3] - f[4] + f[7] + f[8] - f[9] - f[10] + f[15] - f[16] + f[17] - f[18]
    jz = f[5] - f[6] + f[11] + f[12] - f[13] - f[14] + f[15] + f[16] - f[17] - f[18]
    return rho, jx, jy, jz


class D3q19Reference:
    def __init__(self, nx, ny, nz, viscosity, rho0=1.0, u0=(0.0, 0.0, 0.0), force=(0.0, 0.0, 0.0)):
        self.omega = 1.0 / (3.0 * viscosity + 0.5)
        self.force = force
        e = eq19(rho0, u0[0] + force[0], u0[1] + force[1], u0[2] + force[2])
        self.f = [np.full((nz, ny, nx), e[i]) for i in range(19)]
        self.wall = np.zeros((nz, ny, nx), dtype=bool)

    def step(self):
        f, om = self.f, self.omega
        rho, jx, jy, jz = moments19(f)
        pos = rho > 1e-15
        safe = np.where(pos, rho, 1.0)
        s = (2.0 * om) * np.where(pos, rho, 1e-15)
        u = [np.where(pos, j / safe, 0.0) + fk / s for j, fk in zip((jx, jy, jz), self.force)]
        feq = eq19(rho, *u)
        keep = 1.0 - om
        post = [np.where(self.wall, f[i], keep * f[i] + om * feq[i]) for i in range(19)]
        new = [np.roll(post[i], (E19[i][2], E19[i][1], E19[i][0]), axis=(0, 1, 2)) for i in range(19)]
        for a, b in PAIRS19:
            new[a], new[b] = np.where(self.wall, new[b], new[a]), np.where(self.wall, new[a], new[b])
        self.f = new

    def density_field(self):
        return moments19(self.f)[0].ravel().tolist()

    def velocity(self, x, y, z):
        if self.wall[z, y, x]:
            return [0.0, 0.0, 0.0]
        rho, jx, jy, jz = (float(a[z, y, x]) for a in moments19(self.f))
        if rho < 1e-15:
            return [0.0, 0.0, 0.0]
        return [jx / rho, jy / rho, jz / rho]


# ---- SPH -------------------------------------------------------------------------------------
def sph_reference_step(x, v, cfg, dt, relative):
    """One all-pairs step; x and v are (n, 3) arrays, cfg a dict of the six values.
    Returns (x, v, rho, p)."""
    h, m, mu = cfg["h"], cfg["particle_mass"], cfg["viscosity"]
    h2 = h * h
    x2 = h * h
    x4 = x2 * x2
    h9 = h * (x4 * x4)
    h6 = x2 * x4
    wk = 315.0 * m / (64.0 * math.pi * h9)
    gk = 45.0 / (math.pi * h6)
    n = len(x)
    d = [x[:, None, k] - x[None, :, k] for k in range(3)]
    q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
    near = q < h2
    t = h2 - q
    term = np.where(near, wk * (t * t * t), 0.0)
    s = np.zeros(n)
    for j in range(n):
        s = s + term[:, j]
    rho = np.where(s > 0.001, s, 0.001)
    if relative:
        p = cfg["stiffness"] * (rho / cfg["rest_density"] - 1.0)
    else:
        p = cfg["stiffness"] * (rho - cfg["rest_density"])
    pair = (q >= 1e-20) & near & ~np.eye(n, dtype=bool)
    r = np.sqrt(np.where(pair, q, 1.0))
    hr = h - r
    rho_j = rho[None, :]
    cp = m * (p[:, None] + p[None, :]) / (2.0 * rho_j) * gk * (hr * hr) / r
    cv = mu * m / rho_j * gk * hr
    fp = [np.zeros(n) for _ in range(3)]
    fv = [np.zeros(n) for _ in range(3)]
    for j in range(n):
        mask = pair[:, j]
        for k in range(3):
            fp[k] = fp[k] + np.where(mask, cp[:, j] * d[k][:, j], 0.0)
            fv[k] = fv[k] + np.where(mask, cv[:, j] * (v[j, k] - v[:, k]), 0.0)
    g = cfg["gravity"]
    a = np.stack([(fp[k] + fv[k]) / rho + g[k] for k in range(3)], axis=1)
    v = v + a * dt
    x = x + v * dt
    return x, v, rho, p


WATER = {"h": 0.1, "rest_density": 1000.0, "stiffness": 200.0, "viscosity": 0.01,
         "gravity": (0.0, -9.81, 0.0), "particle_mass": 0.02}
