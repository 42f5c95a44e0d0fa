import math

import pytest

from kinetra import rigid

C = rigid.PyCollider
S = rigid.PyShapeType
K = 4.1887902047863905


def test_default_collider():
    c = C()
    assert c.shape is S.Sphere
    assert c.half_extents == [0.5, 0.5, 0.5]
    assert (c.radius, c.friction, c.restitution) == (0.5, 0.5, 0.3)
    assert c.offset == [0.0, 0.0, 0.0]
    assert c.is_sensor is False
    assert c.volume() == 0.5 * 0.5 * 0.5 * K
    assert c.volume() == pytest.approx(math.pi / 6)
    assert repr(c) == "PyCollider(shape=Sphere, radius=0.5)"


def test_constructor_arguments():
    c = C(radius=2.0, friction=0.1, restitution=0.9)
    assert c.half_extents == [2.0, 2.0, 2.0]
    assert (c.radius, c.friction, c.restitution) == (2.0, 0.1, 0.9)
    assert C(-1.0).volume() == -1.0 * -1.0 * -1.0 * K


@pytest.mark.parametrize(
    "extents, radius",
    [((1.0, 2.0, 3.0), 1.0), ((3.0, 2.0, 1.0), 1.0), ((float("nan"), 2.0, 3.0), 2.0),
     ((2.0, float("nan"), 0.5), 0.5), ((1.0, 2.0, float("nan")), 1.0)],
)
def test_box_radius_skips_nan(extents, radius):
    c = C.box_collider(*extents)
    assert c.radius == radius
    assert c.shape is S.Box


def test_box_all_nan_radius_is_nan():
    assert math.isnan(C.box_collider(math.nan, math.nan, math.nan).radius)


def test_box_and_capsule():
    b = C.box_collider(1, 2, 3)
    assert b.half_extents == [1.0, 2.0, 3.0]
    assert b.volume() == 48.0
    assert (b.friction, b.restitution, b.offset, b.is_sensor) == (0.5, 0.3, [0.0, 0.0, 0.0], False)
    assert repr(b) == "PyCollider(shape=Box, radius=1)"
    cap = C.capsule_collider(0.5, 1.0)
    assert cap.shape is S.Capsule
    assert cap.half_extents == [0.5, 1.0, 0.0]
    assert cap.radius == 0.5
    assert cap.volume() == 2.0 * 1.0 * (math.pi * 0.5 * 0.5) + 0.5 * K * 0.5 * 0.5
    assert cap.volume() == pytest.approx(2 * math.pi / 3)
    assert repr(cap) == "PyCollider(shape=Capsule, radius=0.5)"
    assert C.box_collider(-1, 2, 3).volume() == -48.0


def test_assigning_shape_changes_volume():
    c = C()
    for kind in (S.ConvexHull, S.TriMesh):
        c.shape = kind
        assert c.volume() == 0.0
        assert repr(c) == f"PyCollider(shape={repr(kind).split('.')[1]}, radius=0.5)"
    c.shape = S.Box
    assert c.volume() == 1.0


def test_attributes_roundtrip_and_copies():
    c = C()
    c.half_extents = (1, 2, 3)
    c.offset = [0.5, -1, 2]
    c.is_sensor = True
    c.friction = -4
    got = c.half_extents
    got[0] = 99.0
    assert c.half_extents == [1.0, 2.0, 3.0]
    assert c.offset == [0.5, -1.0, 2.0]
    assert c.is_sensor is True and c.friction == -4.0


@pytest.mark.parametrize(
    "attr, value, exc",
    [
        ("shape", 1, TypeError),
        ("is_sensor", 1, TypeError),
        ("radius", "x", TypeError),
        ("half_extents", [1.0, 2.0], ValueError),
        ("offset", "abc", TypeError),
        ("offset", [1.0, 2.0, 3.0, 4.0], ValueError),
    ],
)
def test_bad_assignments_leave_collider_unchanged(attr, value, exc):
    c = C()
    before = getattr(c, attr)
    with pytest.raises(exc):
        setattr(c, attr, value)
    assert getattr(c, attr) == before
    with pytest.raises(AttributeError, match="property has no deleter"):
        delattr(c, attr)


def test_length_message():
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 2\)$"):
        C().offset = [1.0, 2.0]


def test_signatures():
    assert C.__text_signature__ == "(radius=0.5, friction=0.5, restitution=0.3)"
    assert C.__doc__.endswith("A collider attached to a rigid body.")
    assert C.box_collider.__text_signature__ == "(hx, hy, hz)"
    assert C.capsule_collider.__text_signature__ == "(radius, half_height)"
    assert C.volume.__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        C.box_collider(1.0, 2.0)
