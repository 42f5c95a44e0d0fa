import math

import pytest

import kinetra
from kinetra import constraints as c

NAMES = [
    "SolverType", "IslandSleepState", "AxisLimits", "PyConstraintSolver", "PyJoint",
    "PyContactConstraint", "PidGains", "MotorThermal", "PyMotorConstraint", "PyIsland",
    "PyCCDResult", "PyPbdSolver", "PyControlSystem", "PyFrictionModel", "CachedImpulse",
    "PyWarmStart", "py_solve_pgs_iteration", "compute_jacobian", "compute_effective_mass",
    "clamp_impulse",
]


def test_submodule_shape():
    assert c.__name__ == "constraints"
    assert c.__all__ == NAMES
    assert "constraints" in kinetra.__all__
    for name in NAMES[:16]:
        assert getattr(c, name).__module__ == "builtins"
    with pytest.raises(ModuleNotFoundError):
        __import__("kinetra.constraints")


def test_joint_is_not_the_rigid_joint():
    rigid = getattr(kinetra, "rigid", None)
    if rigid is None or not hasattr(rigid, "PyJoint"):
        pytest.skip("rigid submodule not registered")
    assert rigid.PyJoint is not c.PyJoint


@pytest.mark.parametrize(
    "cls",
    [c.SolverType, c.IslandSleepState, c.AxisLimits, c.PyConstraintSolver, c.PyJoint,
     c.PyMotorConstraint, c.PyCCDResult, c.PyControlSystem, c.PyFrictionModel, c.CachedImpulse],
)
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_solver_type_enum():
    assert [int(v) for v in (c.SolverType.Pgs, c.SolverType.Tgs, c.SolverType.Si)] == [0, 1, 2]
    assert repr(c.SolverType.Si) == "SolverType.Si"
    assert c.SolverType.Tgs == 1 and c.SolverType.Tgs != c.SolverType.Pgs
    assert c.SolverType.__doc__ == "Constraint solver algorithm selection."
    with pytest.raises(TypeError):
        hash(c.SolverType.Pgs)


def test_axis_limits_factories():
    u = c.AxisLimits.unlimited([0, 0, 1])
    assert (u.lower, u.upper, u.enabled) == (-math.inf, math.inf, False)
    assert u.axis == [0.0, 0.0, 1.0]
    lim = c.AxisLimits.limited([0, 0, 2], 1.0, -1.0)  # crossed limits are kept as given
    assert (lim.axis, lim.lower, lim.upper, lim.enabled) == ([0.0, 0.0, 2.0], 1.0, -1.0, True)
    assert c.AxisLimits.__doc__ == "Joint axis and limit specification."
    assert c.AxisLimits.unlimited.__text_signature__ == "(axis)"


def test_axis_limits_attributes():
    lim = c.AxisLimits.limited([1, 0, 0], -1.0, 1.0)
    a1, a2 = lim.axis, lim.axis
    assert a1 is not a2
    a1[0] = 9.0
    assert lim.axis == [1.0, 0.0, 0.0]
    lim.axis = (0.0, 3.0, 4.0)
    lim.enabled = False
    lim.upper = 7.5
    assert (lim.axis, lim.lower, lim.upper, lim.enabled) == ([0.0, 3.0, 4.0], -1.0, 7.5, False)
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)"):
        lim.axis = [1.0, 2.0]
    with pytest.raises(TypeError):
        lim.enabled = 1
    with pytest.raises(TypeError):
        c.AxisLimits.limited([1, 0, 0], "a", 1.0)
    with pytest.raises(ValueError):
        c.AxisLimits.unlimited([1, 0])
    with pytest.raises(AttributeError, match="property has no deleter"):
        del lim.lower
