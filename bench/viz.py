"""Software rasterizer, particle colouring and voxel lookups of the `viz` submodule.

Fixed scenes, each drawn with corner colours interpolated under a less-than depth test, colour
and depth cleared every frame:
- sphere: a UV sphere of 128 x 256 segments (65536 triangles, 512 of them degenerate at the
  poles; the half facing away is drawn too, as there is no culling), silver, coloured through
  Viridis by its x coordinates, at 512^2 and 1024^2 (triangle-bound);
- box: a box of 12 large triangles at 1024^2;
- layers: eight squares over the whole fitted frame drawn back to front, so that every covered
  pixel of every square passes the depth test and is written (fill-bound), at 1024^2.
kinetra is timed through `render_to_buffer` (so the figures include building the bytes) and
through the engine driver bench/cpp/viz.cpp (build/benchdriver_viz), which times the fast path
beside the plain reference path and checks that both images are equal. Pixels/s counts the
pixels whose centres the triangles cover (every coverage test that passes, counted here with
the rasterizer's own edge functions), or the image's pixels for the sphere.
Beside them, Mesa's llvmpipe through OSMesa (bench/cpp/viz_osmesa.cpp, built when libosmesa6-dev
is installed) on one thread (LP_NUM_THREADS=1) draws the same triangles at the same pixel
positions and depths, with per-vertex colours and no lighting (kinetra's colours are per corner
too), through vertex arrays; it is timed per frame with glFinish.
The Python path, the engine driver and the llvmpipe driver take turns over ROUNDS rounds, and
each figure is the best of its side over all rounds.
Also: `set_colors_from_scalars` on 10^6 particles (conversion of the scalar list included), and
`sample_at` on a 64^3 volume, one Python call per lookup (call overhead dominates).

Usage: bench/viz.py"""
import math
import random

from _common import best, driver_lines, header, table
from kinetra import viz

LAYERS = 8
ROUNDS = 4


def layer_mesh():
    v, idx = [], []
    for layer in range(LAYERS):
        z, o = float(LAYERS - 1 - layer), 4 * layer
        v += [c for y in (-1.0, 1.0) for x in (-1.0, 1.0) for c in (x, y, z)]
        idx += [o, o + 1, o + 3, o, o + 3, o + 2]
    return v, idx


def scenes():
    """(name, vertices, indices, material, size, repeats) of each scene."""
    sv, _n, sidx = viz.generate_sphere_mesh(1.0, 128, 256)
    bv, _bn, bidx = viz.generate_box_mesh([0.6, 0.5, 0.4])
    lv, lidx = layer_mesh()
    return [("sphere", sv, sidx, viz.PyMaterial.silver(), 512, 8),
            ("sphere", sv, sidx, viz.PyMaterial.silver(), 1024, 5),
            ("box", bv, bidx, viz.PyMaterial.red(), 1024, 10),
            ("layers", lv, lidx, viz.PyMaterial.red(), 1024, 8)]


def pixel_corners(v, size):
    """Each vertex's pixel position and depth, as the rasterizer places them."""
    m = 0.0
    for i in range(0, len(v), 3):
        m = max(m, abs(v[i]), abs(v[i + 1]))
    s = 1.0 / m if m >= 1e-15 else 1.0
    return [(size * ((v[i] * s) * 0.4 + 0.5), size * (1.0 - ((v[i + 1] * s) * 0.4 + 0.5)), v[i + 2])
            for i in range(0, len(v), 3)]


def covered_pixels(corners, idx, size):
    """Pixels whose centres the triangles cover, summed over the triangles (the rasterizer's
    coverage test, in the same operations); not a number without NumPy."""
    try:
        import numpy as np
    except ImportError:
        return float("nan")

    total = 0
    for t in range(0, len(idx) - 2, 3):
        (x0, y0, _), (x1, y1, _), (x2, y2, _) = (corners[idx[t + k]] for k in range(3))
        area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0)
        if abs(area) < 1e-8:
            continue
        lo_x, hi_x = max(math.floor(min(x0, x1, x2)), 0), min(math.ceil(max(x0, x1, x2)), size - 1)
        lo_y, hi_y = max(math.floor(min(y0, y1, y2)), 0), min(math.ceil(max(y0, y1, y2)), size - 1)
        cx = np.arange(lo_x, hi_x + 1, dtype=float)[None, :] + 0.5
        cy = np.arange(lo_y, hi_y + 1, dtype=float)[:, None] + 0.5
        e0 = (cy - y0) * (x1 - x0) - (cx - x0) * (y1 - y0)
        e1 = (cy - y1) * (x2 - x1) - (cx - x1) * (y2 - y1)
        e2 = (cy - y2) * (x0 - x2) - (cx - x2) * (y0 - y2)
        total += int(np.count_nonzero(((e0 >= 0) & (e1 >= 0) & (e2 >= 0)) |
                                      ((e0 <= 0) & (e1 <= 0) & (e2 <= 0))))
    return total


def osmesa_input(name, v, idx, size, reps):
    corners = pixel_corners(v, size)
    zs = [c[2] for c in corners]
    lo, hi = min(zs), max(zs)
    span = hi - lo if hi > lo else 1.0
    lines = [f"scene {name} {size} {size} {len(corners)} {len(idx) // 3} {reps}"]
    for i, (x, y, z) in enumerate(corners):
        r, g, b = (0.5 + 0.5 * math.sin(v[3 * i + k] * 3.0 + k) for k in range(3))
        lines.append(f"{x!r} {y!r} {0.01 + 0.98 * (z - lo) / span!r} {r:.4f} {g:.4f} {b:.4f}")
    lines += [f"{idx[t]} {idx[t + 1]} {idx[t + 2]}" for t in range(0, len(idx) - 2, 3)]
    return "\n".join(lines) + "\n"


def raster_rows():
    rows = []  # case, seconds, triangles/s, pixels/s, note
    cases = scenes()
    pixels = {}
    for name, v, idx, _m, size, _r in cases:
        pixels[(name, size)] = size * size if name == "sphere" else covered_pixels(
            pixel_corners(v, size), idx, size)
    renderers = []
    for name, v, idx, material, size, reps in cases:
        r = viz.PyMeshRenderer(v, idx, material)
        r.apply_colormap(v, viz.PyColormap(viz.ColormapKind.Viridis, -1.0, 1.0))
        renderers.append(r)
    peer_input = "".join(osmesa_input(n, v, i, s, r) for n, v, i, _m, s, r in cases)

    # The three take turns over several rounds, each keeping its best per case, so that a busy
    # spell of the shared machine meets every side alike.
    python = [math.inf] * len(cases)
    engine = {}  # (name, size) -> [triangles, fast, reference, all equal]
    peer = [math.inf] * len(cases)
    renderer_names = [""] * len(cases)
    have_driver = have_peer = True
    for _ in range(ROUNDS):
        for k, (r, (_n, _v, _i, _m, size, reps)) in enumerate(zip(renderers, cases)):
            python[k] = min(python[k], best(lambda: r.render_to_buffer(size, size, [0, 0, 0, 255]),
                                            reps))
        lines = driver_lines("viz") if have_driver else None
        have_driver = lines is not None
        for line in lines or []:
            _, name, w, _h, tris, fast, ref, same = line.split()
            e = engine.setdefault((name, int(w)), [int(tris), math.inf, math.inf, True])
            e[1], e[2] = min(e[1], float(fast)), min(e[2], float(ref))
            e[3] = e[3] and same == "1"
        lines = driver_lines("viz_osmesa", stdin=peer_input,
                             env={"LP_NUM_THREADS": "1", "GALLIUM_DRIVER": "llvmpipe"}
                             ) if have_peer else None
        have_peer = lines is not None
        for k, line in enumerate(lines or []):
            _, _name, t, renderer_names[k] = line.split()
            peer[k] = min(peer[k], float(t))

    for (name, _v, _i, _m, size, _r), r, t in zip(cases, renderers, python):
        px = pixels[(name, size)]
        rows.append((f"kinetra render_to_buffer {name} {size}^2", t, r.triangle_count() / t, px / t,
                     f"{px:.0f} px"))
    if not have_driver:
        rows.append(("engine driver: benchdriver_viz not built", float("nan"), float("nan"),
                     float("nan"), ""))
    for (name, size), (tris, fast, ref, same) in engine.items():
        px = pixels.get((name, size), size * size)
        rows.append((f"kinetra engine {name} {size}^2", fast, tris / fast, px / fast,
                     "equal to reference" if same else "DIFFERS from reference"))
        rows.append((f"kinetra reference path {name} {size}^2", ref, tris / ref, px / ref,
                     f"x{ref / fast:.2f} of the fast path"))
    if not have_peer:
        rows.append(("llvmpipe: benchdriver_viz_osmesa not built", float("nan"), float("nan"),
                     float("nan"), ""))
    for (name, _v, idx, _m, size, _r), t, renderer in zip(cases, peer, renderer_names):
        if not renderer:
            continue
        note = renderer.replace("_", " ")
        if (name, size) in engine:
            note += f", kinetra x{t / engine[(name, size)][1]:.2f}"
        rows.append((f"llvmpipe 1 thread {name} {size}^2", t, (len(idx) // 3) / t,
                     pixels[(name, size)] / t, note))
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
    header("viz")
    table(["case", "seconds", "triangles/s", "pixels/s", "note"], raster_rows())
    print()
    table(["case", "seconds", "items/s"], other_rows())


if __name__ == "__main__":
    main()
