"""Geometry hot paths: marching cubes, surface reconstruction, mesh union, BVH ray queries.

Fixed scenes:
- marching cubes of the sphere field |p| - 0.8 over [-1, 1]^3 at 64^3 and 128^3 cells (engine,
  through the driver bench/cpp/geometry.cpp that meson builds as build/benchdriver_geometry;
  KINETRA_BUILD_DIR names another build directory), with scikit-image's marching_cubes on the
  same samples when it is installed;
- reconstruction of 2k and 10k points on the unit sphere (golden-angle spiral) at resolution 32,
  through Python, and the narrowed implicit function against the plain loop over every point;
- union of two subdivided icospheres (radius 1, centres 0.6 apart, 5120 triangles each);
- 1M BVH ray queries against 10k random unit boxes in a 100^3 region.
Prints one table; compare ratios within one run."""
import math
import os
import platform
import random
import subprocess
import sys
import time

from kinetra import geometry

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def engine_driver():
    """Returns the output lines of the meson-built driver (bench/cpp/geometry.cpp), or None when
    the build has not made it."""
    build = os.environ.get("KINETRA_BUILD_DIR") or "build"
    if not os.path.isabs(build):
        build = os.path.join(ROOT, build)
    exe = os.path.join(build, "benchdriver_geometry")
    if not os.path.exists(exe):
        return None
    return subprocess.run([exe], capture_output=True, text=True, check=True).stdout.split("\n")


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


def main():
    rows = []  # (case, seconds, figure, unit)
    driver = engine_driver()
    if driver is None:
        rows.append(("marching cubes (benchdriver_geometry not built)", float("nan"), float("nan"), ""))
    else:
        for line in driver:
            parts = line.split()
            if parts and parts[0] == "mc":
                n, dt, tris = int(parts[1]), float(parts[2]), int(parts[3])
                rows.append((f"marching cubes {n}^3 ({tris} tris)", dt, n ** 3 / dt, "voxels/s"))
            elif parts and parts[0] == "recon":
                n, fast, ref, same = int(parts[1]), float(parts[2]), float(parts[3]), parts[4] == "1"
                rows.append((f"implicit fn {n} pts: narrowed", fast, 33 ** 3 / fast, "samples/s"))
                rows.append((f"implicit fn {n} pts: plain loop", ref, 33 ** 3 / ref, "samples/s"))
                if not same:
                    rows.append(("  (narrowed and plain results DIFFER)", 0.0, 0.0, ""))
    try:
        import numpy as np
        from skimage import measure
    except ImportError:
        rows.append(("scikit-image marching_cubes: not installed", float("nan"), float("nan"), ""))
    else:
        for n in (64, 128):
            ax = np.linspace(-1.0, 1.0, n + 1)
            z, y, x = np.meshgrid(ax, ax, ax, indexing="ij")
            vol = np.sqrt(x * x + y * y + z * z) - 0.8
            reps = 20 if n == 64 else 4
            dt, _ = timed(lambda: [measure.marching_cubes(vol, 0.0, method="lorensen")
                                   for _ in range(reps)])
            rows.append((f"scikit-image marching_cubes {n}^3", dt / reps, n ** 3 * reps / dt,
                         "voxels/s"))

    for n in (2000, 10000):
        cloud = geometry.PyPointCloud.from_points(sphere_points(n))
        dt, mesh = timed(cloud.poisson_reconstruct)
        rows.append((f"reconstruct {n} pts, res 32", dt, n / dt, "points/s"))

    a, b = icosphere(4, (0.0, 0.0, 0.0)), icosphere(4, (0.6, 0.0, 0.0))
    dt, u = timed(lambda: geometry.PyCsg.union(a, b))
    tris = a.triangle_count() + b.triangle_count()
    rows.append((f"union of 2 x {a.triangle_count()} tris", dt, tris / dt, "input tris/s"))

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
    rows.append((f"BVH raycast, 10k boxes ({hits / n_q:.1f} hits/ray)", dt, n_q / dt, "rays/s"))

    print(f"geometry, {platform.machine()} {platform.processor() or ''}, Python "
          f"{platform.python_version()}".rstrip())
    print(f"{'case':<48}{'seconds':>10}{'rate':>16}  unit")
    for name, secs, rate, unit in rows:
        print(f"{name:<48}{secs:>10.4f}{rate:>16,.0f}  {unit}")


if __name__ == "__main__":
    sys.exit(main())
