import math

import pytest

from kinetra import geometry

S = geometry.PyShape
Hull = geometry.PyConvexHull


@pytest.mark.parametrize("shape, volume, area, aabb", [
    (S.sphere(1.0), 4.1887902047863905, 12.566370614359172, ([-1.0] * 3, [1.0] * 3)),
    (S.box_shape(1, 2, 3), 48.0, 88.0, ([-1.0, -2.0, -3.0], [1.0, 2.0, 3.0])),
    (S.cone(1.0, 1.0), 2 * math.pi / 3, math.pi * (1 + math.sqrt(5)), ([-1.0] * 3, [1.0] * 3)),
    (S.torus(2.0, 0.5), math.pi ** 2, 39.47841760435743, ([-2.5, -0.5, -2.5], [2.5, 0.5, 2.5])),
    (S.capsule(1.0, 1.0), math.pi * (4 / 3 + 2), 8 * math.pi, ([-1.0, -2.0, -1.0], [1.0, 2.0, 1.0])),
    (S.cylinder(1.0, 2.0), 4 * math.pi, 10 * math.pi, ([-1.0, -2.0, -1.0], [1.0, 2.0, 1.0])),
])
def test_shape_measures(shape, volume, area, aabb):
    assert shape.volume() == pytest.approx(volume, rel=1e-15)
    assert shape.surface_area() == pytest.approx(area, rel=1e-15)
    assert shape.aabb() == aabb


def test_negative_parameters_are_kept():
    assert S.sphere(-1.0).aabb() == ([1.0, 1.0, 1.0], [-1.0, -1.0, -1.0])
    assert S.sphere(-1.0).volume() == -4.1887902047863905
    with pytest.raises(TypeError):
        S.sphere("1")


def test_box_hull():
    h = Hull.from_points([[0, 0, 0], [2, 3, 5]])
    assert h.get_vertices() == [[0.0, 0.0, 0.0], [2.0, 0.0, 0.0], [2.0, 3.0, 0.0], [0.0, 3.0, 0.0],
                                [0.0, 0.0, 5.0], [2.0, 0.0, 5.0], [2.0, 3.0, 5.0], [0.0, 3.0, 5.0]]
    assert h.get_faces() == [0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 5, 1, 0, 4, 5,
                             2, 7, 3, 2, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2]
    assert (h.volume(), h.surface_area()) == (30.0, 62.0)


@pytest.mark.parametrize("rows", [[], [[1, 2], [3]]])
def test_empty_hull(rows):
    h = Hull.from_points(rows)
    assert (h.get_vertices(), h.get_faces(), h.volume(), h.surface_area()) == ([], [], 0.0, 0.0)
    assert not h.gjk_overlap(Hull.from_points([[0, 0, 0], [1, 1, 1]]))
    assert not Hull.from_points([[0, 0, 0], [1, 1, 1]]).gjk_overlap(h)


def test_bounding_sphere_overlap():
    p = Hull.from_points([[0, 0, 0]])
    assert not p.gjk_overlap(Hull.from_points([[0, 0, 0]]))
    a = Hull.from_points([[0, 0, 0], [2, 0, 0]])
    assert not a.gjk_overlap(Hull.from_points([[2, 0, 0], [4, 0, 0]]))
    assert a.gjk_overlap(Hull.from_points([[1.5, 0, 0], [3.5, 0, 0]]))
    assert a.gjk_overlap(a)
    with pytest.raises(TypeError):
        a.gjk_overlap(geometry.PyAabb([0, 0, 0], [1, 1, 1]))
