import math

import numpy as np
import pytest

import kinetra
from kinetra import lbm
from fluid_reference import D2q9Reference

LbmBoundary = lbm.LbmBoundary


def cavity():
    return lbm.PyLbmSimulation(lbm.PyLbmConfig.lid_driven_cavity())


def make(w, h, nu=0.05, rho0=1.0, u0=(0.0, 0.0), force=(0.0, 0.0)):
    cfg = lbm.PyLbmConfig(w, h, nu)
    cfg.init_density = rho0
    cfg.init_velocity = list(u0)
    cfg.body_force = list(force)
    return lbm.PyLbmSimulation(cfg), D2q9Reference(w, h, nu, rho0, u0, force)


def wall(sim, ref, x, y, kind=LbmBoundary.NoSlipWall):
    sim.set_boundary(x, y, kind)
    ref.wall[y, x] = kind == LbmBoundary.NoSlipWall


# Sizes cover the one- and two-cell wraps, a single interior cell, rows with and without walls,
# and cell counts of 8 modulo 512 (planes whose size leaves no natural padding between them).
@pytest.mark.parametrize("w, h", [(1, 5), (2, 3), (3, 1), (3, 4), (19, 11), (4, 2), (40, 13)])
def test_fused_step_matches_plain_kernel_bit_for_bit(w, h):
    sim, ref = make(w, h, nu=0.04, rho0=1.02, u0=(0.03, -0.02), force=(2e-4, -1e-4))
    rng = np.random.default_rng(w * 31 + h)
    for _ in range(max(1, w * h // 6)):
        wall(sim, ref, int(rng.integers(w)), int(rng.integers(h)))
    wall(sim, ref, w // 2, h // 2, LbmBoundary.Inlet)  # behaves as fluid
    for k in range(60):
        if k == 20:
            sim.set_lid_velocity([0.08, 0.01])
            ref.lid = (0.08, 0.01)
        sim.step()
        ref.step()
    assert sim.get_density_field() == ref.density_field()
    assert sim.get_velocity_field() == ref.velocity_field()
    assert sim.step_count == 60


def test_cavity_run_matches_plain_kernel():
    sim, ref = make(40, 30, nu=0.02)
    sim.add_enclosing_walls()
    sim.add_circular_obstacle(12, 14, 4)
    for y in range(30):
        for x in range(40):
            ref.wall[y, x] = sim.get_boundary(x, y) == LbmBoundary.NoSlipWall
    sim.set_lid_velocity((0.1, 0.0, 7.0))
    ref.lid = (0.1, 0.0)
    sim.run(150)
    for _ in range(150):
        ref.step()
    assert sim.get_density_field() == ref.density_field()
    assert sim.get_velocity_field() == ref.velocity_field()
    assert sim.max_speed() > 0.01


def test_rest_state_is_kept():
    sim = cavity()
    f = sim.get_density_field()
    assert len(f) == 4096 and all(x == pytest.approx(1.0, abs=1e-15) for x in f)
    sim.run(5)
    assert sim.step_count == 5
    assert all(u == 0.0 for u in sim.get_velocity_field())
    assert all(x == pytest.approx(1.0, abs=1e-14) for x in sim.get_density_field())


def test_uniform_flow_stays_uniform():
    sim, _ = make(8, 6, u0=(0.05, 0.0))
    sim.step()
    d = sim.get_density_field()
    v = sim.get_velocity_field()
    assert len(set(d)) == 1 and len(set(v[0::2])) == 1 and len(set(v[1::2])) == 1
    assert v[0] == pytest.approx(0.05, abs=1e-12)


def test_body_force_adds_half_force_per_cell_and_keeps_mass():
    F = (1e-4, -2e-4)
    sim, _ = make(10, 7, force=F)
    mass0 = math.fsum(sim.get_density_field())
    sim.step()
    assert math.fsum(sim.get_density_field()) == pytest.approx(mass0, rel=1e-14)
    v = sim.get_velocity_field()
    d = sim.get_density_field()
    px = math.fsum(v[2 * k] * d[k] for k in range(70))
    py = math.fsum(v[2 * k + 1] * d[k] for k in range(70))
    assert px == pytest.approx(70 * F[0] / 2, rel=1e-9)
    assert py == pytest.approx(70 * F[1] / 2, rel=1e-9)


def test_walls_keep_mass():
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig.channel_flow())
    sim.add_top_wall()
    sim.add_bottom_wall()
    sim.add_circular_obstacle(30, 16, 5)
    m0 = math.fsum(sim.get_density_field())
    sim.run(100)
    assert math.fsum(sim.get_density_field()) == pytest.approx(m0, rel=1e-12)
    # Channel flow: fastest in the middle, slow beside the walls.
    assert sim.velocity_at(100, 16)[0] > sim.velocity_at(100, 1)[0] > 0.0


def test_single_wall_in_rest_fluid_stays_at_rest():
    sim = cavity()
    sim.set_boundary(5, 5, LbmBoundary.NoSlipWall)
    sim.step()
    assert sim.density_at(5, 5) == pytest.approx(1.0, abs=1e-15)
    assert sim.velocity_at(4, 5) == pytest.approx([0.0, 0.0], abs=1e-15)


def test_lid_setting():
    sim = cavity()
    assert sim.get_lid_velocity() is None
    sim.set_lid_velocity([0.1, 0.0, 5.0])
    assert sim.get_lid_velocity() == [0.1, 0.0]
    sim.set_lid_velocity([0.1])
    assert sim.get_lid_velocity() is None
    sim.set_lid_velocity((0.2, 0.3))
    sim.set_lid_velocity(None)
    assert sim.get_lid_velocity() is None
    with pytest.raises(TypeError):
        sim.set_lid_velocity("ab")


def test_lid_drives_the_cavity():
    sim = cavity()
    sim.add_enclosing_walls()
    sim.set_lid_velocity([0.1, 0.0])
    sim.run(50)
    assert sim.velocity_at(32, 62)[0] > 0.01
    assert sim.wall_cell_count() == 252


@pytest.mark.parametrize(
    "w, h, cx, cy, r, count",
    [(64, 64, 10, 10, 2, 13), (64, 64, 10, 10, 0, 1), (8, 8, 0, 0, 2, 6), (8, 8, 100, 100, 3, 0),
     (8, 8, 9, 3, 2, 1), (4, 4, 0, 0, 2**64 - 1, 16), (4, 4, 2**64 - 1, 0, 2**64 - 1, 13)],
)
def test_circular_obstacle(w, h, cx, cy, r, count):
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(w, h, 0.1))
    sim.add_circular_obstacle(cx, cy, r)
    assert sim.wall_cell_count() == count


def test_walls_and_kinds():
    sim = cavity()
    sim.add_enclosing_walls()
    assert sim.wall_cell_count() == 252 and sim.fluid_cell_count() == 3844
    one = lbm.PyLbmSimulation(lbm.PyLbmConfig(1, 1, 0.1))
    one.add_enclosing_walls()
    assert one.get_boundary(0, 0) is LbmBoundary.NoSlipWall
    sim.set_boundary(64, 0, LbmBoundary.Fluid)  # outside: ignored
    assert sim.get_boundary(64, 0) is None and sim.get_boundary(0, 64) is None
    sim.set_boundary(3, 3, LbmBoundary.Inlet)
    assert sim.get_boundary(3, 3) is LbmBoundary.Inlet
    assert sim.fluid_cell_count() == 3843 and sim.wall_cell_count() == 252
    with pytest.raises(TypeError, match="btype"):
        sim.set_boundary(1, 1, 1)
    with pytest.raises(OverflowError):
        sim.set_boundary(-1, 1, LbmBoundary.Fluid)
    empty = lbm.PyLbmSimulation(lbm.PyLbmConfig(0, 5, 0.1))
    empty.add_enclosing_walls()
    empty.add_top_wall()
    assert empty.wall_cell_count() == 0


def test_reset_to_equilibrium():
    sim = cavity()
    sim.set_lid_velocity([0.1, 0.0])
    sim.run(10)
    sim.reset_to_equilibrium(1.0, 0.0, 0.0)
    assert sim.step_count == 10
    assert all(d == pytest.approx(1.0, abs=1e-15) for d in sim.get_density_field())
    assert all(u == 0.0 for u in sim.get_velocity_field())
    assert sim.get_lid_velocity() == [0.1, 0.0]


def test_empty_grids_and_the_lid_without_rows():
    for w, h in [(0, 4), (4, 0), (0, 0)]:
        sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(w, h, 0.1))
        sim.run(3)
        assert sim.step_count == 3
        assert sim.get_density_field() == [] and sim.vorticity_field() == []
        assert math.copysign(1.0, sim.enstrophy()) == -1.0
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(4, 0, 0.1))
    sim.set_lid_velocity([0.1, 0.0])
    with pytest.raises(BaseException) as e:
        sim.step()
    assert not isinstance(e.value, Exception)
    with pytest.raises(BaseException):
        sim.run(2)
    assert sim.step_count == 0
    ok = lbm.PyLbmSimulation(lbm.PyLbmConfig(0, 0, 0.1))
    ok.set_lid_velocity([0.1, 0.0])
    ok.step()  # no width: nothing to drive
    assert ok.step_count == 1


def test_oversized_grids():
    with pytest.raises(BaseException) as e:
        lbm.PyLbmSimulation(lbm.PyLbmConfig(2**32, 2**32, 0.1))
    assert not isinstance(e.value, Exception)
    with pytest.raises(BaseException):
        lbm.PyLbmSimulation(lbm.PyLbmConfig(2**64 - 1, 2**64 - 1, 0.1))
    # Just below 2^60 populations: refused by the allocator instead.
    with pytest.raises(MemoryError):
        lbm.PyLbmSimulation(lbm.PyLbmConfig(2**30, 2**26, 0.1))
