import pytest

import kinetra
from kinetra import SimConfig


def test_defaults_and_presets():
    c = SimConfig()
    assert c.gravity == (0.0, -9.81, 0.0)
    assert c.solver_iterations == 8
    assert c.sleep_enabled is True and c.ccd_enabled is True
    assert c.linear_sleep_threshold == 0.01 and c.angular_sleep_threshold == 0.01
    assert c.baumgarte_factor == 0.2
    assert SimConfig.earth_gravity().gravity == (0.0, -9.81, 0.0)
    z = SimConfig.zero_gravity()
    assert z.gravity == (0.0, 0.0, 0.0)
    assert (z.solver_iterations, z.linear_sleep_threshold, z.angular_sleep_threshold) == (8, 0.01, 0.01)
    assert (z.baumgarte_factor, z.sleep_enabled, z.ccd_enabled) == (0.2, True, True)


@pytest.mark.parametrize(
    "make, text",
    [
        (SimConfig, "SimConfig(gravity=(0.000, -9.810, 0.000), solver_iterations=8)"),
        (SimConfig.moon_gravity, "SimConfig(gravity=(0.000, -1.620, 0.000), solver_iterations=8)"),
        (lambda: SimConfig(-0.0004, 0.0625, 1.0005), "SimConfig(gravity=(-0.000, 0.062, 1.000), solver_iterations=8)"),
    ],
)
def test_repr(make, text):
    assert repr(make()) == text


def test_constructor_arguments():
    assert SimConfig(1, 2, 3).gravity == (1.0, 2.0, 3.0)
    assert all(type(x) is float for x in SimConfig(1, 2, 3).gravity)
    assert SimConfig(gy=0.5).gravity == (0.0, 0.5, 0.0)
    assert SimConfig.__text_signature__ == "(gx=0.0, gy=..., gz=0.0)"
    with pytest.raises(TypeError):
        SimConfig(gq=1.0)


def test_setters_store_unchanged():
    c = SimConfig()
    c.solver_iterations = 0
    c.baumgarte_factor = float("nan")
    c.linear_sleep_threshold = -1
    c.sleep_enabled = False
    assert repr(c).endswith("solver_iterations=0)")
    assert c.baumgarte_factor != c.baumgarte_factor
    assert c.linear_sleep_threshold == -1.0
    assert c.sleep_enabled is False
    c.solver_iterations = 4294967295
    assert c.solver_iterations == 4294967295


@pytest.mark.parametrize(
    "attr, value, exc, message",
    [
        ("gravity", [1.0, 2.0, 3.0], TypeError, "argument 'g': expected tuple, got list"),
        ("gravity", (1.0, 2.0), ValueError, "expected tuple of length 3, but got tuple of length 2"),
        ("gravity", (1.0, "x", 3.0), TypeError, "argument 'g': must be real number, not str"),
        ("solver_iterations", -1, OverflowError, None),
        ("solver_iterations", 2**32, OverflowError, None),
        ("solver_iterations", 1.5, TypeError, "argument 'v'"),
        ("sleep_enabled", 1, TypeError, "argument 'v'"),
        ("ccd_enabled", 0, TypeError, "argument 'v'"),
        ("baumgarte_factor", "0.1", TypeError, "argument 'v'"),
    ],
)
def test_setter_errors_leave_object_unchanged(attr, value, exc, message):
    c = SimConfig.moon_gravity()
    before = getattr(c, attr)
    with pytest.raises(exc) as info:
        setattr(c, attr, value)
    if message:
        assert str(info.value).startswith(message)
    assert getattr(c, attr) == before


def test_attributes_cannot_be_deleted_or_added():
    c = SimConfig()
    with pytest.raises(AttributeError, match="property has no deleter"):
        del c.gravity
    with pytest.raises(AttributeError):
        c.time_before_sleep = 1.0


def test_docstrings():
    assert SimConfig.gravity.__doc__ == "Gravity vector as `(gx, gy, gz)`."
    assert SimConfig.baumgarte_factor.__doc__ == "Baumgarte stabilisation factor (0\u20131, typical 0.1\u20130.3)."
    assert SimConfig.earth_gravity.__text_signature__ == "()"
    assert "earth_gravity()" in SimConfig.__doc__ and "solver_iterations = 16" in SimConfig.__doc__
    assert SimConfig.__module__ == "builtins"
