"""Lattice fields that go non-finite or carry signed zeros must still follow the scheme as written:
the fused kernels shorten e_i . u and some momentum sums where that is exact for finite values, and
must fall back to every term (0 * inf is NaN) for the cells where it is not."""
import random

import pytest

from kinetra import lbm, world
from fluid_reference import D2q9Reference, D3q19Reference, WorldGridReference, same_bits

INF, NAN = float("inf"), float("nan")
LbmBoundary = lbm.LbmBoundary


# ---- D2Q9 of lbm -----------------------------------------------------------------------------
def apply2(sim, ref, op):
    kind, *args = op
    if kind == "walls":  # a list of cells
        for x, y in args[0]:
            sim.set_boundary(x, y, LbmBoundary.NoSlipWall)
            ref.wall[y, x] = True
    elif kind == "enclose":
        sim.add_enclosing_walls()
        ref.wall[0, :] = ref.wall[-1, :] = ref.wall[:, 0] = ref.wall[:, -1] = True
    elif kind == "lid":
        sim.set_lid_velocity(list(args[0]))
        ref.lid = args[0]
    elif kind == "reset":
        sim.reset_to_equilibrium(*args)
        ref.reset(*args)
    elif kind == "inlet":
        lbm.zou_he_velocity_inlet(sim, args[0])
        ref.inlet(args[0])
    elif kind == "outlet":
        lbm.zou_he_pressure_outlet(sim)
        ref.outlet()
    elif kind == "step":
        sim.step()
        ref.step()
        check2(sim, ref)
    else:
        raise AssertionError(kind)


def check2(sim, ref):
    assert same_bits(sim.get_density_field(), ref.density_field())
    assert same_bits(sim.get_velocity_field(), ref.velocity_field())


def column(x, h):
    return [(x, y) for y in range(h)]


STEP = ("step",)
# (w, h, viscosity, init density, init velocity, body force, operations)
D2Q9_CASES = {
    # Walls on both sides of a one-cell channel: the fluid column keeps the rest and vertical
    # populations of its own collision, which a shortened e.u would leave at -inf, not NaN.
    "infinite force across a channel": (3, 4, 0.05, 1.0, (0.01, 0.0), (INF, 0.0),
                                        [("walls", column(0, 4) + column(2, 4)), STEP, STEP, STEP]),
    "infinite force along walls rows": (4, 3, 0.05, 1.0, (0.0, 0.0), (0.0, -INF),
                                        [("walls", [(x, y) for x in range(4) for y in (0, 2)]),
                                         STEP, STEP]),
    "infinite lid speed across the lid": (5, 5, 0.02, 1.0, (0.0, 0.0), (0.0, 0.0),
                                          [("enclose",), ("lid", (0.0, INF)), STEP, STEP, STEP]),
    "infinite lid speed along the lid": (4, 6, 0.05, 1.0, (0.0, 0.0), (0.0, 0.0),
                                         [("lid", (-INF, 0.0)), STEP, STEP]),
    "NaN lid speed": (4, 4, 0.05, 1.0, (0.0, 0.0), (0.0, 0.0), [("lid", (NAN, 0.0)), STEP, STEP]),
    "negative-zero lid and force": (5, 4, 0.05, 1.0, (0.0, -0.0), (-0.0, -0.0),
                                    [("lid", (-0.0, -0.0)), STEP, STEP]),
    "negative-zero density, omega above one": (4, 3, 0.02, 1.0, (0.0, 0.0), (0.0, -0.0),
                                               [("reset", -0.0, 0.0, -0.0), STEP, STEP]),
    "negative-zero density, omega below one": (4, 3, 0.5, 1.0, (0.0, 0.0), (0.0, 0.0),
                                               [("walls", [(1, 1)]), ("reset", -0.0, -0.0, 0.0),
                                                STEP, STEP]),
    "reset to an infinite velocity": (4, 4, 0.05, 1.0, (0.0, 0.0), (0.0, 0.0),
                                      [("walls", column(1, 4)), ("reset", 1.0, INF, 0.0), STEP]),
    "reset to an infinite density": (4, 3, 0.05, 1.0, (0.0, 0.0), (1e-3, 0.0),
                                     [("reset", INF, 0.02, 0.0), STEP, STEP]),
    "inlet at unit speed divides by zero": (5, 5, 0.05, 1.0, (0.0, 0.0), (0.0, 0.0),
                                            [("inlet", 1.0), STEP, ("outlet",), STEP, STEP]),
    "infinite inlet speed": (5, 4, 0.05, 1.0, (0.0, 0.0), (0.0, 0.0),
                             [("walls", column(1, 4)), ("inlet", INF), STEP, STEP]),
    "NaN inlet speed": (3, 4, 0.05, 1.0, (0.0, 0.0), (0.0, 0.0), [("inlet", NAN), STEP]),
    "outlet copies non-finite cells": (1, 5, 0.05, 1.0, (0.0, 0.0), (0.0, 0.0),
                                       [("inlet", 1.0), ("outlet",), STEP]),
    "infinite initial velocity beside walls": (4, 4, 0.05, 1.0, (INF, 0.0), (0.0, 0.0),
                                               [("walls", column(0, 4)), STEP, STEP]),
    "NaN initial density": (3, 3, 0.05, NAN, (0.0, 0.0), (0.0, 0.0), [STEP]),
    "negative-zero initial density": (3, 4, 0.05, -0.0, (0.0, -0.0), (0.0, 0.0), [STEP, STEP]),
    "NaN force": (4, 3, 0.05, 1.0, (0.0, 0.0), (NAN, 0.0), [("walls", [(0, 0)]), STEP]),
}


@pytest.mark.parametrize("case", list(D2Q9_CASES), ids=list(D2Q9_CASES))
def test_d2q9_non_finite_and_signed_zero_fields_follow_the_scheme(case):
    w, h, nu, rho0, u0, force, ops = D2Q9_CASES[case]
    cfg = lbm.PyLbmConfig(w, h, nu)
    cfg.init_density = rho0
    cfg.init_velocity = list(u0)
    cfg.body_force = list(force)
    sim, ref = lbm.PyLbmSimulation(cfg), D2q9Reference(w, h, nu, rho0, u0, force)
    check2(sim, ref)
    for op in ops:
        apply2(sim, ref, op)
    assert same_bits(sim.speed_field(), ref.speed_field())
    assert same_bits(sim.vorticity_field(), ref.vorticity_field())
    stats = sim.collect_stats()
    assert same_bits([sim.enstrophy(), stats.enstrophy], [ref.enstrophy()] * 2)
    assert same_bits([sim.max_speed(), stats.max_speed], [ref.max_speed()] * 2)
    assert same_bits([sim.mean_density(), stats.mean_density], [ref.mean_density()] * 2)


# ---- D3Q19 -----------------------------------------------------------------------------------
def check3(sim, ref):
    assert same_bits(sim.density_field(), ref.density_field())
    nz, ny, nx = ref.wall.shape
    got = [sim.velocity_at(x, y, z) for z in range(nz) for y in range(ny) for x in range(nx)]
    want = [ref.velocity(x, y, z) for z in range(nz) for y in range(ny) for x in range(nx)]
    assert same_bits(got, want)


def all_but(dims, keep):
    nx, ny, nz = dims
    return [(x, y, z) for z in range(nz) for y in range(ny) for x in range(nx) if (x, y, z) not in keep]


def plane_z(dims, z):
    return [(x, y, z) for y in range(dims[1]) for x in range(dims[0])]


# (dims, init density, init velocity, body force, walls, operations); "wall" ops are
# apply_moving_wall_3d calls, an integer is a number of steps.
D3Q19_CASES = {
    # One fluid cell among walls: with an infinite force its rest population is NaN by the
    # scheme; a shortened e.u gives -inf. The moving-wall calls first bring every layer back
    # to finite populations (a NaN density counts as 0.01).
    "enclosed cell with an infinite force": ((3, 3, 3), 1.0, (0.0, 0.0, 0.0), (INF, 0.0, 0.0),
                                             all_but((3, 3, 3), {(1, 1, 1)}),
                                             [("wall", 0, [0.0] * 3), ("wall", 1, [0.0] * 3),
                                              ("wall", 2, [0.0] * 3), 1, 1, 1]),
    "moving wall at infinite speed on a wall plane": ((3, 2, 4), 1.0, (0.0, 0.0, 0.0),
                                                      (0.0, 0.0, 0.0), plane_z((3, 2, 4), 1),
                                                      [("wall", 1, [0.0, 0.0, INF]), 1, 1]),
    "moving wall at infinite speed in fluid": ((2, 3, 3), 1.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0),
                                               [], [("wall", 0, [INF, -INF, 0.0]), 1, 1]),
    "moving wall at NaN speed": ((3, 2, 3), 1.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0),
                                 plane_z((3, 2, 3), 2), [("wall", 1, [NAN, 0.0, 0.0]), 2]),
    "negative-zero density and velocity": ((2, 2, 3), -0.0, (-0.0, 0.0, -0.0), (0.0, -0.0, 0.0),
                                           [(0, 0, 0)], [1, 1]),
    "infinite initial density": ((2, 3, 2), INF, (0.01, 0.0, 0.0), (0.0, 0.0, 0.0),
                                 [(1, 1, 1)], [1, 1]),
}


@pytest.mark.parametrize("case", list(D3Q19_CASES), ids=list(D3Q19_CASES))
def test_d3q19_non_finite_and_signed_zero_fields_follow_the_scheme(case):
    dims, rho0, u0, force, walls, ops = D3Q19_CASES[case]
    cfg = lbm.PyLbm3dConfig(*dims, 0.05)
    cfg.init_density = rho0
    cfg.init_velocity = list(u0)
    cfg.body_force = list(force)
    sim, ref = lbm.PyLbm3dSimulation(cfg), D3q19Reference(*dims, 0.05, rho0, u0, force)
    for x, y, z in walls:
        sim.set_boundary(x, y, z, LbmBoundary.NoSlipWall)
        ref.wall[z, y, x] = True
    check3(sim, ref)
    for op in ops:
        if isinstance(op, int):
            sim.run(op)
            for _ in range(op):
                ref.step()
        else:
            lbm.apply_moving_wall_3d(sim, op[1], op[2])
            ref.moving_wall(op[1], op[2])
        check3(sim, ref)


# ---- random scenes ---------------------------------------------------------------------------
# Small grids of random sizes (cell counts of 8 included), random walls and random injections of
# special and ordinary values, each checked step by step against the reference.
SPECIAL = [INF, -INF, NAN, -0.0, 0.0, 1e308, 0.05, -0.03, 1.0]


def value(r):
    return r.choice(SPECIAL) if r.random() < 0.5 else r.uniform(-0.05, 0.05)


def some(r, n):
    return tuple(value(r) if r.random() < 0.3 else 0.0 for _ in range(n))


@pytest.mark.parametrize("seed", range(0, 150, 10))
def test_random_d2q9_scenes_follow_the_scheme(seed):
    for s in range(seed, seed + 10):
        r = random.Random(s)
        w, h = r.randint(1, 6), r.randint(1, 6)
        nu, rho0 = r.choice([0.01, 0.05, 0.5]), r.choice([1.0, 0.9, -0.0, NAN])
        u0, force = some(r, 2), some(r, 2)
        cfg = lbm.PyLbmConfig(w, h, nu)
        cfg.init_density, cfg.init_velocity, cfg.body_force = rho0, list(u0), list(force)
        sim, ref = lbm.PyLbmSimulation(cfg), D2q9Reference(w, h, nu, rho0, u0, force)
        apply2(sim, ref, ("walls", [(r.randrange(w), r.randrange(h)) for _ in range(r.randint(0, w * h))]))
        for _ in range(6):
            c = r.random()
            if c < 0.15 and h >= 3:
                apply2(sim, ref, ("inlet", value(r)))
            elif c < 0.25 and h >= 3:
                apply2(sim, ref, ("outlet",))
            elif c < 0.35:
                apply2(sim, ref, ("lid", (value(r), value(r))))
            elif c < 0.45:
                apply2(sim, ref, ("reset", r.choice([1.0, -0.0, INF, NAN]), value(r), value(r)))
            apply2(sim, ref, STEP)
        assert same_bits(sim.vorticity_field(), ref.vorticity_field()), s
        assert same_bits([sim.max_speed(), sim.mean_density()], [ref.max_speed(), ref.mean_density()]), s


@pytest.mark.parametrize("seed", range(1200, 1260, 10))
def test_random_d3q19_scenes_follow_the_scheme(seed):
    for s in range(seed, seed + 10):
        r = random.Random(s)
        dims = (r.randint(1, 4), r.randint(1, 4), r.randint(1, 4))
        rho0, u0, force = r.choice([1.0, -0.0, NAN, INF]), some(r, 3), some(r, 3)
        cfg = lbm.PyLbm3dConfig(*dims, 0.05)
        cfg.init_density, cfg.init_velocity, cfg.body_force = rho0, list(u0), list(force)
        sim, ref = lbm.PyLbm3dSimulation(cfg), D3q19Reference(*dims, 0.05, rho0, u0, force)
        for _ in range(r.randint(0, dims[0] * dims[1] * dims[2])):
            x, y, z = (r.randrange(n) for n in dims)
            sim.set_boundary(x, y, z, LbmBoundary.NoSlipWall)
            ref.wall[z, y, x] = True
        for _ in range(5):
            if r.random() < 0.4:
                z, vel = r.randrange(dims[2] + 1), [value(r) for _ in range(r.choice([2, 3, 3]))]
                lbm.apply_moving_wall_3d(sim, z, vel)
                ref.moving_wall(z, vel)
            sim.step()
            ref.step()
            check3(sim, ref)


# ---- the world's grid and its flat-array binding ---------------------------------------------
@pytest.mark.parametrize("viscosity, force", [
    (0.05, (INF, 0.0)),
    (0.05, (0.0, NAN)),
    (0.05, (-0.0, -0.0)),
    (-1.0 / 6.0, (0.0, 0.0)),  # omega = 1 / 0: infinite
    (NAN, (0.0, 0.0)),
    (-0.1, (1e-3, -2e-3)),  # omega 5: the populations grow until they overflow
    (0.05, (1e308, 0.0)),
])
def test_world_grid_non_finite_fields_follow_the_scheme(viscosity, force):
    cfg = world.PyLbmConfig(4, 3, 0.05)
    cfg.viscosity = viscosity
    cfg.body_force = list(force)
    g, b = world.PyLbmGrid(cfg), world.PyLbmBinding.from_config(cfg)
    ref = WorldGridReference(4, 3, cfg.omega(), force)
    for _ in range(40 if viscosity == -0.1 else 3):
        g.step()
        b.step()
        ref.step()
        for dens, vel in ((g.density_field(), g.velocity_field()),
                          (b.get_density_flat(), b.get_velocity_flat())):
            assert same_bits(dens, ref.density_field())
            assert same_bits(vel, ref.velocity_field())
    speeds = ref.speed_field()
    assert same_bits(b.get_speed_flat(), speeds)
    numbers = [s for s in speeds if s == s]
    assert same_bits([b.max_speed()], [max([0.0] + numbers)])
    total = 0.0
    for d in ref.density_field():
        total = total + d
    assert same_bits([b.mean_density()], [total / 12])
