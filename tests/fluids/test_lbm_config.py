import math

import pytest

import kinetra
from kinetra import lbm, world

LbmBoundary = lbm.LbmBoundary


def test_registration_order():
    assert lbm.__all__ == [
        "LbmBoundary", "PyLbmConfig", "PyLbmSimulation", "PyLbm3dConfig", "PyLbm3dSimulation",
        "MrtRelaxation", "LbmStats", "apply_moving_wall_3d", "zou_he_velocity_inlet",
        "zou_he_pressure_outlet",
    ]
    assert lbm.__name__ == "lbm"
    names = ["PyLbmConfig", "PyLbmGrid", "PySphConfig", "PySphSim", "PyLbmBinding", "PySphBinding"]
    at = [world.__all__.index(n) for n in names]
    assert at == sorted(at) and at[1:4] == [at[0] + 1, at[0] + 2, at[0] + 3]
    assert kinetra.sph.__all__ == ["PySphConfig", "PySphSimulation"]
    assert lbm.zou_he_velocity_inlet.__text_signature__ == "(sim, ux_in)"
    assert lbm.PyLbmSimulation.run.__text_signature__ == "($self, steps)"


def test_boundary_enum():
    assert int(LbmBoundary.Outlet) == 4
    assert LbmBoundary.NoSlipWall == 1
    assert LbmBoundary.Fluid != LbmBoundary.Inlet
    assert repr(LbmBoundary.Periodic) == "LbmBoundary.Periodic"
    with pytest.raises(TypeError):
        LbmBoundary()
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(3, 3, 0.1))
    sim.set_boundary(1, 1, LbmBoundary.Outlet)
    assert sim.get_boundary(1, 1) is LbmBoundary.Outlet


def test_config_floor_and_omega():
    c = lbm.PyLbmConfig(64, 64, 0.0)
    assert c.viscosity == 1e-8 and c.omega() == 1 / (3e-8 + 0.5)
    c.viscosity = 0.0
    assert c.omega() == 2.0
    assert lbm.PyLbmConfig(4, 4, float("nan")).viscosity == 1e-8
    assert lbm.PyLbmConfig(4, 4, 0.25).viscosity == 0.25
    assert lbm.PyLbm3dConfig(1, 2, 3, -1.0).viscosity == 1e-8
    s = lbm.PyLbm3dConfig.small()
    assert (s.nx, s.ny, s.nz, s.viscosity, s.omega()) == (8, 8, 8, 0.1, 1 / 0.8)
    assert s.body_force == [0.0, 0.0, 0.0] and s.init_velocity == [0.0, 0.0, 0.0]


def test_presets():
    ch = lbm.PyLbmConfig.channel_flow()
    assert (ch.width, ch.height, ch.viscosity, ch.init_density) == (128, 32, 0.01, 1.0)
    assert ch.body_force == [0.0001, 0.0] and ch.init_velocity == [0.0, 0.0]
    cav = lbm.PyLbmConfig.lid_driven_cavity()
    assert (cav.width, cav.height, cav.body_force, cav.init_velocity) == (64, 64, [0.0, 0.0], [0.0, 0.0])


def test_vector_attributes():
    c = lbm.PyLbmConfig(4, 4, 0.1)
    c.body_force = [1.0]
    assert c.body_force == [0.0, 0.0]
    c.body_force = [1.0, 2.0, 3.0]
    assert c.body_force == [1.0, 2.0]
    c.init_velocity = (0.5, 0.25)
    assert c.init_velocity == [0.5, 0.25]
    with pytest.raises(TypeError):
        c.body_force = "ab"
    with pytest.raises(TypeError):
        c.body_force = [1.0, "x"]
    assert c.body_force == [1.0, 2.0]
    d = lbm.PyLbm3dConfig(2, 2, 2, 0.1)
    d.body_force = [1.0, 2.0]
    assert d.body_force == [0.0, 0.0, 0.0]
    d.body_force = [1.0, 2.0, 3.0, 4.0]
    assert d.body_force == [1.0, 2.0, 3.0]
    with pytest.raises(OverflowError):
        c.width = -1
    with pytest.raises(OverflowError):
        lbm.PyLbmConfig(-1, 4, 0.1)
    with pytest.raises(TypeError):
        lbm.PyLbmConfig(4, 4, "x")


def test_mrt_relaxation():
    m = lbm.MrtRelaxation(0.1)
    assert m.as_array() == [1.0, 1.4, 1.4, 1.0, 1.2, 1.0, 1.2, 1.25, 1.25]
    assert lbm.MrtRelaxation.from_viscosity(0.1).as_array() == m.as_array()
    m.s3 = 2.0
    assert m.as_array() == [1.0, 1.4, 1.4, 2.0, 1.2, 1.0, 1.2, 1.25, 1.25]
    assert math.isinf(lbm.MrtRelaxation(-1 / 6).s7)


def test_same_named_classes_refuse_each_other():
    with pytest.raises(TypeError, match="config"):
        lbm.PyLbmSimulation(world.PyLbmConfig(4, 4, 0.1))
    with pytest.raises(TypeError, match="config"):
        world.PyLbmGrid(lbm.PyLbmConfig(4, 4, 0.1))
    with pytest.raises(TypeError, match="config"):
        kinetra.sph.PySphSimulation(world.PySphConfig.water())
    with pytest.raises(TypeError, match="config"):
        world.PySphSim(kinetra.sph.PySphConfig.water())
    assert lbm.PyLbmConfig is not world.PyLbmConfig
