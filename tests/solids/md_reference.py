"""A plain all-pairs Lennard-Jones step in pure Python, written from the formulas in the order the
engine must use, so that the engine's results can be compared bit for bit."""
import math


def kinetic(vel, m):
    ke = 0.0
    for i in range(0, len(vel), 3):
        ke += (0.5 * m) * ((vel[i] * vel[i] + vel[i + 1] * vel[i + 1]) + vel[i + 2] * vel[i + 2])
    return ke


class RefSim:
    def __init__(self, box=10.0, eps=1.0, sigma=1.0, cutoff=2.5, mass=1.0, target=1.2, thermostat=True):
        self.box, self.eps, self.sigma, self.cutoff, self.mass = box, eps, sigma, cutoff, mass
        self.target, self.thermostat = target, thermostat
        self.pos, self.vel, self.force = [], [], []
        self.pe = 0.0

    def add(self, p, v=(0.0, 0.0, 0.0)):
        self.pos += list(p)
        self.vel += list(v)
        self.force += [0.0, 0.0, 0.0]

    def image(self, d):
        L = self.box
        if d > L / 2:
            return d - L
        if d < -L / 2:
            return d + L
        return d

    def step(self, dt):
        n3 = len(self.pos)
        if n3 == 0:
            return
        m, L = self.mass, self.box
        w = 1.0 / m if m > 0 else 0.0
        pos, vel, f = self.pos, self.vel, self.force
        for i in range(n3):
            vel[i] = vel[i] + 0.5 * f[i] * w * dt
        for i in range(n3):
            x = pos[i] + vel[i] * dt
            if L > 0 and math.isfinite(x):
                x = x - math.floor(x / L) * L
            pos[i] = x
        for i in range(n3):
            f[i] = 0.0
        rc2 = self.cutoff * self.cutoff
        q = self.sigma / self.cutoff
        q2 = q * q
        c6 = q2 * q2 * q2
        uc = 4.0 * self.eps * c6 * (c6 - 1.0)
        e = 0.0
        n = n3 // 3
        for j in range(n):
            for k in range(j + 1, n):
                dx = self.image(pos[3 * k] - pos[3 * j])
                dy = self.image(pos[3 * k + 1] - pos[3 * j + 1])
                dz = self.image(pos[3 * k + 2] - pos[3 * j + 2])
                r2 = (dx * dx + dy * dy) + dz * dz
                if r2 >= rc2 or r2 < 1e-20:
                    continue
                s2 = self.sigma * self.sigma / r2
                s6 = s2 * s2 * s2
                g = (2.0 * s6 * s6 - s6) * 24.0 * self.eps / r2
                for a, d in enumerate((dx, dy, dz)):
                    f[3 * k + a] += g * d
                    f[3 * j + a] -= g * d
                e += 4.0 * self.eps * s6 * (s6 - 1.0) - uc
        self.pe = e
        for i in range(n3):
            vel[i] = vel[i] + 0.5 * f[i] * w * dt
        if self.thermostat and self.target is not None:
            t = 2.0 * kinetic(vel, m) / (3.0 * n)
            if t > 1e-15:
                s = math.sqrt(self.target / t)
                for i in range(n3):
                    vel[i] *= s
