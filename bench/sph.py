"""SPH throughput: particle-steps per second, cell-grid path beside the all-pairs path.

Scene: a dam-break block of water (`sph.PySphConfig.water()`, h = 0.1) of 1k, 10k and 50k
particles at spacing 0.05 (about 30 neighbours each), with a small random velocity, stepped with
dt = 0.001. The all-pairs path is the one the engine takes when the grid cannot be used; it is
reached here by one extra particle at a non-finite position, which takes part in no sum. Both paths
must give the same positions bit for bit (checked after the timed steps).
"""
import math
import platform
import random
import time

from kinetra import sph

DT = 0.001


def block(n, extra_nan=False):
    side = round(n ** (1 / 3))
    nx, ny, nz = side, n // (side * side), side
    sim = sph.PySphSimulation(sph.PySphConfig.water())
    sim.add_particle_block([0.0, 0.0, 0.0], nx, ny, nz, 0.05)
    rng = random.Random(3)
    for i in range(sim.particle_count()):
        sim.set_velocity(i, [rng.uniform(-0.1, 0.1) for _ in range(3)])
    if extra_nan:
        sim.add_particle([math.nan, 0.0, 0.0])
    return sim


def rate(sim, steps):
    sim.step(DT)  # warm the buffers
    t0 = time.perf_counter()
    for _ in range(steps):
        sim.step(DT)
    t = (time.perf_counter() - t0) / steps
    return sim.particle_count() / t


def main():
    print(f"machine: {platform.machine()} {platform.processor() or ''} python {platform.python_version()}")
    print(f"{'particles':>10} {'grid p-steps/s':>16} {'all-pairs p-steps/s':>20} {'speed-up':>9} {'same':>5}")
    for n, grid_steps, pair_steps in ((1_000, 50, 5), (10_000, 10, 1), (50_000, 4, 1)):
        g = block(n)
        a = block(n, extra_nan=True)
        count = g.particle_count()
        rg = rate(g, grid_steps)
        ra = rate(a, pair_steps) * count / a.particle_count()
        for _ in range(grid_steps - pair_steps):
            a.step(DT)
        same = g.all_positions() == a.all_positions()[: 3 * count]
        print(f"{count:>10} {rg:>16.3e} {ra:>20.3e} {rg / ra:>9.1f} {'yes' if same else 'NO':>5}")


if __name__ == "__main__":
    main()
