import io

import pytest

from kinetra import geometry
from conftest import cube

M = geometry.PyTriangleMesh
TRI = [[0, 0, 0], [1, 0, 0], [0, 1, 0]]


def test_writer_lines():
    m = M.from_raw(TRI, [0, 1, 2])
    assert geometry.py_mesh_to_obj_string(m) == (
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1 2 3\n")
    assert geometry.py_mesh_to_obj_string(M()) == ""


def test_writer_number_text_and_partial_triple():
    m = M.from_raw([[-0.0, 1e-7, 1e21], [0.5, -2.25, 3]], [0, 1, 1, 0])
    text = geometry.py_mesh_to_obj_string(m)
    assert text.startswith("v -0 0.0000001 1000000000000000000000\nv 0.5 -2.25 3\n")
    assert text.endswith("f 1 2 2\n")


def test_round_trip():
    m = M.from_raw(TRI, [0, 1, 2])
    back = geometry.py_obj_string_to_mesh(geometry.py_mesh_to_obj_string(m))
    assert back.get_vertices() == m.get_vertices()
    assert back.get_indices() == [0, 1, 2]
    assert back.get_normals() == m.get_normals()


def test_normals_are_recomputed_not_read():
    m = geometry.py_obj_string_to_mesh("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 5 5 5\nf 1 2 3\n")
    assert m.get_normals() == [[0.0, 0.0, 1.0]] * 3


V4 = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"


@pytest.mark.parametrize("face, indices", [
    ("f 1 2 3 4", [0, 1, 2, 0, 2, 3]),
    ("f 1/2/3 2//5 3", [0, 1, 2]),
    ("f -1 -2 -3", []),
    ("f 1 x 2 3", [0, 1, 2]),
    ("f +1 2 3", [0, 1, 2]),
    ("f 1 2", []),
    ("f 1 2 18446744073709551617", []),  # the last token does not fit and is dropped
    ("f 1 2 18446744073709551616 3", [0, 1, 2]),
    ("f\t1 2 3", []),
    ("   f 1 2 3   ", [0, 1, 2]),
])
def test_face_lines(face, indices):
    m = geometry.py_obj_string_to_mesh(V4 + face + "\n")
    assert m.get_indices() == indices


def test_face_index_zero_wraps_and_writes_back():
    m = geometry.py_obj_string_to_mesh(V4 + "f 0 1 2\n")
    assert m.get_indices() == [2**64 - 1, 0, 1]
    assert m.triangle_count() == 1 and m.compute_surface_area() == 0.0
    text = geometry.py_mesh_to_obj_string(m)
    assert text.endswith("f 0 1 2\n")
    assert geometry.py_obj_string_to_mesh(text).get_indices() == [2**64 - 1, 0, 1]


@pytest.mark.parametrize("line, vertex", [
    ("v 1 2", None),
    ("v 1 2 3 4", [1.0, 2.0, 3.0]),
    ("v 1 x 2 3", [1.0, 2.0, 3.0]),
    ("v -1.5e2 +2. .5", [-150.0, 2.0, 0.5]),
    ("v 1e999 -1e-999 0x10 7", [float("inf"), -0.0, 7.0]),
    ("v\t1 2 3", None),
    ("v  1\u00a02\u30003", [1.0, 2.0, 3.0]),
])
def test_vertex_lines(line, vertex):
    m = geometry.py_obj_string_to_mesh(line + "\n")
    assert m.get_vertices() == ([] if vertex is None else [vertex])


def test_special_float_words():
    m = geometry.py_obj_string_to_mesh("v inf -Infinity NaN\n")
    x, y, z = m.get_vertices()[0]
    assert x == float("inf") and y == float("-inf") and z != z


@pytest.mark.parametrize("text", ["", "\n\n", "# comment\no thing\ng group\ns 1\nusemtl m\n",
                                  "v", "f", "garbage \x00 text"])
def test_malformed_text_gives_empty_mesh(text):
    m = geometry.py_obj_string_to_mesh(text)
    assert m.get_vertices() == [] and m.get_indices() == []


def test_crlf_and_missing_final_newline():
    text = "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3"
    m = geometry.py_obj_string_to_mesh(text)
    assert m.get_indices() == [0, 1, 2] and len(m.get_vertices()) == 3


def test_compute_aabb():
    assert geometry.py_compute_aabb([[1, 5, -2], [3, -1, 4]]) == ([1.0, -1.0, -2.0], [3.0, 5.0, 4.0])
    assert geometry.py_compute_aabb([]) == ([0.0, 0.0, 0.0], [0.0, 0.0, 0.0])


def test_convex_hull_from_mesh_uses_all_vertices():
    m = M.from_raw(TRI + [[5, 5, 5]], [0, 1, 2])
    h = geometry.py_convex_hull_from_mesh(m)
    assert h.get_vertices() == geometry.PyConvexHull.from_points(m.get_vertices()).get_vertices()
    assert h.volume() == 125.0


def test_meshio_reads_our_obj(tmp_path):
    meshio = pytest.importorskip("meshio")
    v, idx = cube(0.0, 1.5)
    m = M.from_raw([[x + 0.125, y - 1e-7, z] for x, y, z in v], idx)
    path = tmp_path / "cube.obj"
    path.write_text(geometry.py_mesh_to_obj_string(m))
    read = meshio.read(str(path))
    assert read.points.tolist() == m.get_vertices()
    tris = [c.data for c in read.cells if c.type == "triangle"]
    assert len(tris) == 1
    assert tris[0].flatten().tolist() == idx


def test_bounding_boxes_pass_over_nan():
    nan = float("nan")
    pts = [[nan, 1, 2], [0, nan, 5], [3, 4, nan]]
    assert geometry.py_compute_aabb(pts) == ([0.0, 1.0, 2.0], [3.0, 4.0, 5.0])
    h = geometry.PyConvexHull.from_points(pts)
    assert h.get_vertices()[0] == [0.0, 1.0, 2.0] and h.get_vertices()[6] == [3.0, 4.0, 5.0]
