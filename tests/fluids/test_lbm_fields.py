import math

import pytest

from kinetra import lbm

LbmBoundary = lbm.LbmBoundary


def cavity():
    return lbm.PyLbmSimulation(lbm.PyLbmConfig.lid_driven_cavity())


def test_fresh_cavity_fields_and_stats():
    sim = cavity()
    assert sim.velocity_at(10, 10) == [0.0, 0.0]
    assert sim.max_speed() == 0.0 and sim.enstrophy() == 0.0
    assert math.copysign(1.0, sim.enstrophy()) == 1.0
    s = sim.collect_stats()
    assert (s.step_count, s.fluid_cell_count, s.wall_cell_count) == (0, 4096, 0)
    assert s.mean_density == pytest.approx(1.0, abs=1e-15)
    with pytest.raises(TypeError):
        lbm.LbmStats()
    with pytest.raises(AttributeError):
        s.step_count = 3


def test_out_of_range_reads():
    sim = cavity()
    assert sim.density_at(64, 0) == 0.0
    assert sim.velocity_at(0, 64) == [0.0, 0.0]


def test_walls_in_statistics():
    sim = cavity()
    sim.add_enclosing_walls()
    sim.set_lid_velocity([0.1, 0.0])
    sim.run(20)
    d = sim.get_density_field()
    v = sim.get_velocity_field()
    inner = [d[x + 64 * y] for y in range(1, 63) for x in range(1, 63)]
    assert sim.mean_density() == seq_sum(inner) / 3844
    # Walls report zero velocity but keep their density.
    assert sim.velocity_at(32, 63) == [0.0, 0.0] and sim.density_at(32, 63) > 0.0
    assert v[2 * (32 + 64 * 63)] == 0.0
    speeds = sim.speed_field()
    assert len(v) == 2 * len(d) == 2 * len(speeds) == 8192
    assert all(v[2 * k] == sim.velocity_at(k % 64, k // 64)[0] for k in range(0, 4096, 97))
    assert sim.max_speed() == max(speeds)
    assert speeds[5 + 64 * 62] == math.sqrt(v[2 * (5 + 64 * 62)] ** 2 + v[2 * (5 + 64 * 62) + 1] ** 2)
    st = sim.collect_stats()
    assert (st.step_count, st.wall_cell_count, st.fluid_cell_count) == (20, 252, 3844)
    assert (st.mean_density, st.max_speed, st.enstrophy) == (
        sim.mean_density(), sim.max_speed(), sim.enstrophy())
    sim.step()
    assert st.step_count == 20  # a snapshot


def test_inlet_cells_count_as_neither_but_enter_the_means():
    sim = cavity()
    sim.add_enclosing_walls()
    sim.set_boundary(0, 10, LbmBoundary.Inlet)
    assert sim.wall_cell_count() == 251 and sim.fluid_cell_count() == 3844
    assert sim.mean_density() == pytest.approx(1.0, abs=1e-15)


def test_body_force_is_not_reported_before_a_step():
    cfg = lbm.PyLbmConfig.channel_flow()
    sim = lbm.PyLbmSimulation(cfg)
    assert sim.velocity_at(3, 3) == [0.0, 0.0]


def seq_sum(xs):
    s = 0.0
    for x in xs:
        s += x
    return s


def test_vorticity():
    # A uniform flow has no vorticity; a wall neighbour enters the differences with velocity 0.
    cfg = lbm.PyLbmConfig(5, 5, 0.1)
    cfg.init_velocity = [0.05, 0.02]
    sim = lbm.PyLbmSimulation(cfg)
    assert all(w == pytest.approx(0.0, abs=1e-15) for w in sim.vorticity_field())
    # A wall beside an interior cell contributes zero velocity to the differences.
    sim.set_boundary(2, 3, LbmBoundary.NoSlipWall)
    w = sim.vorticity_field()
    ux = sim.velocity_at(2, 1)[0]
    assert w[2 + 5 * 2] == pytest.approx(-0.5 * (0.0 - ux), rel=1e-12)
    assert w[0] == 0.0 and w[4 + 5 * 4] == 0.0
    # A driven cavity: the field is the central differences of the reported velocities.
    cav = cavity()
    cav.add_enclosing_walls()
    cav.set_lid_velocity([0.1, 0.0])
    cav.run(30)
    v = cav.get_velocity_field()
    ux, uy = v[0::2], v[1::2]
    got = cav.vorticity_field()
    for y in range(64):
        for x in range(64):
            c = x + 64 * y
            if 1 <= x <= 62 and 1 <= y <= 62:
                want = 0.5 * (uy[c + 1] - uy[c - 1]) - 0.5 * (ux[c + 64] - ux[c - 64])
            else:
                want = 0.0
            assert got[c] == want
    assert cav.enstrophy() == seq_sum(0.5 * x * x for x in got) and cav.enstrophy() > 0.0
    narrow = lbm.PyLbmSimulation(lbm.PyLbmConfig(2, 6, 0.1))
    assert narrow.vorticity_field() == [0.0] * 12
    assert sim.enstrophy() == seq_sum(0.5 * x * x for x in w)


def test_reynolds_number():
    sim = cavity()
    sim.set_lid_velocity([0.1, 0.0])
    sim.step()
    u = sim.max_speed()
    assert u > 0.0
    assert sim.reynolds_number(2.0) == 0.0
    assert sim.reynolds_number(1.0) == pytest.approx(6 * u * 64 / 2, rel=1e-12)
    assert math.isnan(sim.reynolds_number(float("nan")))
