"""Geometry hot paths: marching cubes, surface reconstruction, mesh union, BVH ray queries.

Fixed scenes:
- marching cubes of the sphere field |p| - 0.8 sampled at (n + 1)^3 points over [-1, 1]^3, n = 64
  and 128, iso 0. Both sides get the same samples and produce the same 24,728 and 98,936
  triangles; each row is the best of several calls.
  kinetra: `MarchingCubes::extract` through the engine driver bench/cpp/geometry.cpp (meson builds
  it as build/benchdriver_geometry; KINETRA_BUILD_DIR names another build directory), which has no
  Python call of its own. It classifies every cube, appends one point per crossed edge and cube
  (shared inside a cube only, not welded across cubes) with a placeholder normal, and the
  triangles; its plain reference path is timed beside it and must give the same bits.
  scikit-image (when installed), every call made from Python on the same field:
  * its Cython core `_marching_cubes_lewiner_cy.marching_cubes` in classic (Lorensen) mode on the
    float32 copy of the field, the least work it offers for a usable result: it classifies every
    cube, computes each crossed edge's point once (welded) and a gradient normal per vertex;
  * the public `measure.marching_cubes(method="lorensen")`, which adds the float32 copy of the
    float64 field, range checks and the output reshuffles to that core;
  * its older classic core `_marching_cubes_classic_cy.iterate_and_store_3d`, the same outputs
    as kinetra's (unwelded triangles, no normals) but built as a Python list of tuples.
  The "kinetra x" column is each peer's time over kinetra's extraction in the same run.
- reconstruction of 2k and 10k points on the unit sphere (golden-angle spiral) at resolution 32,
  through Python, and the narrowed implicit function against the plain loop over every point;
- union of two subdivided icospheres (radius 1, centres 0.6 apart, 5120 triangles each);
- 1M BVH ray queries against 10k random unit boxes in a 100^3 region.
Prints one table; compare ratios within one run."""
import math
import random
import sys
import time

from _common import best, driver_lines, header, table
from kinetra import geometry


def sphere_points(n):
    ga = math.pi * (3 - math.sqrt(5))
    out = []
    for i in range(n):
        z = 1 - 2 * (i + 0.5) / n
        s = math.sqrt(1 - z * z)
        out.append([s * math.cos(i * ga), s * math.sin(i * ga), z])
    return out


def icosphere(level, centre):
    t = (1 + math.sqrt(5)) / 2
    v = [[-1, t, 0], [1, t, 0], [-1, -t, 0], [1, -t, 0], [0, -1, t], [0, 1, t], [0, -1, -t],
         [0, 1, -t], [t, 0, -1], [t, 0, 1], [-t, 0, -1], [-t, 0, 1]]
    f = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4),
         (11, 10, 2), (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9),
         (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    v = [[c / math.sqrt(sum(x * x for x in p)) for c in p] for p in v]
    for _ in range(level):
        mid, nf = {}, []

        def m(a, b):
            key = (min(a, b), max(a, b))
            if key not in mid:
                p = [(x + y) / 2 for x, y in zip(v[a], v[b])]
                n = math.sqrt(sum(x * x for x in p))
                v.append([x / n for x in p])
                mid[key] = len(v) - 1
            return mid[key]

        for a, b, c in f:
            ab, bc, ca = m(a, b), m(b, c), m(c, a)
            nf += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        f = nf
    verts = [[p[0] + centre[0], p[1] + centre[1], p[2] + centre[2]] for p in v]
    return geometry.PyTriangleMesh.from_raw(verts, [i for t in f for i in t])


def timed(fn):
    t0 = time.perf_counter()
    r = fn()
    return time.perf_counter() - t0, r


def marching_cubes_rows(driver):
    rows = []  # (case, seconds, rate, unit, note)
    ours = {}
    for line in driver or []:
        parts = line.split()
        if parts[0] != "mc":
            continue
        n, fast, ref, tris, verts, same = int(parts[1]), float(parts[2]), float(parts[3]), \
            int(parts[4]), int(parts[5]), parts[6] == "1"
        ours[n] = fast
        rows.append((f"kinetra extract {n}^3", fast, n ** 3 / fast, "voxels/s",
                     f"{tris} tris, {verts} verts"))
        rows.append((f"kinetra plain reference path {n}^3", ref, n ** 3 / ref, "voxels/s",
                     ("same bits" if same else "DIFFERS") + f", x{ref / fast:.2f}"))
    if driver is None:
        rows.append(("marching cubes: benchdriver_geometry not built", float("nan"), float("nan"),
                     "", ""))
    try:
        import numpy as np
        from skimage import measure
    except ImportError:
        rows.append(("scikit-image: not installed", float("nan"), float("nan"), "", ""))
        return rows
    try:
        from skimage.measure import _marching_cubes_classic_cy as classic
        from skimage.measure import _marching_cubes_lewiner_cy as lewiner
        from skimage.measure._marching_cubes_lewiner import _get_mc_luts
    except ImportError:
        classic = lewiner = None
    for n in (64, 128):
        ax = np.linspace(-1.0, 1.0, n + 1)
        z, y, x = np.meshgrid(ax, ax, ax, indexing="ij")
        vol = np.sqrt(x * x + y * y + z * z) - 0.8
        reps = 20 if n == 64 else 10
        cases = []
        if lewiner is not None:
            vol32 = np.ascontiguousarray(vol, np.float32)
            luts = _get_mc_luts()
            core = lambda: lewiner.marching_cubes(vol32, 0.0, luts, 1, True, None)  # noqa: E731
            cases.append(("scikit-image core, classic mode", core, lambda r: len(r[1]) // 3,
                          "welded, normals"))
        public = lambda: measure.marching_cubes(vol, 0.0, method="lorensen")  # noqa: E731
        cases.append(("scikit-image marching_cubes", public, lambda r: len(r[1]), "welded, normals"))
        if classic is not None:
            soup = lambda: classic.iterate_and_store_3d(vol, 0.0)  # noqa: E731
            cases.append(("scikit-image classic core", soup, len, "unwelded, no normals"))
        for name, fn, count, what in cases:
            t = best(fn, reps)
            note = f"{count(fn())} tris, {what}"
            if n in ours:
                note += f", kinetra x{t / ours[n]:.2f}"
            rows.append((f"{name} {n}^3", t, n ** 3 / t, "voxels/s", note))
    return rows


def main():
    header("geometry")
    driver = driver_lines("geometry")
    rows = marching_cubes_rows(driver)
    for line in driver or []:
        parts = line.split()
        if parts[0] == "recon":
            n, fast, ref, same = int(parts[1]), float(parts[2]), float(parts[3]), parts[4] == "1"
            rows.append((f"implicit fn {n} pts: narrowed", fast, 33 ** 3 / fast, "samples/s",
                         "same bits" if same else "DIFFERS from plain"))
            rows.append((f"implicit fn {n} pts: plain loop", ref, 33 ** 3 / ref, "samples/s", ""))

    for n in (2000, 10000):
        cloud = geometry.PyPointCloud.from_points(sphere_points(n))
        dt, mesh = timed(cloud.poisson_reconstruct)
        rows.append((f"reconstruct {n} pts, res 32", dt, n / dt, "points/s", ""))

    a, b = icosphere(4, (0.0, 0.0, 0.0)), icosphere(4, (0.6, 0.0, 0.0))
    dt, u = timed(lambda: geometry.PyCsg.union(a, b))
    tris = a.triangle_count() + b.triangle_count()
    rows.append((f"union of 2 x {a.triangle_count()} tris", dt, tris / dt, "input tris/s", ""))

    rng = random.Random(3)
    boxes = []
    for _ in range(10000):
        c = [rng.uniform(0, 100) for _ in range(3)]
        boxes.append(geometry.PyAabb([x - 0.5 for x in c], [x + 0.5 for x in c]))
    bvh = geometry.PyBvh.build(boxes)
    rays = []
    for _ in range(1000):
        o = [rng.uniform(0, 100) for _ in range(3)]
        d = [rng.gauss(0, 1) for _ in range(3)]
        rays.append((o, d))
    cast = bvh.raycast
    n_q = 1_000_000
    dt, hits = timed(lambda: sum(len(cast(o, d)) for _ in range(n_q // len(rays)) for o, d in rays))
    rows.append((f"BVH raycast, 10k boxes ({hits / n_q:.1f} hits/ray)", dt, n_q / dt, "rays/s", ""))

    table(["case", "seconds", "rate", "unit", "note"], rows)


if __name__ == "__main__":
    sys.exit(main())
