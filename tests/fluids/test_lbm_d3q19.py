import math

import numpy as np
import pytest

from kinetra import lbm
from fluid_reference import D3q19Reference

LbmBoundary = lbm.LbmBoundary


def make(nx, ny, nz, nu=0.08, rho0=1.0, u0=(0.0, 0.0, 0.0), force=(0.0, 0.0, 0.0)):
    cfg = lbm.PyLbm3dConfig(nx, ny, nz, nu)
    cfg.init_density = rho0
    cfg.init_velocity = list(u0)
    cfg.body_force = list(force)
    return lbm.PyLbm3dSimulation(cfg), D3q19Reference(nx, ny, nz, nu, rho0, u0, force)


# The last three have 8 cells modulo 512: planes with no natural padding between them.
@pytest.mark.parametrize("dims", [(1, 2, 3), (2, 1, 4), (3, 3, 1), (7, 5, 4), (8, 1, 1), (2, 2, 2),
                                  (8, 5, 13)])
def test_fused_step_matches_plain_kernel_bit_for_bit(dims):
    nx, ny, nz = dims
    sim, ref = make(nx, ny, nz, nu=0.06, rho0=0.98, u0=(0.02, -0.01, 0.03), force=(1e-4, 2e-4, -1e-4))
    rng = np.random.default_rng(nx * 100 + ny * 10 + nz)
    for _ in range(max(1, nx * ny * nz // 5)):
        x, y, z = (int(rng.integers(n)) for n in dims)
        sim.set_boundary(x, y, z, LbmBoundary.NoSlipWall)
        ref.wall[z, y, x] = True
    sim.set_boundary(0, 0, 0, LbmBoundary.Periodic)
    ref.wall[0, 0, 0] = False
    sim.run(40)
    for _ in range(40):
        ref.step()
    assert sim.density_field() == ref.density_field()
    for z in range(nz):
        for y in range(ny):
            for x in range(nx):
                assert sim.velocity_at(x, y, z) == ref.velocity(x, y, z)
    assert sim.step_count == 40


def test_small_preset_stays_at_rest():
    sim = lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig.small())
    assert sim.dimensions() == (8, 8, 8)
    assert sim.velocity_at(3, 4, 5) == [0.0, 0.0, 0.0]
    sim.run(3)
    assert all(d == pytest.approx(1.0, abs=1e-14) for d in sim.density_field())
    assert sim.velocity_at(1, 1, 1) == pytest.approx([0.0, 0.0, 0.0], abs=1e-15)


def test_force_starts_in_the_velocity_and_adds_half_per_step():
    F = (1e-4, 0.0, -2e-4)
    sim, _ = make(4, 4, 4, u0=(0.01, 0.0, 0.0), force=F)
    assert sim.velocity_at(1, 2, 3) == pytest.approx([0.01 + F[0], 0.0, F[2]], rel=1e-12)
    sim.step()
    u = sim.velocity_at(1, 2, 3)
    assert u[0] == pytest.approx(0.01 + 1.5 * F[0], rel=1e-9)
    assert u[2] == pytest.approx(1.5 * F[2], rel=1e-9)


def test_mass_is_kept_with_walls():
    sim, _ = make(6, 5, 4, u0=(0.05, 0.02, 0.0))
    for x in range(6):
        sim.set_boundary(x, 2, 1, LbmBoundary.NoSlipWall)
    m0 = math.fsum(sim.density_field())
    sim.run(30)
    assert math.fsum(sim.density_field()) == pytest.approx(m0, rel=1e-13)
    assert sim.velocity_at(3, 2, 1) == [0.0, 0.0, 0.0] and sim.density_at(3, 2, 1) > 0.0


def test_kinds_that_behave_as_fluid():
    a, _ = make(4, 3, 3, u0=(0.03, 0.01, -0.02))
    b, _ = make(4, 3, 3, u0=(0.03, 0.01, -0.02))
    for k, kind in enumerate([LbmBoundary.Periodic, LbmBoundary.Inlet, LbmBoundary.Outlet]):
        b.set_boundary(k, 1, 1, kind)
    a.run(10)
    b.run(10)
    assert a.density_field() == b.density_field()
    assert b.get_boundary(1, 1, 1) is LbmBoundary.Inlet


def test_channel_between_wall_planes():
    sim, _ = make(3, 9, 3, nu=0.1, force=(1e-5, 0.0, 0.0))
    for z in range(3):
        for x in range(3):
            sim.set_boundary(x, 0, z, LbmBoundary.NoSlipWall)
            sim.set_boundary(x, 8, z, LbmBoundary.NoSlipWall)
    sim.run(300)
    ux = [sim.velocity_at(1, y, 1)[0] for y in range(9)]
    assert ux[0] == 0.0 and ux[8] == 0.0
    assert ux[4] == max(ux) and ux[4] > ux[2] > ux[1] > 0.0


def test_out_of_range_and_empty():
    sim = lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig.small())
    assert sim.density_at(8, 0, 0) == 0.0
    assert sim.velocity_at(0, 0, 8) == [0.0, 0.0, 0.0]
    assert sim.get_boundary(0, 8, 0) is None
    sim.set_boundary(8, 0, 0, LbmBoundary.NoSlipWall)
    assert LbmBoundary.NoSlipWall not in [sim.get_boundary(x, 0, 0) for x in range(8)]
    sim.run(0)
    assert sim.step_count == 0
    empty = lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig(4, 4, 0, 0.1))
    empty.run(2)
    empty.step()
    assert empty.step_count == 3 and empty.density_field() == []
    with pytest.raises(MemoryError):
        lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig(2**22, 2**22, 2**22, 0.1))
    with pytest.raises(MemoryError):
        lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig(2**40, 2**20, 2**10, 0.1))
    with pytest.raises(TypeError, match="btype"):
        sim.set_boundary(0, 0, 0, 1)
