"""NavMesh: point location, A* over triangles, the funnel pass and the path JSON."""
import json
import math
import random
import struct
import sys

import pytest

import kinetra
from kinetra import NavMesh


# ---- a plain transcription of the search, used as the reference ---------------------------


def ref_neighbours(tris):
    uses = {}
    for t, (i0, i1, i2) in enumerate(tris):
        for slot, (a, b) in enumerate(((i1, i2), (i0, i2), (i0, i1))):
            uses.setdefault((min(a, b), max(a, b)), []).append((t, slot))
    nb = [[-1, -1, -1] for _ in tris]
    for pairs in uses.values():
        if len(pairs) == 2:
            (ta, sa), (tb, sb) = pairs
            nb[ta][sa] = tb
            nb[tb][sb] = ta
    return nb


def ref_find_triangle(verts, tris, p):
    for t, (i0, i1, i2) in enumerate(tris):
        a, b, c = verts[i0], verts[i1], verts[i2]
        e0 = (c[0] - a[0], c[2] - a[2])
        e1 = (b[0] - a[0], b[2] - a[2])
        e2 = (p[0] - a[0], p[2] - a[2])
        d00 = e0[0] * e0[0] + e0[1] * e0[1]
        d01 = e0[0] * e1[0] + e0[1] * e1[1]
        d11 = e1[0] * e1[0] + e1[1] * e1[1]
        d02 = e0[0] * e2[0] + e0[1] * e2[1]
        d12 = e1[0] * e2[0] + e1[1] * e2[1]
        den = d00 * d11 - d01 * d01
        if abs(den) < 1e-14:
            continue
        u = (d11 * d02 - d01 * d12) / den
        v = (d00 * d12 - d01 * d02) / den
        if u >= -1e-8 and v >= -1e-8 and (1.0 - v) - u >= -1e-8:
            return t
    return None


def dist3(a, b):
    dx, dy, dz = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return math.sqrt((dx * dx + dy * dy) + dz * dz)


def total_key(x):
    bits = struct.unpack("<q", struct.pack("<d", x))[0]
    return bits ^ 0x7FFFFFFFFFFFFFFF if bits < 0 else bits


class RefHeap:
    def __init__(self):
        self.d = []

    def _up(self, pos):
        e = self.d[pos]
        while pos > 0:
            parent = (pos - 1) // 2
            if not e[0] < self.d[parent][0]:
                break
            self.d[pos] = self.d[parent]
            pos = parent
        self.d[pos] = e

    def push(self, key, tri):
        self.d.append((total_key(key), tri))
        self._up(len(self.d) - 1)

    def pop(self):
        top = self.d[0]
        moving = self.d.pop()
        if self.d:
            end, hole = len(self.d), 0
            child = 1
            while child + 1 < end:
                if self.d[child + 1][0] <= self.d[child][0]:
                    child += 1
                self.d[hole] = self.d[child]
                hole, child = child, 2 * child + 1
            if child + 1 == end:
                self.d[hole] = self.d[child]
                hole = child
            self.d[hole] = moving
            self._up(hole)
        return top


def cross(u, w):
    return u[0] * w[1] - u[1] * w[0]


def ref_funnel(start, portals, off=0):
    """The funnel written plainly: one nested call per corner, on the portals from `off` on."""
    if off >= len(portals):
        return [start]
    a = (start[0], start[2])
    A = B = a
    for i in range(off, len(portals)):
        p3, q3 = portals[i]
        p, q = (p3[0], p3[2]), (q3[0], q3[2])
        dA = (A[0] - a[0], A[1] - a[1])
        dB = (B[0] - a[0], B[1] - a[1])
        qa, pa = (q[0] - a[0], q[1] - a[1]), (p[0] - a[0], p[1] - a[1])
        corner = None
        if cross(dB, qa) >= 0:
            B = q
            if cross(dA, qa) > 0:
                corner = A
        if corner is None and cross(dA, pa) <= 0:
            A = p
            if cross(dB, pa) < 0:
                corner = B
        if corner is not None:
            for k in range(off, i + 1):
                for pt in portals[k]:
                    if abs(pt[0] - corner[0]) < 1e-9 and abs(pt[2] - corner[1]) < 1e-9:
                        rest = ref_funnel(pt, portals, k + 1)
                        return [start, pt] + rest[1:]
            raise AssertionError("corner not among the portals")
    return [start, portals[-1][0]]


def ref_length(points):
    total = 0.0
    for a, b in zip(points, points[1:]):
        total += dist3(a, b)
    return total


def ref_find_path(verts, tris, start, goal, obstacles, agent_radius):
    if not tris:
        return "navigation mesh has no triangles"
    st = ref_find_triangle(verts, tris, start)
    if st is None:
        return "start point is outside the navigation mesh"
    gt = ref_find_triangle(verts, tris, goal)
    if gt is None:
        return "goal point is outside the navigation mesh"
    if st == gt:
        return [list(start), list(goal)], dist3(start, goal)
    nb = ref_neighbours(tris)

    def centroid(t):
        vs = [verts[i] for i in tris[t]]
        return [(vs[0][k] + vs[1][k] + vs[2][k]) / 3 for k in range(3)]

    G = centroid(gt)
    best, pred = {st: 0.0}, {}
    heap = RefHeap()
    heap.push(0.0, st)
    while heap.d:
        _, c = heap.pop()
        if c == gt:
            corridor = [c]
            while corridor[-1] != st:
                corridor.append(pred[corridor[-1]])
            corridor.reverse()
            portals = []
            for cur, nxt in zip(corridor, corridor[1:]):
                k = nb[cur].index(nxt)
                t = tris[cur]
                portals.append((verts[t[(k + 1) % 3]], verts[t[(k + 2) % 3]]))
            portals.append((goal, goal))
            wps = [list(p) for p in ref_funnel(start, portals)]
            return wps, ref_length(wps)
        gc = best.get(c, math.inf)
        for i in range(3):
            n = nb[c][i]
            if n < 0:
                continue
            v1, v2 = verts[tris[c][(i + 1) % 3]], verts[tris[c][(i + 2) % 3]]
            mx, mz = (v1[0] + v2[0]) * 0.5, (v1[2] + v2[2]) * 0.5
            if any(r + agent_radius > math.sqrt((mx - cx) ** 2 + (mz - cz) ** 2)
                   for cx, cz, r in obstacles):
                continue
            tentative = gc + dist3(centroid(c), centroid(n))
            if tentative < best.get(n, math.inf):
                best[n] = tentative
                pred[n] = c
                heap.push(tentative + dist3(centroid(n), G), n)
    return "no path found"


def run_path(mesh, start, goal, radius=0.0, obstacles=()):
    """The engine's answer in the reference's shape: (waypoints, length) or the error text."""
    try:
        doc = json.loads(mesh.find_path_json(start, goal, radius, list(obstacles)))
    except ValueError as e:
        return str(e)
    assert list(doc) == ["waypoints", "length"]
    return doc["waypoints"], doc["length"]


# ---- meshes ---------------------------------------------------------------------------------


def grid_mesh(w, h, holes=(), jitter=0.0, heights=0.0, seed=0):
    """w x h unit cells, two triangles each, facing up; cells in `holes` are left out."""
    rng = random.Random(seed)
    verts = []
    for z in range(h + 1):
        for x in range(w + 1):
            inner = 0 < x < w and 0 < z < h
            jx = rng.uniform(-jitter, jitter) if inner else 0.0
            jz = rng.uniform(-jitter, jitter) if inner else 0.0
            verts.append([x + jx, rng.uniform(0, heights), z + jz])
    tris = []
    for z in range(h):
        for x in range(w):
            if (x, z) in holes:
                continue
            a = z * (w + 1) + x
            b, c = a + 1, a + w + 1
            d = c + 1
            tris += [[a, d, b], [a, c, d]]
    return verts, tris


def sawtooth(n, rise=1.5):
    """A corridor of n skewed quads whose floor steps up and down by `rise` at every joint."""
    verts = []
    for i in range(n + 1):
        b = 0.0 if i % 2 == 0 else rise
        verts += [[float(i), 0.0, b], [float(i), 0.0, b + 1.0]]
    tris = []
    for i in range(n):
        bl, tl, br, tr = 2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 3
        tris += [[bl, tl, tr], [bl, tr, br]]  # strip order: each touches the next
    return verts, tris


SQUARE = ([[0, 0, 0], [1, 0, 0], [0, 0, 1], [1, 0, 1]], [[0, 3, 1], [0, 2, 3]])


# ---- construction and point location --------------------------------------------------------


def test_empty_mesh():
    m = NavMesh([], [])
    assert (m.vertex_count(), m.triangle_count()) == (0, 0)
    assert m.find_triangle([0, 0, 0]) is None
    with pytest.raises(ValueError, match="^navigation mesh has no triangles$"):
        m.find_path_json([0, 0, 0], [5, 0, 5], 0.0, [])


@pytest.mark.parametrize(
    "point, expected",
    [
        ([0.5, 0.0, 0.5], 0),  # on the shared diagonal: the lower index wins
        ([0.9, 0.0, 0.2], 0),
        ([0.2, 0.0, 0.9], 1),
        ([0.3, 1e6, 0.6], 1),  # height plays no part
        ([0.3, -7.0, 0.6], 1),
        ([1.0 + 1e-9, 0.0, 0.5], 0),  # just outside an edge, within the tolerance
        ([1.0 + 1e-6, 0.0, 0.5], None),
        ([math.nan, 0.0, 0.5], None),
        ([2.0, 0.0, 2.0], None),
    ],
)
def test_find_triangle(point, expected):
    m = NavMesh(*SQUARE)
    assert m.find_triangle(point) == expected


def test_flat_triangle_is_never_found():
    # Its XZ projection is a line; the second triangle is found instead.
    m = NavMesh([[0, 0, 0], [1, 5, 0], [2, 9, 0], [0, 0, -1], [2, 0, 1]], [[0, 1, 2], [3, 4, 2]])
    assert m.find_triangle([1.0, 0.0, 0.0]) == 1


@pytest.mark.parametrize("scale, offset", [(1.0, 0.0), (1e-3, 1e6), (1e5, -3e7)])
def test_grid_location_matches_a_full_scan(scale, offset):
    verts, tris = grid_mesh(24, 18, holes={(3, 4), (10, 10), (11, 10)}, jitter=0.3, seed=3)
    rng = random.Random(5)
    # Overlapping triangles across the mesh, and thin slivers of every aspect ratio, so that
    # candidates from the cells and from the list tested everywhere interleave.
    tris += [[rng.randrange(len(verts)) for _ in range(3)] for _ in range(40)]
    for k in range(12):
        base = len(verts)
        x, z = rng.uniform(0, 20), rng.uniform(0, 15)
        verts += [[x, 0.0, z], [x + 3.0, 0.0, z + 0.5], [x + 1.5, 0.0, z + 0.25 + 10.0**-k]]
        tris.append([base, base + 1, base + 2])
    verts = [[v[0] * scale + offset, v[1], v[2] * scale + offset] for v in verts]
    m = NavMesh(verts, tris)

    def at(x, z):
        return [x * scale + offset, 0.0, z * scale + offset]

    points = [at(rng.uniform(-1, 25), rng.uniform(-1, 19)) for _ in range(250)]
    for t in rng.sample(tris, 100):  # on edges, at vertices, and just beside them
        a, b = verts[t[0]], verts[t[1]]
        s = rng.choice([0.0, 0.5, 1.0, rng.random()])
        for nudge in (0.0, 1e-9, -1e-9, 1e-7):
            points.append([a[0] + s * (b[0] - a[0]) + nudge * scale, 0.0,
                           a[2] + s * (b[2] - a[2]) - nudge * scale])
    for p in points:
        assert m.find_triangle(p) == ref_find_triangle(verts, tris, p), p


@pytest.mark.parametrize(
    "vertices, tris, error",
    [
        ([[0, 0]], [], "expected a sequence of length 3 (got 2)"),
        ([[0, 0, 0]], [[0, 0]], "expected a sequence of length 3 (got 2)"),
    ],
)
def test_constructor_refuses_wrong_lengths(vertices, tris, error):
    with pytest.raises(ValueError) as e:
        NavMesh(vertices, tris)
    assert str(e.value) == error


@pytest.mark.parametrize(
    "vertices, tris, exc",
    [
        ([[0, 0, 0]], [[0, 0, -1]], OverflowError),
        ([[0, 0, 0]], [[0, 0, 2**32]], OverflowError),
        ([[0, 0, 0]], [[0, 0, 0.5]], TypeError),
        ("abc", [], TypeError),
        ([[0, 0, 0]], ["abc"], TypeError),
    ],
)
def test_constructor_refuses_unconvertible(vertices, tris, exc):
    with pytest.raises(exc):
        NavMesh(vertices, tris)


def assert_panics(fn, message):
    with pytest.raises(BaseException) as e:
        fn()
    assert not isinstance(e.value, Exception)
    assert type(e.value).__name__ == "PanicException"
    assert str(e.value) == message


def test_vertex_index_beyond_the_list():
    verts = [[0, 0, 0], [1, 0, 0], [0, 0, 1], [1, 0, 1]]
    m = NavMesh(verts, [[0, 3, 1], [0, 9, 3], [0, 2, 3]])  # accepted as given
    assert m.find_triangle([0.9, 0, 0.2]) == 0  # found before the scan reaches triangle 1
    msg = "triangle 1 refers to vertex 9, but the mesh has 4 vertices"
    assert_panics(lambda: m.find_triangle([0.2, 0, 0.9]), msg)
    assert_panics(lambda: m.find_triangle([5, 0, 5]), msg)
    assert_panics(lambda: m.find_path_json([0.9, 0, 0.2], [0.2, 0, 0.9], 0.0, []), msg)


def test_bad_neighbour_reached_by_the_search():
    # Start and goal lie in triangles 0 and 1; triangle 2 shares an edge with 0 but names a
    # vertex that does not exist, and the search reaches it when it expands triangle 0.
    verts = [[0, 0, 0], [1, 0, 0], [0, 0, 1], [1, 0, 1]]
    m = NavMesh(verts, [[0, 3, 1], [0, 2, 3], [1, 3, 7]])
    msg = "triangle 2 refers to vertex 7, but the mesh has 4 vertices"
    assert_panics(lambda: m.find_path_json([0.9, 0, 0.2], [0.2, 0, 0.9], 0.0, []), msg)
    # Closing that edge keeps the search away from it.
    path = m.find_path_json([0.9, 0, 0.2], [0.2, 0, 0.9], 0.0, [[1.0, 0.5, 0.1]])
    assert json.loads(path)["waypoints"] == [[0.9, 0, 0.2], [0.2, 0, 0.9]]


# ---- the search --------------------------------------------------------------------------------


def test_errors_in_order():
    m = NavMesh(*SQUARE)
    for start, goal, error in [
        ([5, 0, 5], [6, 0, 6], "start point is outside the navigation mesh"),
        ([5, 0, 5], [0.5, 0, 0.5], "start point is outside the navigation mesh"),
        ([0.5, 0, 0.5], [6, 0, 6], "goal point is outside the navigation mesh"),
    ]:
        with pytest.raises(ValueError) as e:
            m.find_path_json(start, goal, 0.0, [])
        assert str(e.value) == error


def test_same_triangle_ignores_obstacles():
    m = NavMesh(*SQUARE)
    text = m.find_path_json([0.9, 0.5, 0.1], [0.6, 2.5, 0.3], 1.0, [[0.7, 0.2, 50.0]])
    d = dist3([0.9, 0.5, 0.1], [0.6, 2.5, 0.3])
    assert text == '{"waypoints":[[0.9,0.5,0.1],[0.6,2.5,0.3]],"length":%r}' % d


def test_json_number_forms():
    big = [[-1e17, 0, -1e17], [1e17, 0, -1e17], [0, 0, 1e17]]
    m = NavMesh(big, [[0, 2, 1]])
    text = m.find_path_json([1e-7, 100.0, 0.0], [2.5e-5, 1e16, -0.0], 0.0, [])
    wp = text[: text.index(',"length"')]
    assert wp == '{"waypoints":[[1e-7,100.0,0.0],[0.000025,1e+16,-0.0]]'
    inf = m.find_path_json([0.0, 0.0, 0.0], [0.0, math.inf, 0.0], 0.0, [])
    assert inf == '{"waypoints":[[0.0,0.0,0.0],[0.0,null,0.0]],"length":null}'


def test_adjacency_whatever_the_winding():
    verts = [[0, 0, 0], [1, 0, 0], [0, 0, 1], [1, 0, 1], [1, 0, -1]]
    start, goal = [0.8, 0, 0.1], [0.2, 0, 0.9]
    for tris in ([[0, 3, 1], [0, 2, 3]], [[0, 1, 3], [0, 2, 3]], [[0, 1, 3], [3, 2, 0]]):
        assert run_path(NavMesh(verts, tris), start, goal) == ([start, goal], dist3(start, goal))
    # A third triangle on the diagonal leaves the edge connecting nothing.
    m = NavMesh(verts, [[0, 3, 1], [0, 2, 3], [0, 4, 3]])
    assert run_path(m, start, goal) == "no path found"


@pytest.mark.parametrize(
    "obstacle_radius, agent_radius, expected",
    [
        (2.0, 1.0, "open"),  # inflated radius equals the distance to the edge midpoint
        (2.0, 1.0000001, "no path found"),
        (2.0000001, 1.0, "no path found"),
        (-5.0, 8.5, "no path found"),  # negative values enter the sum unchecked
        (0.0, -1.0, "open"),
    ],
)
def test_obstacle_closes_edge_at_its_midpoint(obstacle_radius, agent_radius, expected):
    m = NavMesh(*SQUARE)
    # The shared edge (0,0)-(1,1) has its midpoint at (0.5, 0.5); the centre is 3 away.
    obstacles = [[9.0, 9.0, 0.1], [0.5, 3.5, obstacle_radius]]
    got = run_path(m, [0.8, 0, 0.1], [0.2, 0, 0.9], agent_radius, obstacles)
    assert (got if isinstance(got, str) else "open") == expected


def test_obstacle_over_an_endpoint_only():
    m = NavMesh(*SQUARE)
    # Covers the vertex (0, 0) of the shared edge, not its midpoint.
    got = run_path(m, [0.8, 0, 0.1], [0.2, 0, 0.9], 0.0, [[0.0, 0.0, 0.6]])
    assert got == ([[0.8, 0, 0.1], [0.2, 0, 0.9]], dist3([0.8, 0, 0.1], [0.2, 0, 0.9]))


def test_straight_and_bent_corridors():
    verts, tris = grid_mesh(6, 1)
    assert run_path(NavMesh(verts, tris), [0.2, 0, 0.5], [5.7, 0, 0.4])[0] == [
        [0.2, 0, 0.5],
        [5.7, 0, 0.4],
    ]
    # An L: three cells along x, then up the last column; the path turns at the inner corner,
    # the vertex (2, 0.75, 1) with its own height.
    verts, tris = grid_mesh(3, 3, holes={(0, 1), (1, 1), (0, 2), (1, 2)})
    verts[1 * 4 + 2][1] = 0.75
    start, goal = [0.5, 0, 0.5], [2.5, 0, 2.5]
    wps, length = run_path(NavMesh(verts, tris), start, goal)
    assert wps == [start, [2, 0.75, 1], goal]
    assert length == dist3(start, [2, 0.75, 1]) + dist3([2, 0.75, 1], goal)


@pytest.mark.parametrize("raised_row, corner_z", [(2, 1), (0, 2)])
def test_costs_include_height(raised_row, corner_z):
    # A ring of cells around a hole: the route through the raised row climbs, so the search
    # goes round the other side.
    verts, tris = grid_mesh(3, 3, holes={(1, 1)})
    for x in range(4):
        verts[(raised_row + (1 if raised_row == 2 else 0)) * 4 + x][1] = 5.0
    wps, _ = run_path(NavMesh(verts, tris), [0.5, 0, 1.5], [2.5, 0, 1.5])
    assert [p[2] for p in wps[1:-1]] == [corner_z, corner_z]


@pytest.mark.parametrize("seed", range(6))
def test_search_matches_reference(seed):
    rng = random.Random(seed)
    regular = seed % 2 == 0  # a regular grid has many equal keys, so heap order matters
    w, h = 10, 8
    holes = {(rng.randrange(w), rng.randrange(h)) for _ in range(14)}
    verts, tris = grid_mesh(w, h, holes, jitter=0.0 if regular else 0.3,
                            heights=0.0 if regular else 0.4, seed=seed)
    m = NavMesh(verts, tris)
    for _ in range(25):
        start = [rng.uniform(0, w), 0.0, rng.uniform(0, h)]
        goal = [rng.uniform(0, w), 0.0, rng.uniform(0, h)]
        if regular:
            start = [math.floor(start[0]) + 0.5, 0.0, math.floor(start[2]) + 0.25]
            goal = [math.floor(goal[0]) + 0.5, 0.0, math.floor(goal[2]) + 0.75]
        obstacles = [[rng.uniform(0, w), rng.uniform(0, h), rng.uniform(0, 0.8)]
                     for _ in range(rng.randrange(4))]
        radius = rng.choice([0.0, 0.1])
        expected = ref_find_path(verts, tris, start, goal, obstacles, radius)
        assert run_path(m, start, goal, radius, obstacles) == expected


def test_long_zigzag_corridor():
    # Every joint of the sawtooth is a corner: tens of thousands of funnel restarts in a row.
    n = 10000
    verts, tris = sawtooth(n)
    m = NavMesh(verts, tris)
    start, goal = [0.5, 0.0, 1.25], [n - 0.5, 0.0, 1.25]  # mid-height of the end quads
    wps, length = run_path(m, start, goal)
    assert len(wps) > n // 2
    # The corridor is a simple strip, so its portals follow from the triangle order alone.
    nb = ref_neighbours(tris)
    portals = []
    for t in range(m.find_triangle(start), m.find_triangle(goal)):
        k = nb[t].index(t + 1)
        portals.append((verts[tris[t][(k + 1) % 3]], verts[tris[t][(k + 2) % 3]]))
    portals.append((goal, goal))
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(max(limit, 4 * n))
    try:
        expected = ref_funnel(start, portals)
    finally:
        sys.setrecursionlimit(limit)
    assert wps == [list(p) for p in expected]
    assert length == ref_length(expected)


def test_signatures():
    assert NavMesh.__text_signature__ == "(vertices, tris)"
    assert NavMesh.find_path_json.__text_signature__ == "($self, start, goal, agent_radius, obstacles)"
    assert NavMesh.find_triangle.__text_signature__ == "($self, point)"
    assert "NavMesh" in kinetra.__all__
