"""Plain NumPy references of the fluid schemes, written operation for operation in the order the
engine evaluates them (element-wise IEEE arithmetic, sums in a fixed sequential order), so that the
engine's fused kernels and cell grid must reproduce them bit for bit.

The lattice formulas carry every term they are defined with: e_i . u is ex_i ux + ey_i uy (+ ez_i uz)
also where a component of e_i is zero, and a momentum written as sum_i e_i f_i adds all q terms in
direction order. Those terms are signed zeros for finite values, but 0 * inf is NaN, so a field that
has gone non-finite tells the full formula from a shortened one. Scalars are numpy float64 and
warnings are silenced, so that division by zero and overflow give IEEE values as in the engine."""
import math

import numpy as np

F64 = np.float64


def _quiet():
    return np.errstate(all="ignore")


def _f64(v):
    return F64(v) if np.isscalar(v) else v


def same_bits(a, b):
    """Equal element by element, zeros of equal sign; NaNs are equal to each other (the sign and
    payload of a NaN are not part of the scheme)."""
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    if a.shape != b.shape:
        return False
    na, nb = np.isnan(a), np.isnan(b)
    if not np.array_equal(na, nb):
        return False
    a, b = a[~na], b[~na]
    return bool(np.array_equal(a, b) and np.array_equal(np.signbit(a), np.signbit(b)))


def _term(w, rho, eu, uu):
    return w * rho * (1.0 + 3.0 * eu + 4.5 * (eu * eu) - 1.5 * uu)


# ---- D2Q9 ------------------------------------------------------------------------------------
EX9 = [0, 1, 0, -1, 0, 1, -1, -1, 1]
EY9 = [0, 0, 1, 0, -1, 1, 1, -1, -1]
W9 = [4.0 / 9.0] + [1.0 / 9.0] * 4 + [1.0 / 36.0] * 4
PAIRS9 = [(1, 3), (2, 4), (5, 7), (6, 8)]


def eq9(rho, ux, uy):
    rho, ux, uy = _f64(rho), _f64(ux), _f64(uy)
    with _quiet():
        uu = ux * ux + uy * uy
        return [_term(W9[i], rho, float(EX9[i]) * ux + float(EY9[i]) * uy, uu) for i in range(9)]


def rho9(f):
    with _quiet():
        r = f[0]
        for i in range(1, 9):
            r = r + f[i]
        return r


# The lbm simulation defines its momentum by these six terms.
def jx9(f):
    with _quiet():
        return f[1] - f[3] + f[5] - f[6] - f[7] + f[8]


def jy9(f):
    with _quiet():
        return f[2] - f[4] + f[5] + f[6] - f[7] - f[8]


# The world grid's momentum: sum_i e_i f_i, all nine terms.
def jsum9(f, e):
    with _quiet():
        s = float(e[0]) * f[0]
        for i in range(1, 9):
            s = s + float(e[i]) * f[i]
        return s


def stream9(post):
    return [np.roll(post[i], (EY9[i], EX9[i]), axis=(0, 1)) for i in range(9)]


def _velocity(rho, jx, jy, dead):
    with _quiet():
        safe = np.where(dead, 1.0, rho)
        ux = np.where(dead, 0.0, jx / safe)
        uy = np.where(dead, 0.0, jy / safe)
    return ux, uy


class D2q9Reference:
    """The lbm submodule's D2Q9 step: forced BGK, walls, lid, periodic pull streaming; with the
    read-outs and the two boundary functions."""

    def __init__(self, w, h, viscosity, rho0=1.0, u0=(0.0, 0.0), force=(0.0, 0.0)):
        with _quiet():
            self.omega = F64(1.0) / (F64(3.0) * viscosity + 0.5)
        self.force = (F64(force[0]), F64(force[1]))
        e = eq9(rho0, u0[0], u0[1])
        self.f = [np.full((h, w), e[i]) for i in range(9)]
        self.wall = np.zeros((h, w), dtype=bool)
        self.lid = None

    def step(self):
        f, om = self.f, self.omega
        with _quiet():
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

    def reset(self, rho, ux, uy):
        e = eq9(rho, ux, uy)
        self.f = [np.full(self.wall.shape, e[i]) for i in range(9)]

    def inlet(self, ux_in):
        h = self.wall.shape[0]
        ux_in = F64(ux_in)
        f = [self.f[i][1:h - 1, 0] for i in range(9)]
        with _quiet():
            rho = (f[0] + f[2] + f[4] + 2.0 * (f[3] + f[6] + f[7])) / (1.0 - ux_in)
        e = eq9(rho, ux_in, 0.0)
        for i in range(9):
            self.f[i][1:h - 1, 0] = e[i]

    def outlet(self):
        h, w = self.wall.shape
        for y in range(1, h - 1):
            src = (y, w - 2) if w >= 2 else (y - 1, 0)
            for i in range(9):
                self.f[i][y, w - 1] = self.f[i][src]

    def density_field(self):
        return rho9(self.f).ravel().tolist()

    def _u(self):
        rho = rho9(self.f)
        return _velocity(rho, jx9(self.f), jy9(self.f), self.wall | (rho < 1e-15))

    def velocity_field(self):
        ux, uy = self._u()
        return np.stack([ux.ravel(), uy.ravel()], axis=1).ravel().tolist()

    def speed_field(self):
        ux, uy = self._u()
        with _quiet():
            return np.sqrt(ux * ux + uy * uy).ravel().tolist()

    def vorticity_field(self):
        ux, uy = self._u()
        h, w = ux.shape
        out = np.zeros((h, w))
        if w >= 3 and h >= 3:
            with _quiet():
                duy = uy[1:-1, 2:] - uy[1:-1, :-2]
                dux = ux[2:, 1:-1] - ux[:-2, 1:-1]
                out[1:-1, 1:-1] = 0.5 * duy - 0.5 * dux
        return out.ravel().tolist()

    def enstrophy(self):
        s = -0.0
        for v in self.vorticity_field():
            s = s + 0.5 * v * v
        return s

    def max_speed(self):
        m = 0.0
        for s, wl in zip(self.speed_field(), self.wall.ravel()):
            if not wl and s > m:
                m = s
        return m

    def mean_density(self):
        s, n = 0.0, 0
        for d, wl in zip(self.density_field(), self.wall.ravel()):
            if not wl:
                s, n = s + d, n + 1
        return 0.0 if n == 0 else s / n


class WorldGridReference:
    """The world grid's step: BGK with the uniform 0.5 F / omega shift, periodic streaming."""

    def __init__(self, w, h, omega, force=(0.0, 0.0)):
        self.omega = F64(omega)
        with _quiet():
            self.shift = (0.5 * F64(force[0]) / self.omega, 0.5 * F64(force[1]) / self.omega)
        self.f = [np.full((h, w), W9[i]) for i in range(9)]

    def step(self):
        f, om = self.f, self.omega
        with _quiet():
            rho, jx, jy = rho9(f), jsum9(f, EX9), jsum9(f, EY9)
            pos = rho > 1e-15
            safe = np.where(pos, rho, 1.0)
            ux = np.where(pos, jx / safe, 0.0) + self.shift[0]
            uy = np.where(pos, jy / safe, 0.0) + self.shift[1]
            feq = eq9(rho, ux, uy)
            keep = 1.0 - om
            self.f = stream9([keep * f[i] + om * feq[i] for i in range(9)])

    def density_field(self):
        return rho9(self.f).ravel().tolist()

    def _u(self):
        rho = rho9(self.f)
        return _velocity(rho, jsum9(self.f, EX9), jsum9(self.f, EY9), rho < 1e-15)

    def velocity_field(self):
        ux, uy = self._u()
        return np.stack([ux.ravel(), uy.ravel()], axis=1).ravel().tolist()

    def speed_field(self):
        ux, uy = self._u()
        with _quiet():
            return np.sqrt(ux * ux + uy * uy).ravel().tolist()


# ---- D3Q19 -----------------------------------------------------------------------------------
E19 = [
    (0, 0, 0), (1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1),
    (1, 1, 0), (-1, 1, 0), (1, -1, 0), (-1, -1, 0), (1, 0, 1), (-1, 0, 1), (1, 0, -1),
    (-1, 0, -1), (0, 1, 1), (0, -1, 1), (0, 1, -1), (0, -1, -1),
]
W19 = [1.0 / 3.0] + [1.0 / 18.0] * 6 + [1.0 / 36.0] * 12
PAIRS19 = [(1, 2), (3, 4), (5, 6), (7, 10), (8, 9), (11, 14), (12, 13), (15, 18), (16, 17)]


def eq19(rho, ux, uy, uz):
    rho, ux, uy, uz = _f64(rho), _f64(ux), _f64(uy), _f64(uz)
    with _quiet():
        uu = ux * ux + uy * uy + uz * uz
        out = []
        for i in range(19):
            e = E19[i]
            eu = float(e[0]) * ux + float(e[1]) * uy + float(e[2]) * uz
            out.append(_term(W19[i], rho, eu, uu))
        return out


def moments19(f):
    """rho = sum_i f_i and j = sum_i e_i f_i, every one of the 19 terms, in direction order."""
    with _quiet():
        rho = f[0]
        for i in range(1, 19):
            rho = rho + f[i]
        j = []
        for k in range(3):
            s = float(E19[0][k]) * f[0]
            for i in range(1, 19):
                s = s + float(E19[i][k]) * f[i]
            j.append(s)
    return rho, j[0], j[1], j[2]


class D3q19Reference:
    def __init__(self, nx, ny, nz, viscosity, rho0=1.0, u0=(0.0, 0.0, 0.0), force=(0.0, 0.0, 0.0)):
        with _quiet():
            self.omega = F64(1.0) / (F64(3.0) * viscosity + 0.5)
            self.force = tuple(F64(v) for v in force)
            e = eq19(rho0, F64(u0[0]) + force[0], F64(u0[1]) + force[1], F64(u0[2]) + force[2])
        self.f = [np.full((nz, ny, nx), e[i]) for i in range(19)]
        self.wall = np.zeros((nz, ny, nx), dtype=bool)

    def step(self):
        f, om = self.f, self.omega
        rho, jx, jy, jz = moments19(f)
        with _quiet():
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

    def moving_wall(self, z, vel):
        if z >= self.wall.shape[0]:
            return
        u = [F64(v) for v in vel[:3]] if len(vel) >= 3 else [F64(0.0)] * 3
        rho = moments19([p[z] for p in self.f])[0]
        e = eq19(np.where(rho > 0.01, rho, 0.01), *u)
        for i in range(19):
            self.f[i][z] = e[i]

    def density_field(self):
        return moments19(self.f)[0].ravel().tolist()

    def velocity(self, x, y, z):
        if self.wall[z, y, x]:
            return [0.0, 0.0, 0.0]
        rho, jx, jy, jz = (float(a[z, y, x]) for a in moments19(self.f))
        if rho < 1e-15:
            return [0.0, 0.0, 0.0]
        with _quiet():
            return [float(F64(j) / F64(rho)) for j in (jx, jy, jz)]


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
