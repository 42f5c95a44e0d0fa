import math

import pytest

from kinetra import geometry

M = geometry.PyTriangleMesh
Q = geometry.PyMeshQuality
T = geometry.PyGeometryTransform
MAX = 1.7976931348623157e308


def test_right_triangle_measures():
    q = Q.compute(M.from_raw([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [0, 1, 2]))
    assert q.areas == [0.5] and q.jacobians == [1.0]
    assert q.skewness == [pytest.approx(0.5, abs=1e-15)]
    assert q.aspect_ratios == [pytest.approx(math.sqrt(2) / (2 * math.sqrt(3) / (2 + math.sqrt(2))))]


def test_equilateral_triangle():
    q = Q.compute(M.from_raw([[0, 0, 0], [1, 0, 0], [0.5, math.sqrt(3) / 2, 0]], [0, 1, 2]))
    assert q.aspect_ratios[0] == pytest.approx(1.0, abs=1e-12)
    assert q.skewness[0] == pytest.approx(0.0, abs=1e-12)


def test_degenerate_invalid_and_ranking():
    verts = [[0, 0, 0], [1, 0, 0], [0, 1, 0], [2, 0, 0], [0, 3, 0]]
    # triangle 0 fine, 1 collinear, 2 invalid, 3 elongated, 4 a copy of 0
    idx = [0, 1, 2, 0, 1, 3, 0, 1, 9, 0, 3, 4, 0, 1, 2, 7]
    q = Q.compute(M.from_raw(verts, idx))
    assert len(q.areas) == 5
    assert (q.areas[1], q.jacobians[1], q.skewness[1], q.aspect_ratios[1]) == (0.0, 0.0, 1.0, MAX)
    assert all(x != x for x in (q.aspect_ratios[2], q.jacobians[2], q.skewness[2]))
    assert q.areas[2] == 0.0
    assert q.worst_elements(10) == [1, 3, 0, 4]
    assert q.worst_elements(2) == [1, 3]
    assert q.worst_elements(0) == []
    assert q.mean_aspect_ratio() > 1e307


def test_empty_and_snapshot():
    m = M()
    q = Q.compute(m)
    assert q.aspect_ratios == q.jacobians == q.skewness == q.areas == []
    assert (q.worst_elements(3), q.mean_aspect_ratio()) == ([], 0.0)
    with pytest.raises(OverflowError):
        q.worst_elements(-1)
    with pytest.raises(AttributeError):
        q.areas = []


def test_identity_and_rotation():
    assert T.identity().apply_point([1, 2, 3]) == [1.0, 2.0, 3.0]
    t = T.identity()
    t.rotate([0, 0, 2], math.pi / 2)
    assert t.get_axis() == [0.0, 0.0, 1.0]
    assert t.apply_point([1, 0, 0]) == pytest.approx([0.0, 1.0, 0.0], abs=1e-15)


def test_scale_then_translate():
    t = T.identity()
    t.with_scale(2.0)
    t.translate([1, 0, 0])
    assert t.apply_point([1, 1, 1]) == [3.0, 2.0, 2.0]


def test_short_sequences_and_zero_axis():
    t = T.identity()
    assert t.apply_point([1, 2]) == [0.0, 0.0, 0.0]
    r = t.translate([1, 2])
    assert isinstance(r, T) and t.get_translation() == [0.0, 0.0, 0.0]
    t.rotate([0, 0, 0], math.pi)
    assert t.get_axis() == [0.0, 0.0, 0.0]
    t.with_scale(2.0)
    t.translate([1, 1, 1])
    assert t.apply_point([1, 2, 3]) == pytest.approx([-1.0, -3.0, -5.0])
    t.rotate([1], 0.5)
    assert t.get_axis() == [0.0, 0.0, 0.0] and t.angle == 0.5


def test_returned_copy_is_independent():
    t = T.identity()
    c = t.translate([1, 2, 3])
    c.translate([9, 9, 9])
    c.scale = 5.0
    assert t.get_translation() == [1.0, 2.0, 3.0] and t.scale == 1.0
    t.angle = float("nan")
    assert t.angle != t.angle


def test_apply_to_mesh():
    m = M.from_raw([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [0, 1, 2])
    t = T.identity()
    t.rotate([1, 0, 0], math.pi)
    t.apply_to_mesh(m)
    assert m.get_indices() == [0, 1, 2]
    assert m.get_normals()[0] == pytest.approx([0.0, 0.0, -1.0])
    assert m.get_vertices()[2] == pytest.approx([0.0, -1.0, 0.0])
