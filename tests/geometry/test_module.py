import pytest

import kinetra
from kinetra import geometry

NAMES = [
    "PyShape", "PyConvexHull", "PyTriangleMesh", "PyCsg", "PyHeightfield", "PySpatialHash",
    "PyAabb", "PyBvhNode", "PyBvh", "PyPointCloud", "PyGeometryTransform", "PyMeshQuality",
    "py_compute_aabb", "py_mesh_to_obj_string", "py_obj_string_to_mesh",
    "py_convex_hull_from_mesh",
]


def test_registration_order_and_kinds():
    assert geometry.__all__ == NAMES
    assert "geometry" in kinetra.__all__
    assert callable(geometry.py_compute_aabb) and not isinstance(geometry.py_compute_aabb, type)
    assert geometry.PyShape.__name__ == "PyShape"
    assert geometry.PyAabb.__module__ == "builtins"


@pytest.mark.parametrize("name", ["PyShape", "PyConvexHull", "PyCsg", "PyBvhNode", "PyBvh",
                                  "PyGeometryTransform", "PyMeshQuality"])
def test_classes_without_constructor(name):
    with pytest.raises(TypeError):
        getattr(geometry, name)()


def test_text_signatures():
    assert geometry.PyHeightfield.__text_signature__ == "(cols, rows, scale_x, scale_z, scale_y)"
    assert geometry.PyTriangleMesh.smooth.__text_signature__ == "($self, iterations)"
    assert geometry.py_obj_string_to_mesh.__text_signature__ == "(obj)"
    assert geometry.PyCsg.union.__text_signature__ == "(a, b)"


def test_distinct_from_world_classes():
    world = kinetra.world
    assert world.PyAabb is not geometry.PyAabb
    assert world.PyConvexHull is not geometry.PyConvexHull
    box = geometry.PyAabb([0, 0, 0], [1, 1, 1])
    other = world.PyAabb([0.0, 0.0, 0.0], [1.0, 1.0, 1.0])
    with pytest.raises(TypeError) as info:
        box.overlaps(other)
    assert str(info.value) == "argument 'other': expected PyAabb, got a different class of the same name"
    with pytest.raises(TypeError, match="aabbs"):
        geometry.PyBvh.build([box, other])
    with pytest.raises(TypeError, match="query"):
        geometry.PyBvh.build([box]).query_aabb(other)
    hull = geometry.PyConvexHull.from_points([[0, 0, 0], [1, 1, 1]])
    with pytest.raises(TypeError, match="other"):
        hull.gjk_overlap(world.PyConvexHull.unit_cube())


@pytest.mark.parametrize("rows, points", [
    ([], []),
    ([[1, 2]], []),
    ([[1, 2], [3, 4, 5]], [[3.0, 4.0, 5.0]]),
    ([[1, 2, 3, 4]], [[1.0, 2.0, 3.0]]),
    (((1, 2, 3), (4.5, 5, 6)), [[1.0, 2.0, 3.0], [4.5, 5.0, 6.0]]),
])
def test_point_list_reading(rows, points):
    assert geometry.PyPointCloud.from_points(rows).get_points() == points
    assert geometry.PyTriangleMesh.from_raw(rows, []).get_vertices() == points


@pytest.mark.parametrize("bad", ["abc", [[1, 2, 3], "xyz"], [[1, "a", 3]], 5, [[1, 2, 3], 4]])
def test_point_list_refusals(bad):
    with pytest.raises(TypeError):
        geometry.py_compute_aabb(bad)
    with pytest.raises(TypeError):
        geometry.PyConvexHull.from_points(bad)
