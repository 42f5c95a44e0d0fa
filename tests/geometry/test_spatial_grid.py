"""SpatialGrid: ids at positions, box, radius, nearest and pair queries."""
import math
import random

import pytest

from kinetra import SpatialGrid


def grid(cell, points):
    g = SpatialGrid(cell)
    for id_, p in points:
        g.insert(id_, p)
    return g


def d2(a, b):
    dx, dy, dz = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return (dx * dx + dy * dy) + dz * dz


def ref_cell(p, cell):
    inv = 1.0 / cell
    out = []
    for v in p:
        f = v * inv
        if math.isnan(f):
            out.append(0)
        elif f >= 2147483647:
            out.append(2147483647)
        elif f <= -2147483648:
            out.append(-2147483648)
        else:
            out.append(math.floor(f))
    return out


def ref_query_aabb(points, cell, lo, hi):
    clo, chi = ref_cell(lo, cell), ref_cell(hi, cell)
    out = []
    for id_, p in points:
        c = ref_cell(p, cell)
        if all(clo[k] <= c[k] <= chi[k] and lo[k] <= p[k] <= hi[k] for k in range(3)):
            out.append(id_)
    return out


def ref_query_radius(points, cell, centre, r):
    clo = ref_cell([x - r for x in centre], cell)
    chi = ref_cell([x + r for x in centre], cell)
    out = []
    for id_, p in points:
        c = ref_cell(p, cell)
        if all(clo[k] <= c[k] <= chi[k] for k in range(3)) and d2(p, centre) <= r * r:
            out.append(id_)
    return out


def ref_pairs(points, radius):
    """Every pair in entry order, as the plain definition reads."""
    r2 = radius * radius
    out = []
    for i, (a, pa) in enumerate(points):
        for b, pb in points[i + 1 :]:
            if r2 >= d2(pa, pb):
                out.append((min(a, b), max(a, b)))
    return out


@pytest.mark.parametrize("cell", [0.0, -1.0, -0.0, math.nan, -math.inf])
def test_cell_size_must_be_positive(cell):
    with pytest.raises(BaseException) as e:
        SpatialGrid(cell)
    assert not isinstance(e.value, Exception)  # the panic exception
    assert type(e.value).__name__ == "PanicException"
    assert str(e.value) == "cell_size must be positive"


def test_tiny_and_huge_cell_sizes_work():
    for cell in (5e-324, 1e-300, math.inf):
        g = grid(cell, [(1, [0.5, 0.5, 0.5]), (2, [-3.0, 1e10, 2.0])])
        assert g.query_aabb([0, 0, 0], [1, 1, 1]) == [1]
        assert g.query_radius([-3.0, 1e10, 2.0], 0.0) == [2]


def test_insert_update_remove():
    g = SpatialGrid(1.0)
    assert (g.len(), g.is_empty(), g.contains(4), g.position(4)) == (0, True, False, None)
    g.update(4, [1, 2, 3])  # absent: nothing happens
    assert g.len() == 0
    g.insert(4, [1, 2, 3])
    g.insert(9, [0, 0, 0])
    g.insert(4, [7.5, 0, 0])  # overwritten in place, still first
    assert (g.len(), g.contains(4), g.position(4)) == (2, True, [7.5, 0.0, 0.0])
    assert g.query_aabb([-10, -10, -10], [10, 10, 10]) == [4, 9]
    g.update(9, [8, 0, 0])
    assert g.nearest([100, 0, 0]) == (9, 92.0)
    g.insert(2, [8, 0, 0])
    g.remove(4)
    g.remove(4)  # absent: nothing happens
    assert g.query_aabb([-10, -10, -10], [10, 10, 10]) == [9, 2]
    assert (g.contains(4), g.position(4), g.len()) == (False, None, 2)
    g.insert(4, [0, 0, 0])  # appended again at the end
    assert g.query_aabb([-10, -10, -10], [10, 10, 10]) == [9, 2, 4]
    g.clear()
    assert (g.len(), g.is_empty(), g.contains(9)) == (0, True, False)
    g.insert(1, [0.5, 0, 0])  # the cell size outlives clear
    assert g.query_aabb([0, 0, 0], [1, 1, 1]) == [1]


def test_boundaries_are_inclusive():
    g = grid(1.0, [(1, [1.0, 0.5, 0.5]), (2, [3.0, 0.0, 0.0]), (3, [2.0, 2.0, 2.0])])
    assert g.query_aabb([0, 0, 0], [1, 1, 1]) == [1]  # on the max face
    assert g.query_aabb([1, 0.5, 0.5], [3, 2, 2]) == [1, 3]  # on the min and max faces
    assert g.query_aabb([2, 0, 0], [0, 1, 1]) == []  # min > max
    assert g.query_aabb([math.nan, 0, 0], [9, 9, 9]) == []
    assert g.query_radius([0, 0, 0], 3.0) == [1, 2]  # id 2 at exactly the radius
    assert g.query_radius([0, 0, 0], math.nextafter(3.0, 0)) == [1]
    assert g.query_radius([0, 0, 0], math.nan) == []


def test_box_and_radius_queries_match_the_plain_definition():
    # Enough entries for the blocked cell scan, with saturated and NaN cells among them.
    rng = random.Random(17)
    cell = 0.7
    pts = [[rng.uniform(-6, 6), rng.uniform(-6, 6), rng.uniform(-2, 2)] for _ in range(1300)]
    pts[5] = [1e300, 0.0, 0.0]
    pts[600] = [-1e300, 1.0, 1.0]
    pts[900] = [math.nan, 0.0, 0.0]
    points = list(enumerate(pts))
    g = grid(cell, points)
    for _ in range(25):
        lo = [rng.uniform(-7, 4) for _ in range(3)]
        hi = [x + rng.uniform(-1, 8) for x in lo]  # sometimes inverted
        assert g.query_aabb(lo, hi) == ref_query_aabb(points, cell, lo, hi)
        centre, r = [rng.uniform(-6, 6) for _ in range(3)], rng.uniform(-1.5, 4)
        assert g.query_radius(centre, r) == ref_query_radius(points, cell, centre, r)
    assert g.query_aabb([1e299, -1, -1], [math.inf, 1, 1]) == [5]
    assert g.query_aabb([-math.inf, 0, 0], [-1e299, 2, 2]) == [600]


def test_negative_radius():
    g = grid(10.0, [(1, [5.5, 5, 5]), (2, [4, 5, 5]), (3, [5, 5, 7]), (4, [9.5, 5, 5])])
    # Both ends of the range in cell 0: entries within |radius| there.
    assert g.query_radius([5, 5, 5], -1.0) == [1, 2]
    # The range crosses into cell 1 on x, so it is inverted and finds nothing.
    assert g.query_radius([9, 5, 5], -1.5) == []
    assert g.query_radius([9, 5, 5], 1.5) == [4]


def test_saturated_cells_are_still_found():
    far = [1e300, -1e300, 3e9]
    g = grid(1.0, [(1, far), (2, [0, 0, 0])])
    assert g.query_aabb([1e299, -math.inf, 0], [math.inf, -1e299, 1e10]) == [1]
    assert g.query_radius(far, 1.0) == [1]
    assert g.query_radius([3e9, 0, 0], 1e9) == []
    # A cell beyond the 32-bit range saturates at both ends: 3e9 and 4e9 share one.
    g.insert(3, [4e9, 0, 0])
    assert g.query_aabb([3.5e9, -1, -1], [5e9, 1, 1]) == [3]


def test_nearest_and_k_nearest():
    g = SpatialGrid(1.0)
    assert g.nearest([0, 0, 0]) is None
    assert g.k_nearest([0, 0, 0], 3) == []
    g.insert(5, [0, 0, 2])
    g.insert(3, [2, 0, 0])  # same distance from the origin, inserted later
    g.insert(8, [0, 1, 0])
    g.insert(1, [0, -3, 0])
    assert g.nearest([0, 0, 0]) == (8, 1.0)
    g.remove(8)
    assert g.nearest([0, 0, 0]) == (5, 2.0)
    assert g.k_nearest([0, 0, 0], 10) == [(5, 2.0), (3, 2.0), (1, 3.0)]
    assert g.k_nearest([0, 0, 0], 2) == [(5, 2.0), (3, 2.0)]
    assert g.k_nearest([0, 0, 0], 0) == []
    # NaN distances compare equal to everything: entry order stands.
    got = g.k_nearest([math.nan, 0, 0], 3)
    assert [i for i, _ in got] == [5, 3, 1] and all(math.isnan(d) for _, d in got)


def test_pairs_small():
    g = grid(1.0, [(3, [0, 0, 0]), (1, [1, 0, 0])])
    assert g.pairs_within_radius(1.0) == [(1, 3)]  # exactly at the radius counts
    assert g.pairs_within_radius(-1.0) == [(1, 3)]
    assert g.pairs_within_radius(0.5) == []
    assert g.pairs_within_radius(math.nan) == []
    assert SpatialGrid(1.0).pairs_within_radius(1.0) == []


@pytest.mark.parametrize(
    "layout, radius",
    [
        ("cloud", 0.7),
        ("cloud", 2.5),
        ("cloud", -1.3),
        ("cloud", 0.0),  # only coincident points pair
        ("cloud", math.inf),
        ("lattice", 1.0),  # many distances exactly equal to the radius
        ("lattice", 0.5),
        ("spread", 1e-3),  # far-apart clusters, radius tiny against the extent
        ("nonfinite", 1.5),
        ("underflow", 1e-300),  # squared differences round to zero and pass a zero r^2
    ],
)
def test_pairs_match_the_plain_definition(layout, radius):
    rng = random.Random(f"{layout} {radius}")
    ids = rng.sample(range(10**6), 400)
    if layout == "cloud":
        pts = [[rng.uniform(-4, 4), rng.uniform(-4, 4), rng.uniform(-1, 1)] for _ in ids]
        pts[10] = list(pts[3])
        pts[200] = list(pts[3])
    elif layout == "lattice":
        pts = [[float(i % 8), float(i // 8 % 7), float(i // 56) * 0.5] for i in range(len(ids))]
    elif layout == "spread":
        pts = [[rng.choice([-1e6, 0, 1e6]) + rng.uniform(0, 0.01), rng.uniform(0, 0.01), 0.0]
               for _ in ids]
    elif layout == "underflow":
        pts = [[rng.uniform(0, 4e-162), rng.uniform(0, 4e-162), 0.0] for _ in ids]
    else:
        pts = [[rng.uniform(0, 5), rng.uniform(0, 5), 0.0] for _ in ids]
        for k, bad in enumerate([math.nan, math.inf, -math.inf, math.inf]):
            pts[7 * k][k % 3] = bad
    points = list(zip(ids, pts))
    g = grid(0.75, points)
    assert g.pairs_within_radius(radius) == ref_pairs(points, radius)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda g: g.insert(-1, [0, 0, 0]), OverflowError, None),
        (lambda g: g.insert(2**32, [0, 0, 0]), OverflowError, None),
        (lambda g: g.insert(5, [0, 0]), ValueError, "expected a sequence of length 3 (got 2)"),
        (lambda g: g.update(1, "xyz"), TypeError, None),
        (lambda g: g.query_radius([0, 0, 0, 0], 1.0), ValueError,
         "expected a sequence of length 3 (got 4)"),
        (lambda g: g.k_nearest([0, 0, 0], -1), OverflowError, None),
        (lambda g: g.remove(1.0), TypeError, None),
    ],
)
def test_refused_arguments_leave_the_grid_unchanged(call, exc, message):
    g = grid(1.0, [(1, [0.5, 0.5, 0.5])])
    with pytest.raises(exc) as e:
        call(g)
    if message:
        assert str(e.value) == message
    assert (g.len(), g.position(1)) == (1, [0.5, 0.5, 0.5])


def test_signatures():
    assert SpatialGrid.__text_signature__ == "(cell_size)"
    assert SpatialGrid.pairs_within_radius.__text_signature__ == "($self, radius)"
    assert SpatialGrid.k_nearest.__text_signature__ == "($self, point, k)"
    g = SpatialGrid(cell_size=2.0)
    g.insert(id=1, position=(0, 0, 0))
    assert g.query_radius(center=[0, 0, 0], radius=1.0) == [1]
