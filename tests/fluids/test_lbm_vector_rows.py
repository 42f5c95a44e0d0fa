"""Rows whose length fills whole vectors run realigned vector loops, and grids beyond the cache
store around it; both must give the plain references' bits, walls, lid, zero forces and
non-finite rows included."""
import numpy as np
import pytest

from kinetra import lbm, world
from fluid_reference import D2q9Reference, D3q19Reference, WorldGridReference, moments19, same_bits

INF, NAN = float("inf"), float("nan")
LbmBoundary = lbm.LbmBoundary


def make2(w, h, nu, force, u0=(0.02, -0.01)):
    cfg = lbm.PyLbmConfig(w, h, nu)
    cfg.init_velocity = list(u0)
    cfg.body_force = list(force)
    return lbm.PyLbmSimulation(cfg), D2q9Reference(w, h, nu, 1.0, u0, force)


def walls2(sim, ref, cells):
    for x, y in cells:
        sim.set_boundary(x, y, LbmBoundary.NoSlipWall)
        ref.wall[y, x] = True


def check2(sim, ref):
    assert same_bits(sim.get_density_field(), ref.density_field())
    assert same_bits(sim.get_velocity_field(), ref.velocity_field())


# Widths of one to several vectors at every level (2, 4 and 8 doubles), beside widths that
# leave a remainder; forces with zero components of either sign, and an infinite viscosity
# (omega 0), where dividing a zero force gives NaN and must still be done.
FORCES = [(2e-4, -1e-4), (1e-4, 0.0), (0.0, -3e-4), (-0.0, 0.0), (0.0, 0.0)]


@pytest.mark.parametrize("w, h", [(8, 3), (16, 7), (24, 5), (64, 4), (2, 6), (12, 4), (10, 3),
                                  (20, 3), (6, 5)])
@pytest.mark.parametrize("force", FORCES, ids=[str(f) for f in FORCES])
def test_d2q9_vector_rows_match_the_reference(w, h, force):
    sim, ref = make2(w, h, 0.04, force)
    rng = np.random.default_rng(w * 7 + h)
    walls2(sim, ref, [(int(rng.integers(w)), int(rng.integers(h))) for _ in range(w * h // 5)])
    for k in range(12):
        if k == 4:
            sim.set_lid_velocity([0.07, 0.01])
            ref.lid = (0.07, 0.01)
        if k == 8:  # walls change between steps: the list of wall cells follows
            walls2(sim, ref, [(w - 1, h // 2), (0, 0)])
        sim.step()
        ref.step()
    check2(sim, ref)


@pytest.mark.parametrize("w", [3, 8, 16])
@pytest.mark.parametrize("force", [(0.0, 0.0), (-0.0, 1e-4)])
def test_d2q9_infinite_viscosity_divides_a_zero_force(w, force):
    sim, ref = make2(w, 3, INF, force)
    for _ in range(2):
        sim.step()
        ref.step()
        check2(sim, ref)
    assert any(d != d for d in sim.get_density_field())


# Non-finite values in some rows of vector width: those rows are redone with every term.
@pytest.mark.parametrize("w, h", [(8, 4), (16, 5), (32, 3)])
def test_d2q9_vector_rows_redo_non_finite_rows(w, h):
    sim, ref = make2(w, h, 0.05, (1e-4, 0.0))
    walls2(sim, ref, [(x, 0) for x in range(w)])
    lbm.zou_he_velocity_inlet(sim, INF)
    ref.inlet(INF)
    for _ in range(3):
        sim.step()
        ref.step()
        check2(sim, ref)
    sim.reset_to_equilibrium(1.0, -INF, 0.0)
    ref.reset(1.0, -INF, 0.0)
    sim.step()
    ref.step()
    check2(sim, ref)


def test_world_grid_vector_rows_match_the_reference():
    for w, h in [(8, 3), (16, 5), (40, 2), (12, 3), (6, 4)]:
        cfg = world.PyLbmConfig(w, h, 0.03)
        cfg.body_force = [1e-4, -2e-4]
        g, ref = world.PyLbmGrid(cfg), WorldGridReference(w, h, cfg.omega(), (1e-4, -2e-4))
        for _ in range(10):
            g.step()
            ref.step()
        assert same_bits(g.density_field(), ref.density_field())
        assert same_bits(g.velocity_field(), ref.velocity_field())


# Grids whose two population sets exceed 32 MiB store around the cache.
def test_d2q9_streaming_grid_matches_the_reference():
    w, h = 512, 520
    sim, ref = make2(w, h, 0.03, (1e-5, 0.0))
    sim.add_circular_obstacle(100, 260, 30)
    ref.wall[:, :] = np.array([[sim.get_boundary(x, y) == LbmBoundary.NoSlipWall
                                for x in range(w)] for y in range(h)])
    sim.set_lid_velocity([0.05, 0.0])
    ref.lid = (0.05, 0.0)
    for k in range(3):
        if k == 2:
            lbm.zou_he_velocity_inlet(sim, INF)  # non-finite rows in a streaming grid
            ref.inlet(INF)
        sim.step()
        ref.step()
    check2(sim, ref)


# Widths of whole 8-, 4- and 2-double vectors.
@pytest.mark.parametrize("w", [512, 516, 514])
def test_world_grid_streaming_matches_the_reference(w):
    cfg = world.PyLbmConfig(w, 512, 0.02)
    cfg.body_force = [1e-5, 2e-5]
    g, ref = world.PyLbmGrid(cfg), WorldGridReference(w, 512, cfg.omega(), (1e-5, 2e-5))
    for _ in range(3):
        g.step()
        ref.step()
    assert same_bits(g.density_field(), ref.density_field())
    assert same_bits(g.velocity_field(), ref.velocity_field())


@pytest.mark.parametrize("dims, steps", [((8, 3, 2), 6), ((16, 2, 3), 6), ((12, 3, 2), 6),
                                         ((6, 2, 3), 6), ((64, 40, 48), 2), ((60, 44, 48), 2)])
def test_d3q19_vector_rows_match_the_reference(dims, steps):
    nx, ny, nz = dims
    cfg = lbm.PyLbm3dConfig(nx, ny, nz, 0.05)
    cfg.init_velocity = [0.01, 0.02, -0.01]
    cfg.body_force = [1e-4, 0.0, -1e-4]
    sim = lbm.PyLbm3dSimulation(cfg)
    ref = D3q19Reference(nx, ny, nz, 0.05, 1.0, (0.01, 0.02, -0.01), (1e-4, 0.0, -1e-4))
    for x in range(0, nx, 3):
        for z in range(nz):
            sim.set_boundary(x, ny - 1, z, LbmBoundary.NoSlipWall)
            ref.wall[z, ny - 1, x] = True
    for k in range(steps):
        if k == steps - 1:
            lbm.apply_moving_wall_3d(sim, nz - 1, [INF, 0.0, 0.0])
            ref.moving_wall(nz - 1, [INF, 0.0, 0.0])
        sim.step()
        ref.step()
    assert same_bits(sim.density_field(), ref.density_field())
    # The reference's velocity of every cell of a few z layers, its moments formed once.
    rho, *j = moments19(ref.f)
    zs = range(0, nz, max(1, nz // 3))
    with np.errstate(all="ignore"):
        dead = ref.wall | (rho < 1e-15)
        want = [np.where(dead, 0.0, jk / rho)[zs].ravel() for jk in j]
    got = np.array([sim.velocity_at(x, y, z) for z in zs for y in range(ny) for x in range(nx)])
    assert same_bits(got, np.stack(want, axis=1))


# Walls put up and taken down between steps: the list of wall cells the step bounces back at
# follows every change of kind, in both lattices, through scalar and vector rows.
@pytest.mark.parametrize("w", [3, 16])
def test_walls_changed_between_steps_are_followed(w):
    sim, ref = make2(w, 4, 0.05, (1e-4, 0.0))
    changes = {1: [(0, 1, True), (w - 1, 2, True)], 3: [(0, 1, False)],
               4: [(w // 2, 0, True), (w - 1, 2, False)]}
    cfg = lbm.PyLbm3dConfig(w, 3, 2, 0.05)
    cfg.body_force = [1e-4, 0.0, 0.0]
    sim3, ref3 = lbm.PyLbm3dSimulation(cfg), D3q19Reference(w, 3, 2, 0.05, force=(1e-4, 0.0, 0.0))
    for k in range(6):
        for x, y, on in changes.get(k, []):
            kind = LbmBoundary.NoSlipWall if on else LbmBoundary.Fluid
            sim.set_boundary(x, y, kind)
            ref.wall[y, x] = on
            sim3.set_boundary(x, y % 3, 1, kind)
            ref3.wall[1, y % 3, x] = on
        sim.step()
        ref.step()
        sim3.step()
        ref3.step()
        check2(sim, ref)
        assert same_bits(sim3.density_field(), ref3.density_field())
