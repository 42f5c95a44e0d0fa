import math

import pytest

from kinetra import world


def test_rigid_body_inertia():
    b = world.PyRigidBody(3.0, [1, 2, 3])
    box = b.compute_moment_of_inertia_box()
    assert box.diagonal() == [13.0, 10.0, 5.0] and box.trace() == 28.0
    assert box.elements == [13.0, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 5.0]
    sphere = world.PyRigidBody(5.0, (9, 9, 9)).compute_moment_of_inertia_sphere(2.0)
    assert sphere.diagonal() == [8.0, 8.0, 8.0]
    b.mass = -1.0
    b.half_extents = (1, 1, 1)
    assert b.compute_moment_of_inertia_box().diagonal() == [-2.0 / 3.0] * 3


def test_inertia_tensor():
    t = world.InertiaTensor.from_diagonal(1, 2, 3)
    assert t.elements == [1, 0, 0, 0, 2, 0, 0, 0, 3]
    with pytest.raises(ValueError):
        t.elements = [1.0] * 8
    assert t.elements == [1, 0, 0, 0, 2, 0, 0, 0, 3]
    t.elements = list(range(9))
    assert t.trace() == 12.0


@pytest.mark.parametrize("cls", [world.ContactPair, world.InertiaTensor, world.SimStats])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        cls()


def test_aabb():
    u = world.PyAabb.unit()
    assert (u.min, u.max) == ([-0.5] * 3, [0.5] * 3)
    assert u.contains_point([0.5, 0.5, 0.5]) and not u.contains_point((0.6, 0, 0))
    assert not u.contains_point([math.nan, 0, 0])
    assert u.intersects(world.PyAabb([0.5, -0.5, -0.5], [1.5, 0.5, 0.5]))  # faces touch
    assert u.intersects(u)
    inv = world.PyAabb([1, 0, 0], [0, 1, 1])
    assert (inv.volume(), inv.surface_area(), inv.half_extents()) == (0.0, -2.0, [-0.5, 0.5, 0.5])
    b = world.PyAabb.from_center_half_extents([1, 1, 1], [1, 2, -1])
    assert (b.min, b.max, b.center()) == ([0, -1, 2], [2, 3, 0], [1, 1, 1])
    m = world.PyAabb([math.nan, 0, 0], [1, 1, 1]).merged(world.PyAabb([2, -1, 0], [3, 0, math.nan]))
    assert (m.min, m.max) == ([2, -1, 0], [3, 1, 1])
    with pytest.raises(TypeError):
        u.intersects(world.PySphere.unit())


def test_sphere():
    assert world.PySphere([0, 0, 0], -2.0).radius == 0.0
    s = world.PySphere([0, 0, 0], math.nan)
    assert s.radius == 0.0 and math.copysign(1, s.radius) == 1
    s.radius = -2.0
    assert s.radius == -2.0
    u = world.PySphere.unit()
    assert u.signed_distance([2, 0, 0]) == 1.0 and u.contains_point([1, 0, 0])
    assert u.overlaps(world.PySphere([2, 0, 0], 1.0))
    assert (u.surface_area(), u.volume()) == (12.566370614359172, 4.1887902047863905)
    box = u.aabb()
    assert isinstance(box, world.PyAabb) and (box.min, box.max) == ([-1] * 3, [1] * 3)


def test_convex_hull():
    h = world.PyConvexHull([])
    assert (h.aabb(), h.centroid(), h.support([1, 0, 0]), h.vertex_count()) == (None, None, None, 0)
    assert h.may_contain_point([0, 0, 0]) is False
    c = world.PyConvexHull.unit_cube()
    assert c.support([1, 0, 0]) == [0.5, 0.5, 0.5]  # ties go to the last vertex
    assert c.support([0, 0, 0]) == [-0.5, 0.5, 0.5]
    assert c.may_contain_point([0.5, 0.5, 0.5]) and c.centroid() == [0.0, 0.0, 0.0]
    box = c.aabb()
    assert (box.min, box.max) == ([-0.5] * 3, [0.5] * 3)
    h.vertices = ((1, 2, 3), [4, 5, 6])
    assert h.vertices == [[1, 2, 3], [4, 5, 6]] and h.vertex_count() == 2
    with pytest.raises(TypeError):
        world.PyConvexHull("abc")
