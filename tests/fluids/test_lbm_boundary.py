import pytest

from kinetra import lbm

LbmBoundary = lbm.LbmBoundary


def sim3(nx=3, ny=2, nz=3):
    return lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig(nx, ny, nz, 0.1))


def layer(sim, z):
    nx, ny, _ = sim.dimensions()
    return [(sim.density_at(x, y, z), sim.velocity_at(x, y, z)) for y in range(ny) for x in range(nx)]


def test_moving_wall_sets_one_layer():
    sim = sim3()
    before = layer(sim, 0)
    lbm.apply_moving_wall_3d(sim, 1, [0.1, 0.0, 0.0])
    for d, u in layer(sim, 1):
        assert d == pytest.approx(1.0, abs=1e-14)
        assert u == pytest.approx([0.1, 0.0, 0.0], rel=1e-12, abs=1e-15)
    assert layer(sim, 0) == before and sim.step_count == 0


def test_moving_wall_vector_lengths_and_range():
    a, b = sim3(), sim3()
    lbm.apply_moving_wall_3d(a, 0, [0.1, 0.2])  # too short: at rest
    assert a.velocity_at(1, 1, 0) == pytest.approx([0.0, 0.0, 0.0], abs=1e-15)
    lbm.apply_moving_wall_3d(a, 2, [0.1, 0.2, 0.3, 0.4])
    lbm.apply_moving_wall_3d(b, 2, (0.1, 0.2, 0.3))
    assert a.density_field() == b.density_field()
    before = a.density_field()
    lbm.apply_moving_wall_3d(a, 3, [0.5, 0.0, 0.0])
    assert a.density_field() == before
    with pytest.raises(TypeError, match="vel"):
        lbm.apply_moving_wall_3d(a, 0, "abc")
    with pytest.raises(OverflowError):
        lbm.apply_moving_wall_3d(a, -1, [0.0])
    with pytest.raises(TypeError, match="sim"):
        lbm.apply_moving_wall_3d(lbm.PyLbmSimulation(lbm.PyLbmConfig(2, 2, 0.1)), 0, [0.0])


def test_moving_wall_floors_density_and_overwrites_walls():
    cfg = lbm.PyLbm3dConfig(2, 2, 2, 0.1)
    cfg.init_density = 0.0
    sim = lbm.PyLbm3dSimulation(cfg)
    sim.set_boundary(0, 0, 0, LbmBoundary.NoSlipWall)
    lbm.apply_moving_wall_3d(sim, 0, [0.0, 0.0, 0.05])
    assert sim.density_at(0, 0, 0) == pytest.approx(0.01, rel=1e-14)
    assert sim.density_at(1, 1, 0) == pytest.approx(0.01, rel=1e-14)
    assert sim.density_at(1, 1, 1) == 0.0


def test_velocity_inlet():
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig.lid_driven_cavity())
    sim.run(2)
    edge = (sim.density_at(0, 0), sim.density_at(0, 63))
    lbm.zou_he_velocity_inlet(sim, 0.05)
    # At rest every population is its weight: rho = (4/9 + 2/9 + 2 * (1/9 + 2/36)) / (1 - ux).
    expected = (4 / 9 + 1 / 9 + 1 / 9 + 2 * (1 / 9 + 1 / 36 + 1 / 36)) / (1 - 0.05)
    for y in range(1, 63):
        assert sim.density_at(0, y) == pytest.approx(expected, rel=1e-12)
        assert sim.velocity_at(0, y) == pytest.approx([0.05, 0.0], rel=1e-12, abs=1e-15)
    assert (sim.density_at(0, 0), sim.density_at(0, 63)) == edge
    assert sim.density_at(1, 5) == pytest.approx(1.0, abs=1e-14)
    once = sim.get_density_field()
    lbm.zou_he_velocity_inlet(sim, 0.05)
    assert sim.get_density_field() == pytest.approx(once, rel=1e-14)


def test_pressure_outlet():
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(6, 5, 0.1))
    lbm.zou_he_velocity_inlet(sim, 0.1)
    sim.run(4)
    lbm.zou_he_pressure_outlet(sim)
    for y in range(1, 4):
        assert sim.density_at(5, y) == sim.density_at(4, y)
        assert sim.velocity_at(5, y) == sim.velocity_at(4, y)
    state = sim.get_density_field()
    lbm.zou_he_pressure_outlet(sim)
    assert sim.get_density_field() == state
    # One cell wide: each row takes the populations of the row below, already copied.
    thin = lbm.PyLbmSimulation(lbm.PyLbmConfig(1, 5, 0.1))
    thin.reset_to_equilibrium(2.0, 0.0, 0.0)
    lbm.zou_he_velocity_inlet(thin, 0.1)
    assert thin.density_at(0, 1) != thin.density_at(0, 0)
    lbm.zou_he_pressure_outlet(thin)
    assert thin.density_at(0, 1) == thin.density_at(0, 2) == thin.density_at(0, 3) == thin.density_at(0, 0)


@pytest.mark.parametrize("h", [1, 2])
def test_low_grids_are_left_alone(h):
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(4, h, 0.1))
    before = sim.get_density_field()
    lbm.zou_he_velocity_inlet(sim, 0.2)
    lbm.zou_he_pressure_outlet(sim)
    assert sim.get_density_field() == before
    lbm.zou_he_pressure_outlet(lbm.PyLbmSimulation(lbm.PyLbmConfig(0, h, 0.1)))


@pytest.mark.parametrize("w, h", [(4, 0), (0, 3), (0, 0)])
def test_missing_cells_raise_the_panic_exception(w, h):
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(w, h, 0.1))
    for call in (lambda: lbm.zou_he_velocity_inlet(sim, 0.1), lambda: lbm.zou_he_pressure_outlet(sim)):
        with pytest.raises(BaseException) as e:
            call()
        assert not isinstance(e.value, Exception)


def test_argument_errors_leave_the_simulation_free():
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(4, 4, 0.1))
    with pytest.raises(TypeError, match="ux_in"):
        lbm.zou_he_velocity_inlet(sim, "fast")
    sim.step()  # not left borrowed
    with pytest.raises(TypeError, match="sim"):
        lbm.zou_he_pressure_outlet(lbm.PyLbm3dSimulation(lbm.PyLbm3dConfig.small()))
