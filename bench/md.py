"""Lennard-Jones liquid throughput: atom-steps per second and the cost of one atom-step.

Fixed scene (the classic reduced-units liquid): fcc lattice at density 0.8442, cut-off 2.5,
epsilon = sigma = mass = 1, velocities drawn from a seeded generator with zero total momentum
and scaled to temperature 1.44, constant-energy steps of dt = 0.005 (thermostat off).
Sizes 4 n^3 atoms for n = 10, 20, 30 and 40 (4,000 to 256,000); the cost per atom-step should
not grow with the size. One more row runs the 4000-atom system through the plain all-pairs loop
(an extra atom at infinity, which interacts with nothing, makes the step fall back to it).

When LAMMPS is installed (`lmp`), the same atoms with the same velocities are read into it and
run on one core with its optimised pair style (lj/cut/opt where the build has it) and its
benchmark neighbour settings (skin 0.3, a new list every 20 steps without a check); the last
column is kinetra's rate over LAMMPS's at that size. Each figure is the best of several runs
(more of them for the smaller systems), the two programs taking turns. Both form the potential
energy only where it is asked for: kinetra before and after the timed steps (for the drift),
LAMMPS at its first and last thermo output.
Arguments: [steps, 100 by default] [repeats, 5]."""
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _common import header, table  # noqa: E402

from kinetra import md  # noqa: E402

DENSITY, CUTOFF, TEMP, DT = 0.8442, 2.5, 1.44, 0.005
SIDES = (10, 20, 30, 40)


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


def scene(n):
    pos, box = lattice(n)
    return pos, velocities(len(pos)), box


def run_ours(atoms, steps, extra=False):
    pos, vel, box = atoms
    cfg = md.PyMdConfig()
    cfg.box_size, cfg.cutoff = box, CUTOFF
    sim = md.PyMdSimulation(cfg)
    sim.set_thermostat(False)
    for p, v in zip(pos, vel):
        sim.set_velocity(sim.add_atom(list(p), 0), v)
    if extra:
        sim.add_atom([math.inf, math.inf, math.inf], 0)
    sim.step(DT)  # first forces and the neighbour list
    e0 = sim.total_energy()
    t0 = time.perf_counter()
    sim.run(DT, steps)
    secs = time.perf_counter() - t0
    drift = abs(sim.total_energy() - e0) / sim.atom_count()
    return secs, drift


LAMMPS_INPUT = """units lj
atom_style atomic
read_data atoms.data
mass 1 1.0
pair_style {pair} {cutoff}
pair_coeff 1 1 1.0 1.0 {cutoff}
pair_modify shift yes
neighbor 0.3 bin
neigh_modify delay 0 every 20 check no
fix 1 all nve
timestep {dt}
thermo {steps}
run {steps}
"""


def lammps_pair_style(exe):
    styles = subprocess.run([exe, "-h"], capture_output=True, text=True).stdout
    return "lj/cut/opt" if re.search(r"(^|\s)lj/cut/opt(\s|$)", styles, re.M) else "lj/cut"


def write_data(path, atoms):
    pos, vel, box = atoms
    with open(path, "w") as f:
        f.write(f"atoms of the benchmark\n\n{len(pos)} atoms\n1 atom types\n\n")
        for axis in "xyz":
            f.write(f"0 {box!r} {axis}lo {axis}hi\n")
        f.write("\nAtoms # atomic\n\n")
        f.writelines(f"{i + 1} 1 {p[0]!r} {p[1]!r} {p[2]!r}\n" for i, p in enumerate(pos))
        f.write("\nVelocities\n\n")
        f.writelines(f"{i + 1} {v[0]!r} {v[1]!r} {v[2]!r}\n" for i, v in enumerate(vel))


def run_lammps(exe, d):
    """One LAMMPS run of the input in directory d: its loop time, or None."""
    out = subprocess.run([exe, "-in", "in.lj", "-log", "none"], cwd=d, capture_output=True,
                         text=True, env=dict(os.environ, OMP_NUM_THREADS="1"), check=True).stdout
    m = re.search(r"Loop time of ([0-9.eE+-]+) on 1 procs for (\d+) steps", out)
    return float(m.group(1)) if m else None


def main():
    steps0 = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    exe = shutil.which("lmp") or shutil.which("lmp_serial")
    pair = lammps_pair_style(exe) if exe else None
    header(f"Lennard-Jones liquid, density {DENSITY}, cut-off {CUTOFF}, T {TEMP}, dt {DT}")
    rows = []
    for n in SIDES:
        atoms = scene(n)
        count = len(atoms[0])
        # The same steps at every size, so that the list rebuilds fall alike; more samples of
        # the short runs of systems up to 32,000 atoms, which a busy machine disturbs most.
        steps = steps0
        reps = repeats * max(1, min(8, 64000 // count))
        secs, drift, lsecs = math.inf, 0.0, math.inf
        with tempfile.TemporaryDirectory() as d:
            if exe:
                write_data(os.path.join(d, "atoms.data"), atoms)
                with open(os.path.join(d, "in.lj"), "w") as f:
                    f.write(LAMMPS_INPUT.format(pair=pair, cutoff=CUTOFF, dt=DT, steps=steps))
            # The two programs take turns, so that a busy spell of the machine meets both.
            for _ in range(reps):
                s, drift = run_ours(atoms, steps)
                secs = min(secs, s)
                if exe and lsecs is not None:
                    t = run_lammps(exe, d)
                    lsecs = None if t is None else min(lsecs, t)
        rate = count * steps / secs
        row = ["kinetra, neighbour list", str(count), str(steps), secs, f"{rate:,.0f}", 1e9 / rate,
               f"{drift:.2e}"]
        if exe:
            if lsecs:
                lrate = count * steps / lsecs
                rows.append([f"LAMMPS ({pair})", str(count), str(steps), lsecs, f"{lrate:,.0f}",
                             1e9 / lrate, ""])
                row.append(rate / lrate)
        rows.append(row)
    atoms, steps = scene(10), max(steps0 // 20, 1)
    secs, drift = run_ours(atoms, steps, extra=True)
    rows.append(["kinetra, all-pairs loop (reference)", "4001", str(steps), secs,
                 f"{4001 * steps / secs:,.0f}", 1e9 * secs / (4001 * steps), f"{drift:.2e}"])
    for r in rows:
        r += [""] * (8 - len(r))
    table(["system", "atoms", "steps", "seconds", "atom-steps/s", "ns/atom-step", "|dE|/N", "kinetra/LAMMPS"],
          rows)
    if not exe:
        print("(LAMMPS not installed: no peer rows)")


if __name__ == "__main__":
    main()
