import math

import pytest

from kinetra import geometry

PC = geometry.PyPointCloud


def sphere_points(n, r=1.0):
    golden = math.pi * (3 - math.sqrt(5))
    pts = []
    for i in range(n):
        z = 1 - 2 * (i + 0.5) / n
        s = math.sqrt(1 - z * z)
        pts.append([r * s * math.cos(i * golden), r * s * math.sin(i * golden), r * z])
    return pts


def test_empty_cloud():
    c = PC()
    assert (c.len(), c.is_empty()) == (0, True)
    m = c.poisson_reconstruct()
    assert m.get_vertices() == m.get_indices() == m.get_normals() == []
    c.compute_normals(5)
    assert c.get_normals() == []
    with pytest.raises(TypeError):
        len(c)


def test_radial_normals():
    c = PC.from_points([[0, 0, 0], [2, 0, 0], [1, 0, 0], [1, 3, 0], [1, -3, 0]])
    c.compute_normals(0)
    n = c.get_normals()
    assert n[2] == [0.0, 0.0, 0.0]  # the centroid itself
    assert n[0] == [-1.0, 0.0, 0.0] and n[3] == [0.0, 1.0, 0.0]
    c.compute_normals(1000)
    assert c.get_normals() == n
    with pytest.raises(OverflowError):
        c.compute_normals(-1)


def test_simplify():
    c = PC.from_points([[0.2, 0.2, 0.2], [0.7, 0.1, 0.9], [1.5, 0, 0], [-0.5, 0, 0], [0.5, 0, 0]])
    c.compute_normals(0)
    c.simplify(1.0)
    assert sorted(c.get_points()) == sorted([[0.2, 0.2, 0.2], [1.5, 0.0, 0.0], [-0.5, 0.0, 0.0]])
    assert c.get_normals() == []


@pytest.mark.parametrize("size", [0.0, -1.0, float("nan")])
def test_simplify_odd_voxel_sizes(size):
    c = PC.from_points([[1, 2, 3], [1, 2, 3], [-1, 0, 0]])
    c.simplify(size)
    assert 1 <= c.len() <= 3


def test_sphere_reconstruction_faces_inward():
    c = PC.from_points(sphere_points(300))
    m = c.poisson_reconstruct_res(20)
    v = m.get_vertices()
    radii = [math.sqrt(sum(x * x for x in p)) for p in v]
    assert 0.95 < sum(radii) / len(radii) < 1.08
    # Vertex normals point toward the centre.
    inward = sum(1 for p, n in zip(v, m.get_normals()) if sum(a * b for a, b in zip(p, n)) < 0)
    assert inward == len(v)


def test_resolution_is_clamped():
    c = PC.from_points(sphere_points(60))
    r0, r4 = c.poisson_reconstruct_res(0), c.poisson_reconstruct_res(4)
    assert r0.get_vertices() == r4.get_vertices() and r0.get_indices() == r4.get_indices()
    two = PC.from_points([[0, 0, 0], [0.05, 0, 0]])
    assert two.poisson_reconstruct_res(2**64 - 1).get_indices() == \
        two.poisson_reconstruct_res(128).get_indices()
    with pytest.raises(OverflowError):
        c.poisson_reconstruct_res(-1)


def test_stored_normals_used_only_when_counts_match():
    pts = sphere_points(80)
    plain = PC.from_points(pts).poisson_reconstruct_res(8).get_vertices()
    c = PC.from_points(pts)
    c.compute_normals(0)  # the same radial normals, now stored
    assert c.poisson_reconstruct_res(8).get_vertices() == plain
    c.simplify(1e-9)  # clears the normals
    assert c.poisson_reconstruct_res(8).get_vertices() == plain


def test_coincident_points_use_default_bandwidth():
    # Two coincident points: d = 0.1, the box is 0.01 on each side of the point.
    m = PC.from_points([[1, 1, 1], [1, 1, 1]]).poisson_reconstruct_res(4)
    for p in m.get_vertices():
        assert all(0.99 - 1e-12 <= x <= 1.01 + 1e-12 for x in p)


@pytest.mark.parametrize("bad", [float("nan"), float("inf")])
def test_non_finite_points_give_a_finite_mesh(bad):
    pts = [[0, 0, 0], [1, 0, 0], [bad, 0, 0], [0, bad, 0]]
    c = PC.from_points(pts)
    m = c.poisson_reconstruct_res(4)
    vs, idx = m.get_vertices(), m.get_indices()
    assert all(math.isfinite(x) for v in vs for x in v)
    assert len(idx) % 3 == 0 and all(0 <= i < len(vs) for i in idx)
    assert len(c.get_points()) == 4  # the cloud itself is left as it was


def test_hollow_cloud_gets_an_inner_surface():
    # Far from every point the weights vanish and f = 1 (outside): the empty middle of a dense
    # shell is wrapped by a second surface.
    m = PC.from_points(sphere_points(1500)).poisson_reconstruct_res(16)
    radii = [math.sqrt(sum(x * x for x in p)) for p in m.get_vertices()]
    assert max(radii) > 0.95 and min(radii) < 0.8
