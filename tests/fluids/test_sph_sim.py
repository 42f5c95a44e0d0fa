import math

import numpy as np
import pytest

import support

from kinetra import sph
from fluid_reference import WATER, sph_reference_step

GAS = {"h": 0.2, "rest_density": 1.2, "stiffness": 50.0, "viscosity": 1.81e-5,
       "gravity": (0.0, 0.0, 0.0), "particle_mass": 0.001}
NAN = float("nan")


def water():
    return sph.PySphSimulation(sph.PySphConfig.water())


def dam_block(sim, n=(6, 7, 5), dx=0.05, jitter=0.01, seed=1):
    sim.add_particle_block([0.0, 0.0, 0.0], *n, dx)
    rng = np.random.default_rng(seed)
    for i in range(sim.particle_count()):
        sim.set_velocity(i, list(rng.uniform(-0.2, 0.2, 3)))
    return sim


def state(sim, count=None):
    count = sim.particle_count() if count is None else count
    return (sim.all_positions()[: 3 * count], sim.all_velocities()[: 3 * count],
            sim.get_density_field()[:count], sim.get_pressure_field()[:count])


def test_grid_step_matches_all_pairs_reference_bit_for_bit():
    sim = dam_block(water())
    x = np.array(sim.all_positions()).reshape(-1, 3)
    v = np.array(sim.all_velocities()).reshape(-1, 3)
    for _ in range(25):
        sim.step(0.002)
        x, v, rho, p = sph_reference_step(x, v, WATER, 0.002, relative=True)
    assert sim.all_positions() == x.ravel().tolist()
    assert sim.all_velocities() == v.ravel().tolist()
    assert sim.get_density_field() == rho.tolist()
    assert sim.get_pressure_field() == p.tolist()


def test_grid_path_equals_engine_all_pairs_path():
    # A particle at a non-finite position takes part in no sum, but forces the all-pairs loop.
    a = dam_block(water(), n=(9, 8, 7), dx=0.045)
    b = dam_block(water(), n=(9, 8, 7), dx=0.045)
    n = a.particle_count()
    b.add_particle([NAN, 0.0, 0.0])
    for _ in range(40):
        a.step(0.003)
        b.step(0.003)
    assert state(a) == state(b, n)
    assert a.max_speed() > 0.0


def test_sparse_and_coarsened_grid():
    # Far-apart groups make the grid coarsen; the result must still be the all-pairs one.
    sim = water()
    sim.add_particle_block([0.0, 0.0, 0.0], 3, 3, 3, 0.04)
    sim.add_particle_block([1e6, -3e5, 42.0], 3, 2, 3, 0.03)
    sim.add_particle([0.07, 0.0, 0.0])
    ref = water()
    ref.add_particles([sim.all_positions()[3 * i: 3 * i + 3] for i in range(sim.particle_count())])
    ref.add_particle([math.inf, 0.0, 0.0])
    for _ in range(10):
        sim.step(0.004)
        ref.step(0.004)
    assert state(sim) == state(ref, sim.particle_count())


def test_lone_particle():
    sim = water()
    assert sim.add_particle([0.0, 1.0, 0.0]) == 0
    assert sim.density(0) == 1000.0 and sim.get_pressure_field() == [0.0]
    sim.step(0.01)
    rho = 315 * 0.02 / (64 * math.pi * 0.1**3)
    assert sim.density(0) == pytest.approx(rho, rel=1e-12)
    assert sim.get_pressure_field()[0] == pytest.approx(200 * (rho / 1000 - 1), rel=1e-12)
    assert sim.velocity(0) == pytest.approx([0.0, -9.81 * 0.01, 0.0], rel=1e-12)
    assert sim.position(0) == pytest.approx([0.0, 1.0 - 9.81 * 0.01 * 0.01, 0.0], rel=1e-12)
    assert (sim.time(), sim.step_count()) == (0.01, 1)


def test_pairs_at_and_beyond_h_and_at_one_point():
    far = water()
    far.add_particles([[0.0, 0.0, 0.0], [0.1, 0.0, 0.0], [0.0, 0.5, 0.0]])
    far.step(0.001)
    lone = 315 * 0.02 / (64 * math.pi * 0.1**3)
    assert far.get_density_field() == pytest.approx([lone] * 3, rel=1e-12)
    same = water()
    same.add_particles([[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]])
    same.step(0.001)
    assert same.get_density_field() == pytest.approx([2 * lone] * 2, rel=1e-12)
    assert same.velocity(0) == pytest.approx([0.0, -9.81e-3, 0.0], rel=1e-12)


def test_empty_step_and_negative_dt():
    sim = water()
    sim.step(0.5)
    sim.step(-0.2)
    assert (sim.time(), sim.step_count(), sim.particle_count()) == (0.3, 2, 0)
    sim.add_particle([0.0, 0.0, 0.0])
    sim.step(-0.1)
    assert sim.velocity(0)[1] == pytest.approx(9.81 * 0.1)


def test_adding_particles():
    sim = water()
    assert [sim.add_particle([float(i), 0.0, 0.0]) for i in range(3)] == [0, 1, 2]
    assert sim.add_particles([]) == (3, 3)
    assert sim.add_particles([(0, 1, 2), [3, 4, 5]]) == (3, 5)
    assert sim.add_particle_with_velocity([0, 0, 0], (1, 2, 3)) == 5
    assert sim.velocity(5) == [1.0, 2.0, 3.0]
    with pytest.raises(ValueError, match="expected a sequence of length 3"):
        sim.add_particles([[0, 0, 0], [1, 2]])
    with pytest.raises(ValueError):
        sim.add_particle_with_velocity([0, 0, 0], [1, 2])
    assert sim.particle_count() == 6
    b = water()
    b.add_particle_block((0, 0, 0), 2, 1, 1, 0.5)
    assert b.all_positions() == [0.0, 0.0, 0.0, 0.5, 0.0, 0.0]
    b.add_particle_block((0, 0, 0), 3, 0, 3, 0.5)
    assert b.particle_count() == 2
    b.add_particle_block((1, 2, 3), 2, 2, 2, 1.0)
    assert b.position(2 + 1 + 2 * (0 + 2 * 1)) == [2.0, 2.0, 4.0]
    with pytest.raises(OverflowError):
        b.add_particle_block((0, 0, 0), -1, 1, 1, 0.5)
    with pytest.raises(TypeError, match="config"):
        sph.PySphSimulation(None)
    with pytest.raises(TypeError):
        sph.PySphConfig()


def test_gas_preset_against_reference():
    sim = sph.PySphSimulation(sph.PySphConfig.gas())
    sim.add_particle_block([0.0, 0.0, 0.0], 4, 4, 4, 0.09)
    x = np.array(sim.all_positions()).reshape(-1, 3)
    v = np.zeros_like(x)
    for _ in range(5):
        sim.step(0.01)
        x, v, rho, p = sph_reference_step(x, v, GAS, 0.01, relative=True)
    assert sim.all_positions() == x.ravel().tolist()
    assert sim.get_density_field() == rho.tolist()


def test_block_too_large_to_hold():
    sim = water()
    sim.add_particle([0.0, 0.0, 0.0])
    with pytest.raises(MemoryError):
        sim.add_particle_block([0.0, 0.0, 0.0], 2**40, 2**40, 2**40, 0.1)
    with pytest.raises(MemoryError):
        sim.add_particle_block([0.0, 0.0, 0.0], 2**30, 2**30, 4, 0.1)
    assert sim.particle_count() == 1


@pytest.mark.parametrize("origin", [0.0, 1000.0, -3.7e5])
def test_grid_at_distances_of_one_h(origin):
    # Pairs within an ulp or two of h apart, far from the origin where rounding is coarse: the
    # grid must keep exactly the pairs the all-pairs loop keeps.
    rng = np.random.default_rng(5)
    pts = []
    for iz in range(5):
        for iy in range(5):
            for ix in range(5):
                p = [origin + ix * 0.1, origin + iy * 0.1, origin + iz * 0.1]
                pts.append([float(np.nextafter(c, c + rng.choice([-1.0, 1.0]))) if rng.random() < 0.5 else c
                            for c in p])
    a = water()
    a.add_particles(pts)
    b = water()
    b.add_particles(pts + [[0.0, NAN, 0.0]])
    for _ in range(3):
        a.step(0.001)
        b.step(0.001)
    assert state(a) == state(b, len(pts))


def test_lists_kept_across_steps_stay_those_of_all_pairs():
    # Fast enough that pairs cross h while a list is kept and that lists are rebuilt many times;
    # every step against the all-pairs path.
    a = dam_block(water(), n=(10, 9, 8), dx=0.04, seed=4)
    rng = np.random.default_rng(9)
    for i in range(a.particle_count()):
        a.set_velocity(i, list(rng.uniform(-1.5, 1.5, 3)))
    b = water()
    b.add_particles([a.position(i) for i in range(a.particle_count())])
    for i in range(a.particle_count()):
        b.set_velocity(i, a.velocity(i))
    b.add_particle([NAN, 0.0, 0.0])
    n = a.particle_count()
    for _ in range(60):
        a.step(0.002)
        b.step(0.002)
        assert state(a) == state(b, n)


def test_edits_between_steps_keep_the_lists_exact():
    # Removing particles renumbers the rest; adding as many again keeps the count.
    a = dam_block(water(), n=(8, 8, 8), dx=0.045)
    b = dam_block(water(), n=(8, 8, 8), dx=0.045)
    for _ in range(5):
        a.step(0.003)
        b.step(0.003)
    removed = a.remove_below_y(0.1)
    assert removed > 0 and b.remove_below_y(0.1) == removed
    for sim in (a, b):
        sim.add_particles([[0.02 * k, 0.5, 0.03 * k] for k in range(removed)])
        sim.set_velocity(0, [0.0, 30.0, 0.0])
    b.add_particle([0.0, 0.0, math.inf])
    n = a.particle_count()
    for _ in range(10):
        a.step(0.003)
        b.step(0.003)
        assert state(a) == state(b, n)


SIMD_SCENE = r'''
import hashlib, math, random, struct
from kinetra import sph, world

def digest(values):
    return hashlib.sha256(struct.pack(f"<{len(values)}d", *values)).hexdigest()[:16]

def scene(extra=None):
    s = sph.PySphSimulation(sph.PySphConfig.water())
    s.add_particle_block([0.0, 0.0, 0.0], 11, 9, 7, 0.045)
    rng = random.Random(5)
    for i in range(s.particle_count()):
        s.set_velocity(i, [rng.uniform(-1.0, 1.0) for _ in range(3)])
    if extra:
        s.add_particle(extra)
    return s

grid, pairs = scene(), scene([math.nan, 0.0, 0.0])
n = grid.particle_count()
for k in range(30):
    grid.step(0.002)
    pairs.step(0.002)
    if k % 10 == 9:
        print(digest(grid.all_positions() + grid.all_velocities() + grid.get_density_field()),
              digest(pairs.all_positions()[:3 * n] + pairs.all_velocities()[:3 * n]
                     + pairs.get_density_field()[:n]))
w = world.PySphBinding.new_water()
for i in range(700):
    w.add_particle(0.045 * (i % 9), 0.045 * ((i // 9) % 9), 0.045 * (i // 81),
                   math.sin(i), math.cos(3 * i), 0.5 * math.sin(7 * i))
w.run_steps(25, 0.003)
print(digest(w.get_positions_flat() + w.get_velocities_flat() + w.get_pressures_flat()))
'''


def test_every_vector_level_gives_the_all_pairs_bits():
    out = support.outputs_per_simd_level(SIMD_SCENE)
    first = next(iter(out.values()))
    assert len(first.split("\n")) == 5
    for line in first.split("\n")[:3]:
        grid, pairs = line.split()
        assert grid == pairs
    assert all(o == first for o in out.values()), out
