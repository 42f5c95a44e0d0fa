import pytest

from kinetra import geometry
from conftest import cube

M = geometry.PyTriangleMesh
TRI = [[0, 0, 0], [1, 0, 0], [0, 1, 0]]


def test_empty_mesh():
    m = M()
    assert (m.triangle_count(), m.compute_volume(), m.compute_surface_area()) == (0, 0.0, 0.0)
    assert m.get_vertices() == m.get_indices() == m.get_normals() == []
    m.compute_normals()
    assert m.get_normals() == []


def test_from_raw_normals_and_area():
    m = M.from_raw(TRI, [0, 1, 2])
    assert m.get_normals() == [[0.0, 0.0, 1.0]] * 3
    assert m.compute_surface_area() == 0.5


def test_trailing_partial_triple_kept_then_repaired():
    m = M.from_raw(TRI, [0, 1, 2, 0])
    assert m.triangle_count() == 1
    assert m.get_indices() == [0, 1, 2, 0]
    m.repair()
    assert m.get_indices() == [0, 1, 2]


def test_index_beyond_vertices_is_skipped_everywhere():
    m = M.from_raw(TRI, [0, 1, 5])
    assert m.triangle_count() == 1
    assert m.compute_surface_area() == 0.0 and m.compute_volume() == 0.0
    assert m.get_normals() == [[0.0, 0.0, 0.0]] * 3
    m.smooth(3)
    assert m.get_vertices() == TRI
    m.repair()
    assert m.get_indices() == []


def test_huge_indices_are_stored_and_skipped():
    big = 2**64 - 1
    m = M.from_raw(TRI, [big, 0, 1, 0, 1, 2])
    assert m.get_indices()[0] == big
    assert m.compute_surface_area() == 0.5
    with pytest.raises(OverflowError):
        M.from_raw(TRI, [-1, 0, 1])
    with pytest.raises(OverflowError):
        M.from_raw(TRI, [2**64, 0, 1])


@pytest.mark.parametrize("verts, idx, kept", [
    (TRI, [0, 0, 1, 0, 1, 2], [0, 1, 2]),
    ([[0, 0, 0], [1, 1, 1], [2, 2, 2]], [0, 1, 2], []),
    (TRI, [0, 1, 2, 2, 1, 0, 1, 1, 1], [0, 1, 2, 2, 1, 0]),
])
def test_repair_drops_degenerate(verts, idx, kept):
    m = M.from_raw(verts, idx)
    normals = m.get_normals()
    m.repair()
    assert m.get_indices() == kept
    assert len(m.get_vertices()) == 3
    assert m.get_normals() == normals


@pytest.mark.parametrize("inward", [False, True])
def test_closed_cube_volume_and_area(inward):
    m = M.from_raw(*cube(inward=inward))
    assert m.compute_volume() == 1.0
    assert m.compute_surface_area() == 6.0


def test_smooth_one_iteration():
    m = M.from_raw(TRI, [0, 1, 2])
    m.smooth(1)
    assert m.get_vertices()[0] == [0.25, 0.25, 0.0]


def test_smooth_zero_iterations_recomputes_normals():
    m = M.from_raw(TRI, [0, 1, 2, 0, 1, 2])
    m.compute_normals()
    m.smooth(0)
    assert m.get_normals() == [[0.0, 0.0, 1.0]] * 3
    assert m.get_vertices() == [[float(c) for c in v] for v in TRI]
    with pytest.raises(OverflowError):
        m.smooth(-1)


def test_getters_return_copies(cube_mesh):
    v = cube_mesh.get_vertices()
    v[0][0] = 99.0
    v.clear()
    assert cube_mesh.get_vertices()[0] == [0.0, 0.0, 0.0]


def test_duplicate_corner_counts_twice():
    # Vertex 0 appears twice in the first triangle: it receives the face vector twice; the
    # normal is still a unit vector.
    m = M.from_raw(TRI + [[0, 0, 1]], [0, 1, 2, 0, 3, 1])
    n = m.get_normals()
    assert abs(sum(c * c for c in n[0]) - 1.0) < 1e-15
