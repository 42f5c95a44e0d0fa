import pytest

from kinetra import geometry
from conftest import cube

M = geometry.PyTriangleMesh
Csg = geometry.PyCsg


def mesh(lo, hi, inward=False):
    return M.from_raw(*cube(lo, hi, inward))


def triangles(m):
    v, idx = m.get_vertices(), m.get_indices()
    return [tuple(tuple(v[i]) for i in idx[k:k + 3]) for k in range(0, len(idx), 3)]


def test_disjoint_cubes():
    a, b = mesh(0.0, 1.0), mesh(3.0, 4.0)
    u = Csg.union(a, b)
    assert (u.triangle_count(), len(u.get_vertices())) == (24, 16)
    i = Csg.intersection(a, b)
    assert i.get_vertices() == [] and i.get_indices() == []
    d = Csg.subtraction(a, b)
    assert d.get_vertices() == a.get_vertices() and d.get_indices() == a.get_indices()
    assert u.get_normals() == M.from_raw(u.get_vertices(), u.get_indices()).get_normals()


def test_nested_cubes():
    a, b = mesh(0.0, 4.0), mesh(1.0, 2.0)
    assert triangles(Csg.union(a, b)) == triangles(a)
    assert triangles(Csg.intersection(a, b)) == triangles(b)
    flipped = [(t[1], t[0], t[2]) for t in triangles(b)]
    assert triangles(Csg.subtraction(a, b)) == triangles(a) + flipped


def test_winding_of_b_does_not_change_the_verdict():
    a = mesh(0.0, 2.0)
    for op in (Csg.union, Csg.intersection):
        assert op(a, mesh(1.0, 3.0)).triangle_count() == op(a, mesh(1.0, 3.0, True)).triangle_count()


def test_empty_second_mesh():
    v, idx = cube()
    # Duplicated vertex (welded), degenerate triangle (dropped), unused vertex (removed).
    a = M.from_raw(v + [[0.0, 0.0, 0.0], [9.0, 9.0, 9.0]], idx + [0, 8, 1])
    empty = M()
    for op in (Csg.union, Csg.subtraction):
        r = op(a, empty)
        assert r.get_vertices() == [[float(c) for c in p] for p in v]
        assert r.get_indices() == idx
    assert Csg.intersection(a, empty).get_indices() == []


def test_close_vertices_are_welded():
    # Cubes touching at one corner, b's copy of it 2e-10 away: one vertex in the result.
    a = mesh(0.0, 1.0)
    b = M.from_raw([[c + 2e-10 for c in p] for p in cube(1.0, 2.0)[0]], cube()[1])
    u = Csg.union(a, b)
    assert u.triangle_count() == 24
    assert len(u.get_vertices()) == 15
    assert u.get_vertices().count([1.0, 1.0, 1.0]) == 1
    assert u.get_indices()[36:39] == [6, 9, 8]  # b's corner 0 became a's vertex 6


def test_same_mesh_twice_and_arguments_unchanged():
    a = mesh(0.0, 1.0)
    before = (a.get_vertices(), a.get_indices())
    Csg.union(a, a)
    assert (a.get_vertices(), a.get_indices()) == before


@pytest.mark.parametrize("op", [Csg.union, Csg.intersection, Csg.subtraction])
@pytest.mark.parametrize("first", [True, False])
def test_index_outside_mesh_raises_panic(op, first):
    bad = M.from_raw([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [0, 1, 7])
    good = mesh(0.0, 1.0)
    a, b = (bad, good) if first else (good, bad)
    with pytest.raises(BaseException) as e:
        op(a, b)
    assert not isinstance(e.value, Exception)
    assert "index 7" in str(e.value)


def test_wrong_argument_type():
    with pytest.raises(TypeError):
        Csg.union(mesh(0, 1), [1, 2, 3])
