import pytest

from kinetra import world

ConstraintType = world.ConstraintType
PyConstraint = world.PyConstraint


def test_constraint_type_values():
    assert [int(v) for v in (ConstraintType.Distance, ConstraintType.PointToPoint, ConstraintType.Hinge,
                             ConstraintType.Slider)] == [0, 1, 2, 3]
    assert ConstraintType.Hinge == 2 and ConstraintType.Slider != ConstraintType.Distance
    assert repr(ConstraintType.PointToPoint) == "ConstraintType.PointToPoint"
    assert ConstraintType.__doc__ == "Type of constraint between two bodies."
    with pytest.raises(TypeError):
        ConstraintType()
    with pytest.raises(TypeError):
        hash(ConstraintType.Hinge)


@pytest.mark.parametrize(
    "make",
    [
        lambda: PyConstraint.distance(1, 0, 1, [0, 0, 0], (1.0, 0, 0), -2.0),
        lambda: PyConstraint.point_to_point(2, 3, 3, (1, 2, 3)),
        lambda: PyConstraint.hinge(7, 0, 1, (1, 2, 3), (0, 0, 5)),
        lambda: PyConstraint.hinge(handle=7, body_a=0, body_b=1, pivot=[1, 2, 3], axis=[0, 0, 0]),
    ],
)
def test_factories(make):
    c = make()
    assert type(c) is PyConstraint
    assert c.set_enabled(False) is None
    assert c.set_enabled(True) is None


@pytest.mark.parametrize(
    "call, exc",
    [
        (lambda: PyConstraint.distance(-1, 0, 1, [0, 0, 0], [0, 0, 0], 1.0), OverflowError),
        (lambda: PyConstraint.distance(2**32, 0, 1, [0, 0, 0], [0, 0, 0], 1.0), OverflowError),
        (lambda: PyConstraint.point_to_point(1.0, 0, 1, [0, 0, 0]), TypeError),
        (lambda: PyConstraint.point_to_point(1, 0, 1, [0, 0]), ValueError),
        (lambda: PyConstraint.point_to_point(1, 0, 1, "abc"), TypeError),
        (lambda: PyConstraint.hinge(1, 0, 1, [0, 0, 0]), TypeError),
        (lambda: PyConstraint.hinge(1, 0, 1, [0, 0, 0], [0, 1, 0], 5), TypeError),
        (lambda: PyConstraint.point_to_point(1, 0, 1, [0, 0, 0]).set_enabled(1), TypeError),
    ],
)
def test_errors(call, exc):
    with pytest.raises(exc):
        call()


def test_no_constructor_and_docs():
    with pytest.raises(TypeError):
        PyConstraint()
    assert PyConstraint.__doc__ == "A constraint between two rigid bodies."
    assert PyConstraint.distance.__text_signature__ == "(handle, body_a, body_b, anchor_a, anchor_b, distance)"
    assert PyConstraint.set_enabled.__text_signature__ == "($self, enabled)"
    assert PyConstraint.hinge.__doc__ == "Create a hinge constraint around `axis` at `pivot`."
