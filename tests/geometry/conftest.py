import pytest

from kinetra import geometry


def cube(lo=0.0, hi=1.0, inward=False):
    """A closed axis-aligned cube of 8 vertices and 12 triangles facing outward (or inward)."""
    v = [[lo, lo, lo], [hi, lo, lo], [hi, hi, lo], [lo, hi, lo],
         [lo, lo, hi], [hi, lo, hi], [hi, hi, hi], [lo, hi, hi]]
    tris = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
            (2, 3, 7), (2, 7, 6), (0, 4, 7), (0, 7, 3), (1, 2, 6), (1, 6, 5)]
    if inward:
        tris = [(a, c, b) for a, b, c in tris]
    return v, [i for t in tris for i in t]


@pytest.fixture
def cube_mesh():
    v, idx = cube()
    return geometry.PyTriangleMesh.from_raw(v, idx)
