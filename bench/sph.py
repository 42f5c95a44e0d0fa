"""SPH throughput: particle-steps per second, neighbour-list path beside the all-pairs path.

Scene: a block of water (`sph.PySphConfig.water()`, h = 0.1) of 1k, 10k and 50k particles at
spacing 0.05 (about 30 neighbours each), stepped with dt = 0.001, with small random velocities
(+-0.1, "calm") or large ones (+-2, "stirred": particles cross a neighbour list's skin within a
few steps, so the lists are rebuilt often). Each grid figure is the best of several runs of
consecutive steps, which take the list rebuilds as they come. The all-pairs path is the one the
engine takes when the grid cannot be used; it is reached here by one extra particle at a
non-finite position, which takes part in no sum. Both paths must give the same positions bit for
bit (checked after the all-pairs steps).
"""
import math
import random

from _common import best, header, table
from kinetra import sph

DT = 0.001


def block(n, speed, extra_nan=False):
    side = round(n ** (1 / 3))
    sim = sph.PySphSimulation(sph.PySphConfig.water())
    sim.add_particle_block([0.0, 0.0, 0.0], side, n // (side * side), side, 0.05)
    rng = random.Random(3)
    for i in range(sim.particle_count()):
        sim.set_velocity(i, [rng.uniform(-speed, speed) for _ in range(3)])
    if extra_nan:
        sim.add_particle([math.nan, 0.0, 0.0])
    return sim


def run(sim, steps):
    for _ in range(steps):
        sim.step(DT)


def main():
    header("SPH step")
    rows = []
    for n, steps, repeats in ((1_000, 40, 5), (10_000, 20, 4), (50_000, 10, 3)):
        for name, speed in (("calm", 0.1), ("stirred", 2.0)):
            g = block(n, speed)
            count = g.particle_count()
            g.step(DT)  # the first list build and the buffers
            rg = count * steps / best(lambda: run(g, steps), repeats)
            ra = same = ""
            if name == "calm":
                a = block(n, speed, extra_nan=True)
                pair_steps = 3 if n <= 1_000 else 1
                ra = count * pair_steps / best(lambda: run(a, pair_steps), 1)
                fresh = block(n, speed)
                run(fresh, pair_steps)
                same = "yes" if fresh.all_positions() == a.all_positions()[: 3 * count] else "NO"
            rows.append([f"{count} {name}", rg, ra, rg / ra if ra else "", same])
    table(["particles", "lists p-steps/s", "all-pairs p-steps/s", "speed-up", "same bits"], rows)


if __name__ == "__main__":
    main()
