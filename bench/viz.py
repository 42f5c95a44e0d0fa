"""Software rasterizer, particle colouring and voxel lookups of the `viz` submodule.

Fixed scenes:
- A UV sphere of 128 x 256 segments (65536 triangles, 512 of them degenerate at the poles; the
  half facing away is drawn too, as there is no culling), coloured through Viridis by its x
  coordinates, rendered at 512^2 and 1024^2; and a box of 12 large triangles at 1024^2
  (fill-bound). Timed through `render_to_buffer`, so the figures include building the bytes.
  Triangles per second and image pixels per second are reported. Beside them, the engine driver
  bench/cpp/viz.cpp (build/benchdriver_viz) times the rasterizer's fast path against its plain
  reference path on the same scenes and checks that both images are equal.
- `set_colors_from_scalars` on 10^6 particles (conversion of the scalar list included).
- `sample_at` on a 64^3 volume, one Python call per lookup (call overhead dominates).

Usage: bench/viz.py"""
import os
import platform
import random
import subprocess
import time

from kinetra import viz

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def best(fn, reps):
    t = float("inf")
    for _ in range(reps):
        t0 = time.perf_counter()
        fn()
        t = min(t, time.perf_counter() - t0)
    return t


def raster_rows():
    rows = []
    v, _n, idx = viz.generate_sphere_mesh(1.0, 128, 256)
    sphere = viz.PyMeshRenderer(v, idx, viz.PyMaterial.silver())
    sphere.apply_colormap(v, viz.PyColormap(viz.ColormapKind.Viridis, -1.0, 1.0))
    bv, _bn, bidx = viz.generate_box_mesh([0.6, 0.5, 0.4])
    box = viz.PyMeshRenderer(bv, bidx, viz.PyMaterial.red())
    for name, r, size, reps in (("sphere", sphere, 512, 5), ("sphere", sphere, 1024, 3), ("box", box, 1024, 5)):
        t = best(lambda: r.render_to_buffer(size, size, [0, 0, 0, 255]), reps)
        tris = r.triangle_count()
        rows.append((f"render_to_buffer {name} {size}^2", t, tris / t, size * size / t))
    return rows


def driver_rows():
    build = os.environ.get("KINETRA_BUILD_DIR", os.path.join(ROOT, "build"))
    exe = os.path.join(build, "benchdriver_viz")
    if not os.path.exists(exe):
        return [("engine driver (benchdriver_viz not built)", float("nan"), float("nan"), float("nan"), "")]
    rows = []
    for line in subprocess.run([exe], capture_output=True, text=True, check=True).stdout.splitlines():
        _, name, w, h, tris, fast, ref, same = line.split()
        w, h, tris, fast, ref = int(w), int(h), int(tris), float(fast), float(ref)
        tag = f"{name} {w}x{h}"
        rows.append((f"engine fast     {tag}", fast, tris / fast, w * h / fast, "equal" if same == "1" else "DIFFER"))
        rows.append((f"engine reference {tag}", ref, tris / ref, w * h / ref, f"x{ref / fast:.2f}"))
    return rows


def other_rows():
    rng = random.Random(3)
    n = 1_000_000
    pos = [rng.random() for _ in range(3 * n)]
    scalars = [rng.random() for _ in range(n)]
    p = viz.PyParticleRenderer(pos)
    cm = viz.PyColormap(viz.ColormapKind.Turbo, 0.0, 1.0)
    t = best(lambda: p.set_colors_from_scalars(scalars, cm), 3)
    rows = [(f"set_colors_from_scalars {n} particles", t, n / t)]
    vol = viz.PyVolumeRenderer([rng.random() for _ in range(64**3)], [64, 64, 64], [0, 0, 0, 1, 1, 1],
                               viz.PyTransferFunction.simple([0, 0, 0, 0], [1, 1, 1, 1]))
    pts = [(rng.randrange(64), rng.randrange(64), rng.randrange(64)) for _ in range(100_000)]
    sample = vol.sample_at

    def lookups():
        for x, y, z in pts:
            sample(x, y, z)

    t = best(lookups, 3)
    rows.append((f"sample_at {len(pts)} lookups", t, len(pts) / t))
    return rows


def main():
    print(f"viz benchmarks on {platform.machine()} {platform.processor() or ''} (python {platform.python_version()})")
    print(f"{'case':44} {'seconds':>10} {'triangles/s':>14} {'pixels/s':>14}  note")
    for name, t, tps, pps, *note in raster_rows() + driver_rows():
        print(f"{name:44} {t:10.5f} {tps:14.4g} {pps:14.4g}  {note[0] if note else ''}")
    print()
    print(f"{'case':44} {'seconds':>10} {'items/s':>14}")
    for name, t, rate in other_rows():
        print(f"{name:44} {t:10.5f} {rate:14.4g}")


if __name__ == "__main__":
    main()
