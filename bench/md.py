"""Lennard-Jones liquid throughput: atom-steps per second.

Fixed scene (the classic reduced-units liquid): fcc lattice at density 0.8442, cut-off 2.5,
epsilon = sigma = mass = 1, velocities drawn from a seeded generator with zero total momentum
and scaled to temperature 1.44, constant-energy steps of dt = 0.005 (thermostat off).
Sizes 4000 and 32000 atoms (4 n^3 with n = 10 and 20). One more row runs the 4000-atom system
through the plain all-pairs loop (an extra atom at infinity, which interacts with nothing, makes
the step fall back to it). When Debian's `lmp` (package lammps) is installed, the same system
is run there with its default neighbour settings for a side-by-side figure."""
import math
import os
import platform
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

from kinetra import md

DENSITY, CUTOFF, TEMP, DT = 0.8442, 2.5, 1.44, 0.005


def lattice(n):
    a = (4.0 / DENSITY) ** (1.0 / 3.0)
    basis = [(0, 0, 0), (0.5, 0.5, 0), (0.5, 0, 0.5), (0, 0.5, 0.5)]
    pos = [((i + bx) * a, (j + by) * a, (k + bz) * a)
           for i in range(n) for j in range(n) for k in range(n) for bx, by, bz in basis]
    return pos, n * a


def velocities(count, seed=12345):
    rng = random.Random(seed)
    v = [[rng.uniform(-0.5, 0.5) for _ in range(3)] for _ in range(count)]
    mean = [sum(x[a] for x in v) / count for a in range(3)]
    v = [[x[a] - mean[a] for a in range(3)] for x in v]
    t = sum(x[0] ** 2 + x[1] ** 2 + x[2] ** 2 for x in v) / (3 * count)
    s = math.sqrt(TEMP / t)
    return [[c * s for c in x] for x in v]


def build(n, extra_at_infinity=False):
    pos, box = lattice(n)
    cfg = md.PyMdConfig()
    cfg.box_size, cfg.cutoff = box, CUTOFF
    sim = md.PyMdSimulation(cfg)
    sim.set_thermostat(False)
    for p, v in zip(pos, velocities(len(pos))):
        sim.set_velocity(sim.add_atom(list(p), 0), v)
    if extra_at_infinity:
        sim.add_atom([math.inf, math.inf, math.inf], 0)
    return sim


def run_ours(n, steps, extra=False):
    sim = build(n, extra)
    sim.step(DT)  # first forces and the neighbour list
    e0 = sim.total_energy()
    t0 = time.perf_counter()
    sim.run(DT, steps)
    secs = time.perf_counter() - t0
    drift = abs(sim.total_energy() - e0) / sim.atom_count()
    return sim.atom_count() * steps / secs, secs, drift


LAMMPS_INPUT = """units lj
atom_style atomic
lattice fcc {density}
region box block 0 {n} 0 {n} 0 {n}
create_box 1 box
create_atoms 1 box
mass 1 1.0
velocity all create {temp} 87287 loop geom
pair_style lj/cut {cutoff}
pair_coeff 1 1 1.0 1.0 {cutoff}
pair_modify shift yes
neighbor 0.3 bin
neigh_modify delay 0 every 20 check no
fix 1 all nve
timestep {dt}
run {steps}
"""


def run_lammps(exe, n, steps):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "in.lj")
        with open(path, "w") as f:
            f.write(LAMMPS_INPUT.format(density=DENSITY, n=n, temp=TEMP, cutoff=CUTOFF, dt=DT, steps=steps))
        out = subprocess.run([exe, "-in", path, "-log", "none"], cwd=d, capture_output=True, text=True,
                             env=dict(os.environ, OMP_NUM_THREADS="1"), check=True).stdout
    m = re.search(r"Loop time of ([0-9.eE+-]+) on 1 procs for (\d+) steps with (\d+) atoms", out)
    if not m:
        return None
    secs, steps, atoms = float(m.group(1)), int(m.group(2)), int(m.group(3))
    return atoms * steps / secs, secs


def main():
    steps = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    exe = shutil.which("lmp") or shutil.which("lmp_serial")
    print(f"Lennard-Jones liquid, density {DENSITY}, cut-off {CUTOFF}, T {TEMP}, dt {DT}, "
          f"{platform.machine()} {platform.processor() or ''}".rstrip())
    print(f"{'system':<40}{'atoms':>8}{'steps':>7}{'seconds':>10}{'atom-steps/s':>15}{'|dE|/N':>11}")
    rows = [("kinetra, neighbour list", 10, steps), ("kinetra, neighbour list", 20, max(steps // 2, 1)),
            ("kinetra, all-pairs loop (reference)", 10, max(steps // 20, 1))]
    for name, n, s in rows:
        rate, secs, drift = run_ours(n, s, extra="all-pairs" in name)
        print(f"{name:<40}{4 * n ** 3:>8}{s:>7}{secs:>10.3f}{rate:>15,.0f}{drift:>11.2e}")
    if exe:
        for n, s in ((10, steps), (20, max(steps // 2, 1))):
            r = run_lammps(exe, n, s)
            if r:
                print(f"{'LAMMPS (' + os.path.basename(exe) + ')':<40}{4 * n ** 3:>8}{s:>7}{r[1]:>10.3f}{r[0]:>15,.0f}{'':>11}")
    else:
        print("(LAMMPS not installed: no peer row)")


if __name__ == "__main__":
    main()
