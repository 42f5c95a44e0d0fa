import math

import numpy as np
import pytest

from kinetra import world
from fluid_reference import WATER, WorldGridReference, sph_reference_step

NAN = float("nan")


# ---- the world's D2Q9 grid -------------------------------------------------------------------
def test_config():
    c = world.PyLbmConfig(64, 64, 0.0)
    assert c.viscosity == 1e-6 and world.PyLbmConfig(4, 4, -3.0).viscosity == 1e-6
    assert world.PyLbmConfig(4, 4, NAN).viscosity == 1e-6
    c.viscosity = 0.0
    assert c.omega() == 2.0
    assert world.PyLbmConfig.lid_driven_cavity().omega() == 1 / 0.53
    assert c.body_force == [0.0, 0.0]
    c.body_force = (1e-3, 2e-3)
    assert c.body_force == [1e-3, 2e-3]
    with pytest.raises(ValueError, match="expected a sequence of length 2"):
        c.body_force = [1.0, 2.0, 3.0]
    with pytest.raises(OverflowError):
        c.width = -2
    assert [n for n in world.PyLbmConfig.__dict__ if n in ("width", "height", "viscosity", "body_force")] == [
        "width", "height", "viscosity", "body_force"]


@pytest.mark.parametrize("w, h", [(1, 4), (2, 2), (5, 1), (13, 7), (2, 4), (8, 65)])
def test_grid_matches_plain_kernel_bit_for_bit(w, h):
    cfg = world.PyLbmConfig(w, h, 0.03)
    cfg.body_force = [3e-4, -1e-4]
    g = world.PyLbmGrid(cfg)
    ref = WorldGridReference(w, h, cfg.omega(), (3e-4, -1e-4))
    for _ in range(50):
        g.step()
        ref.step()
    assert g.density_field() == ref.density_field()
    assert g.velocity_field() == ref.velocity_field()


def test_force_and_rest():
    cfg = world.PyLbmConfig(6, 4, 0.1)
    cfg.body_force = [1e-4, 0.0]
    g = world.PyLbmGrid(cfg)
    assert g.velocity_at(2, 2) == [0.0, 0.0] and g.density_at(2, 2) == pytest.approx(1.0, abs=1e-15)
    for _ in range(4):
        g.step()
    assert g.velocity_at(3, 1) == pytest.approx([0.5 * 4 * 1e-4, 0.0], rel=1e-9)
    assert math.fsum(g.density_field()) == pytest.approx(24.0, rel=1e-14)
    rest = world.PyLbmGrid(world.PyLbmConfig.lid_driven_cavity())
    rest.step()
    assert rest.velocity_at(5, 5) == pytest.approx([0.0, 0.0], abs=1e-15)
    assert (rest.width(), rest.height(), rest.step_count()) == (64, 64, 1)
    assert rest.density_at(64, 0) == 0.0 and rest.velocity_at(0, 64) == [0.0, 0.0]
    v = rest.velocity_field()
    assert len(v) == 2 * len(rest.density_field()) and v[2 * 70: 2 * 70 + 2] == rest.velocity_at(6, 1)


def test_empty_and_oversized_grids():
    g = world.PyLbmGrid(world.PyLbmConfig(0, 5, 0.1))
    g.step()
    assert g.step_count() == 1 and g.density_field() == [] and g.velocity_field() == []
    with pytest.raises(MemoryError):
        world.PyLbmGrid(world.PyLbmConfig(2**62, 2**3, 0.1))
    with pytest.raises(MemoryError):
        world.PyLbmBinding(2**40, 2**20, 0.1)


# ---- PyLbmBinding ----------------------------------------------------------------------------
def test_lbm_binding():
    b = world.PyLbmBinding(64, 64, 0.01)
    assert (b.cell_count(), b.grid_width(), b.grid_height(), b.step_count()) == (4096, 64, 64, 0)
    assert b.mean_density() == pytest.approx(1.0, abs=1e-15) and b.max_speed() == 0.0
    assert (len(b.get_density_flat()), len(b.get_velocity_flat()), len(b.get_speed_flat())) == (
        4096, 8192, 4096)
    b.run_steps(0)
    assert b.step_count() == 0
    b.run_steps(3)
    b.step()
    assert b.step_count() == 4
    with pytest.raises(OverflowError):
        b.run_steps(2**32)
    with pytest.raises(TypeError, match="config"):
        world.PyLbmBinding.from_config(world.PySphConfig.water())


def test_lbm_binding_viscosity_and_force():
    cfg = world.PyLbmConfig(5, 3, 0.1)
    cfg.viscosity = 0.0
    cfg.body_force = [3e-4, 4e-4]
    fb = world.PyLbmBinding.from_config(cfg)
    plain = world.PyLbmBinding(5, 3, 0.0)
    ref = WorldGridReference(5, 3, 1.0 / (3 * 1e-6 + 0.5))
    ref_f = WorldGridReference(5, 3, 2.0, (3e-4, 4e-4))
    for _ in range(6):
        fb.step()
        plain.step()
        ref.step()
        ref_f.step()
    assert fb.get_density_flat() == ref_f.density_field()
    assert plain.get_velocity_flat() == ref.velocity_field()
    assert fb.get_speed_flat() == pytest.approx([0.5 * 6 * 5e-4] * 15, rel=1e-9)
    assert fb.max_speed() == max(fb.get_speed_flat())
    empty = world.PyLbmBinding(0, 5, 0.1)
    empty.step()
    assert (empty.cell_count(), empty.mean_density(), empty.max_speed(), empty.step_count()) == (0, 0.0, 0.0, 1)
    assert empty.get_density_flat() == [] and empty.get_speed_flat() == []


# ---- world SPH -------------------------------------------------------------------------------
def test_sph_config():
    c = world.PySphConfig.water()
    assert (c.h, c.rest_density, c.stiffness, c.viscosity, c.particle_mass) == (0.1, 1000.0, 200.0, 0.01, 0.02)
    assert c.gravity == [0.0, -9.81, 0.0]
    c.gravity = (0, 0, -1)
    assert c.gravity == [0.0, 0.0, -1.0]
    with pytest.raises(ValueError):
        c.gravity = [1, 2]
    c.h = -1.0
    assert c.h == -1.0
    with pytest.raises(TypeError):
        world.PySphConfig()


def test_sph_sim_basics():
    cfg = world.PySphConfig.water()
    sim = world.PySphSim(cfg)
    cfg.h = 0.5
    assert sim.smoothing_length() == 0.1
    assert (sim.rest_density(), sim.particle_mass()) == (1000.0, 0.02)
    sim.step(0.01)
    assert sim.time() == 0.0
    assert sim.add_particle([0.0, 0.0, 0.0]) is None
    assert (sim.density(0), sim.pressure(0)) == (1000.0, 0.0)
    sim.step(0.01)
    rho = 315 * 0.02 / (64 * math.pi * 0.1**3)
    assert sim.density(0) == pytest.approx(rho, rel=1e-12)
    assert sim.pressure(0) == pytest.approx(200 * (rho - 1000), rel=1e-12)
    assert sim.velocity(0) == pytest.approx([0.0, -9.81 * 0.01, 0.0], rel=1e-12)
    assert sim.position(0) == pytest.approx([0.0, -9.81e-4, 0.0], rel=1e-12)
    assert sim.time() == 0.01
    assert sim.position(1) is None and sim.pressure(1) is None
    b = world.PySphSim(cfg)
    b.add_particle_block((0, 0, 0), 2, 1, 1, 0.5)
    b.add_particle_block((0, 0, 0), 0, 1, 1, 0.5)
    assert b.all_positions() == [0.0, 0.0, 0.0, 0.5, 0.0, 0.0] and b.particle_count() == 2


def test_sph_sim_matches_all_pairs_reference():
    cfg = world.PySphConfig.water()
    sim = world.PySphSim(cfg)
    sim.add_particle_block([0.0, 0.0, 0.0], 5, 6, 4, 0.05)
    x = np.array(sim.all_positions()).reshape(-1, 3)
    v = np.zeros_like(x)
    for _ in range(20):
        sim.step(0.002)
        x, v, rho, p = sph_reference_step(x, v, WATER, 0.002, relative=False)
    assert sim.all_positions() == x.ravel().tolist()
    assert sim.all_velocities() == v.ravel().tolist()
    assert [sim.density(i) for i in range(len(x))] == rho.tolist()
    assert [sim.pressure(i) for i in range(len(x))] == p.tolist()


# ---- PySphBinding ----------------------------------------------------------------------------
def test_sph_binding_empty():
    b = world.PySphBinding.new_water()
    assert (b.particle_count(), b.rest_density(), b.smoothing_length()) == (0, 1000.0, 0.1)
    assert (b.mean_density(), b.max_speed()) == (0.0, 0.0)
    ke = b.total_kinetic_energy()
    assert ke == 0.0 and math.copysign(1.0, ke) == -1.0
    assert b.get_positions_flat() == [] and b.get_speeds_flat() == []
    with pytest.raises(TypeError):
        world.PySphBinding()


def test_sph_binding_particles():
    b = world.PySphBinding.new_water()
    assert b.add_particle(0, 0, 0, 3, 4, 0) == 0
    assert b.get_speeds_flat() == [5.0] and b.max_speed() == 5.0
    assert b.get_densities_flat() == [1000.0] and b.get_pressures_flat() == [0.0]
    assert b.total_kinetic_energy() == 0.25
    assert [b.add_particle_at(float(i), 5.0, 0.0) for i in range(2)] == [1, 2]
    assert b.add_particle(9, 9, 9, NAN, NAN, NAN) == 3
    assert b.max_speed() == 5.0
    assert len(b.get_positions_flat()) == len(b.get_velocities_flat()) == 3 * b.particle_count()
    assert len(b.get_densities_flat()) == len(b.get_pressures_flat()) == len(b.get_speeds_flat()) == 4


def test_sph_binding_steps_like_the_simulator():
    cfg = world.PySphConfig.water()
    cfg.stiffness = 50.0
    b = world.PySphBinding.from_config(cfg)
    sim = world.PySphSim(cfg)
    sim.add_particle_block((0, 0, 0), 4, 4, 4, 0.04)
    for k in range(sim.particle_count()):
        x, y, z = sim.position(k)
        b.add_particle_at(x, y, z)
    b.run_steps(5, 0.003)
    for _ in range(5):
        sim.step(0.003)
    assert b.get_positions_flat() == sim.all_positions()
    assert b.get_velocities_flat() == sim.all_velocities()
    d = b.get_densities_flat()
    s = 0.0
    for x in d:
        s += x
    assert b.mean_density() == s / len(d)
    with pytest.raises(OverflowError):
        b.run_steps(-1, 0.1)


def test_sph_block_too_large_to_hold():
    sim = world.PySphSim(world.PySphConfig.water())
    with pytest.raises(MemoryError):
        sim.add_particle_block([0.0, 0.0, 0.0], 2**63, 2**63, 1, 0.1)
    assert sim.particle_count() == 0
