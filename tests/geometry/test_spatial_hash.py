import math

import pytest

from kinetra import geometry

H = geometry.PySpatialHash


def test_insert_ids_and_short_sequences():
    h = H(1.0)
    assert h.insert([0.5, 0.5, 0.5]) == 0
    assert h.insert([1.0, 2.0]) == 0
    assert h.insert([1.5, 0.5, 0.5, 9.0]) == 1
    assert h.get_points() == [[0.5, 0.5, 0.5], [1.5, 0.5, 0.5]]
    assert h.query([1, 2]) == [] and h.sphere_query([1, 2], 5.0) == []


def test_cells_and_boundaries():
    h = H(1.0)
    a = h.insert([0.5, 0.5, 0.5])
    h.insert([-0.5, 0.5, 0.5])
    b = h.insert([1.0, 0.0, 0.0])
    assert h.query([0.9, 0.1, 0.0]) == [a]
    assert h.query([1.5, 0.5, 0.5]) == [b]


def test_sphere_query_inclusive_and_ordered():
    h = H(1.0)
    ids = [h.insert(p) for p in ([1.5, 0, 0], [0, 0, 0.5], [-1.5, 0, 0], [1.5000001, 0, 0.0])]
    assert h.sphere_query([0, 0, 0], 1.5) == [ids[2], ids[1], ids[0]]
    assert h.sphere_query([0, 0, 0], float("nan")) == []
    assert h.sphere_query([0, 0, 0], -5.0) == []


def test_remove():
    h = H(1.0)
    a = h.insert([0.5, 0.5, 0.5])
    b = h.insert([0.6, 0.5, 0.5])
    h.remove(a)
    assert h.query([0.5, 0.5, 0.5]) == [b]
    assert h.sphere_query([0.5, 0.5, 0.5], 1.0) == [b]
    assert len(h.get_points()) == 2
    assert h.remove(a) is None and h.remove(99) is None
    assert h.query([0.5, 0.5, 0.5]) == [b]
    with pytest.raises(OverflowError):
        h.remove(-1)


def test_cell_size_change_does_not_rebucket():
    h = H(1.0)
    h.insert([25.5, 0.5, 0.5])
    h.cell_size = 10.0
    assert h.query([25.5, 0.5, 0.5]) == []
    assert h.insert([25.5, 0.5, 0.5]) == 1
    assert h.query([25.5, 0.5, 0.5]) == [1]


@pytest.mark.parametrize("cell, all_found", [
    (0.0, True), (1e-300, True), (5e-324, True), (float("inf"), True),
    (float("nan"), True),  # every key is 0
    (-0.0, False), (-1.0, False),  # the cell range is negative
])
def test_degenerate_cell_sizes_terminate(cell, all_found):
    h = H(cell)
    pts = [[0.5, 0.5, 0.5], [-0.5, 2.0, 0.0], [0.0, 0.0, 0.0]]
    ids = [h.insert(p) for p in pts]
    found = h.sphere_query([0.0, 0.0, 0.0], 10.0)
    assert sorted(found) == (ids if all_found else [])
    h.query([0.5, 0.5, 0.5])
    h.remove(0)


def test_infinite_radius_is_bounded():
    h = H(1.0)
    ids = [h.insert([float(i * 1000), 0.0, 0.0]) for i in range(5)]
    assert h.sphere_query([0, 0, 0], float("inf")) == ids
    assert h.sphere_query([0, 0, 0], 1e300) == ids


def test_small_cells_large_radius_same_result():
    # The bucket-list path must give the cell-order result of the full visit.
    pts = [[math.sin(i) * 3, math.cos(i * 1.3) * 3, math.sin(i * 0.7) * 3] for i in range(200)]
    small, big = H(0.01), H(1.0)
    for p in pts:
        small.insert(p)
        big.insert(p)
    res = small.sphere_query([0.1, 0.2, 0.3], 2.5)
    keys = [tuple(math.floor(c / 0.01) for c in pts[i]) for i in res]
    assert keys == sorted(keys)
    assert sorted(res) == sorted(big.sphere_query([0.1, 0.2, 0.3], 2.5))
    # Full visit at a moderate range gives the same ids in the same order.
    mid = H(0.5)
    for p in pts:
        mid.insert(p)
    r1 = mid.sphere_query([0, 0, 0], 1.2)
    keys = [tuple(math.floor(c / 0.5) for c in pts[i]) for i in r1]
    assert keys == sorted(keys)
