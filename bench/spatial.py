"""Navigation-mesh paths and spatial-grid queries.

Fixed scenes:
- NavMesh: a flat 200 x 200 grid of unit cells (two triangles each, vertices jittered by up to
  0.25), with about 12% of the cells removed as holes (random cells plus a few wall segments).
  1000 queries between random points of random kept cells, seeded. Paths per second are
  measured over all of them; for the first CHECK of them a plain Dijkstra over the same triangle
  graph (centroid-to-centroid distances) checks reachability and bounds each path length:
  |start - goal| <= length <= |start - c_start| + D + |c_goal - goal|, D the Dijkstra cost
  (the funnelled path is the shortest path inside its corridor, and the centroid polyline is one
  path inside the optimal corridor).
- SpatialGrid: 100000 ids at uniform random positions in a 100^3 box, cell size 1. Radius
  queries (r = 2) at 1000 random centres and the pair search at r = 0.5 and 1, beside scipy's
  cKDTree (query_ball_point / query_pairs) when it is installed; pair lists are compared.

Usage: bench/spatial.py [CHECK]   (default CHECK = 30)"""
import heapq
import json
import math
import platform
import random
import sys
import time

from kinetra import NavMesh, SpatialGrid

CHECK = int(sys.argv[1]) if len(sys.argv) > 1 else 30


def timed(fn):
    t0 = time.perf_counter()
    out = fn()
    return time.perf_counter() - t0, out


# ---- navigation mesh ----------------------------------------------------------------------


def build_mesh(w=200, h=200, seed=7):
    rng = random.Random(seed)
    holes = {(rng.randrange(w), rng.randrange(h)) for _ in range(w * h // 10)}
    for _ in range(20):  # wall segments with a gap, so that detours are long
        x, z = rng.randrange(w), rng.randrange(h)
        horizontal = rng.random() < 0.5
        for k in range(rng.randrange(20, 60)):
            if k != 10:
                holes.add((x + k, z) if horizontal else (x, z + k))
    verts = []
    for z in range(h + 1):
        for x in range(w + 1):
            inner = 0 < x < w and 0 < z < h
            j = 0.25 if inner else 0.0
            verts.append([x + rng.uniform(-j, j), 0.0, z + rng.uniform(-j, j)])
    tris, cells = [], []
    for z in range(h):
        for x in range(w):
            if (x, z) in holes:
                continue
            a = z * (w + 1) + x
            b, c = a + 1, a + w + 1
            tris += [[a, c + 1, b], [a, c, c + 1]]  # facing up
            cells.append(len(tris) - 2)
    return verts, tris, cells


def point_in(verts, tri, rng):
    u, v = rng.random(), rng.random()
    if u + v > 1:
        u, v = 1 - u, 1 - v
    a, b, c = (verts[i] for i in tri)
    return [a[k] + u * (b[k] - a[k]) + v * (c[k] - a[k]) for k in range(3)]


def neighbours(tris):
    uses = {}
    for t, (i0, i1, i2) in enumerate(tris):
        for a, b in ((i1, i2), (i0, i2), (i0, i1)):
            uses.setdefault((min(a, b), max(a, b)), []).append(t)
    nb = [[] for _ in tris]
    for ts in uses.values():
        if len(ts) == 2:
            nb[ts[0]].append(ts[1])
            nb[ts[1]].append(ts[0])
    return nb


def dijkstra(nb, cent, s, g):
    dist = {s: 0.0}
    heap = [(0.0, s)]
    while heap:
        d, t = heapq.heappop(heap)
        if t == g:
            return d
        if d > dist[t]:
            continue
        for n in nb[t]:
            nd = d + math.dist(cent[t], cent[n])
            if nd < dist.get(n, math.inf):
                dist[n] = nd
                heapq.heappush(heap, (nd, n))
    return None


def bench_navmesh(rows):
    verts, tris, cells = build_mesh()
    t_build, mesh = timed(lambda: NavMesh(verts, tris))
    rows.append(("navmesh: build (%d triangles)" % len(tris), 1, t_build, "meshes/s"))

    rng = random.Random(11)
    probes = [[rng.uniform(0, 200), 0.0, rng.uniform(0, 200)] for _ in range(100_000)]
    t_loc, _ = timed(lambda: [mesh.find_triangle(p) for p in probes])
    rows.append(("navmesh: find_triangle", len(probes), t_loc, "points/s"))

    queries = []
    for _ in range(1000):
        s = point_in(verts, tris[rng.choice(cells) + rng.randrange(2)], rng)
        g = point_in(verts, tris[rng.choice(cells) + rng.randrange(2)], rng)
        queries.append((s, g))

    def run(obstacles):
        out = []
        for s, g in queries:
            try:
                out.append(json.loads(mesh.find_path_json(s, g, 0.0, obstacles)))
            except ValueError as e:
                out.append(str(e))
        return out

    t_path, results = timed(lambda: run([]))
    found = sum(isinstance(r, dict) for r in results)
    rows.append(("navmesh: find_path_json (%d found)" % found, len(queries), t_path, "paths/s"))
    obstacles = [[rng.uniform(0, 200), rng.uniform(0, 200), rng.uniform(0.5, 3.0)]
                 for _ in range(16)]
    t_obs, _ = timed(lambda: run(obstacles))
    rows.append(("navmesh: find_path_json, 16 obstacles", len(queries), t_obs, "paths/s"))

    nb = neighbours(tris)
    cent = [[sum(verts[i][k] for i in t) / 3 for k in range(3)] for t in tris]
    checked = 0
    t_ref = time.perf_counter()
    for (s, g), r in zip(queries[:CHECK], results):
        st, gt = mesh.find_triangle(s), mesh.find_triangle(g)
        d = dijkstra(nb, cent, st, gt)
        if d is None:
            assert r == "no path found", r
            continue
        assert isinstance(r, dict), r
        upper = math.dist(s, cent[st]) + d + math.dist(cent[gt], g) if st != gt else math.dist(s, g)
        assert math.dist(s, g) - 1e-9 <= r["length"] <= upper + 1e-9, (r["length"], upper)
        checked += 1
    t_ref = time.perf_counter() - t_ref
    rows.append(("python Dijkstra reference (%d checked)" % checked, min(CHECK, len(queries)),
                 t_ref, "paths/s"))


# ---- spatial grid -------------------------------------------------------------------------


def bench_grid(rows):
    rng = random.Random(3)
    n = 100_000
    pts = [[rng.uniform(0, 100), rng.uniform(0, 100), rng.uniform(0, 100)] for _ in range(n)]
    g = SpatialGrid(1.0)
    t_ins, _ = timed(lambda: [g.insert(i, p) for i, p in enumerate(pts)])
    rows.append(("grid: insert", n, t_ins, "ids/s"))
    centres = [[rng.uniform(0, 100) for _ in range(3)] for _ in range(1000)]
    t_q, hits = timed(lambda: [g.query_radius(c, 2.0) for c in centres])
    rows.append(("grid: query_radius r=2 (%d hits)" % sum(map(len, hits)), len(centres), t_q,
                 "queries/s"))
    try:
        import numpy as np
        from scipy.spatial import cKDTree
    except ImportError:
        tree = None
    else:
        arr = np.array(pts)
        t_tree, tree = timed(lambda: cKDTree(arr))
        t_kq, khits = timed(lambda: [tree.query_ball_point(c, 2.0) for c in centres])
        assert [sorted(h) for h in hits] == [sorted(k) for k in khits]
        rows.append(("  scipy cKDTree.query_ball_point", len(centres), t_kq + t_tree,
                     "queries/s"))
    for r in (0.5, 1.0):
        t_p, pairs = timed(lambda: g.pairs_within_radius(r))
        rows.append(("grid: pairs_within_radius r=%g (%d pairs)" % (r, len(pairs)), 1, t_p,
                     "searches/s"))
        if tree is not None:
            t_kp, kp = timed(lambda: tree.query_pairs(r, output_type="ndarray"))
            assert sorted(pairs) == sorted(map(tuple, kp.tolist()))
            rows.append(("  scipy cKDTree.query_pairs", 1, t_kp, "searches/s"))


def main():
    rows = []
    bench_navmesh(rows)
    bench_grid(rows)
    print(f"spatial, {platform.machine()} {platform.processor() or ''}, "
          f"Python {platform.python_version()}".rstrip())
    print(f"{'case':<48} {'count':>8} {'seconds':>9} {'rate':>14}")
    for name, count, secs, unit in rows:
        print(f"{name:<48} {count:>8} {secs:>9.3f} {count / secs:>12.1f} {unit}")


if __name__ == "__main__":
    main()
