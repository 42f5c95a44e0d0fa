"""Game-physics utilities: XPBD cloth, rope layout and noise grids.

Scenes:
- XPBD: a 32 x 32 cloth (1024 particles, 1984 structural distance constraints, compliance 1e-6),
  two corners pinned, 10 substeps per step; figure: constraint projections per second.
- Rope: a 200 000-link rope built, its segments listed and its length summed; links per second.
- Noise: ValueNoise3D.sample_grid_to_numpy on a 64 x 64 x 64 grid with steps of 0.05 and 1.3
  (cell reuse along rows helps the first), beside the same points sampled one call each.
"""

import kinetra
from _common import best as best_time, header


def cloth(n=32):
    s = kinetra.XpbdSolver()
    for j in range(n):
        for i in range(n):
            s.add_particle([i * 0.1, 0.0, j * 0.1], 1.0)
    s.pin_particle(0)
    s.pin_particle(n - 1)
    for j in range(n):
        for i in range(n):
            k = j * n + i
            if i + 1 < n:
                s.add_distance_constraint(k, k + 1, 0.1, 1e-6)
            if j + 1 < n:
                s.add_distance_constraint(k, k + n, 0.1, 1e-6)
    return s


def main():
    rows = []
    s = cloth()
    steps = 20
    t = best_time(lambda: [s.step(1 / 60) for _ in range(steps)], 5)
    rows.append(("xpbd cloth 32x32, 10 substeps", t / steps, s.constraint_count() * 10 * steps / t,
                 "projections/s"))

    links = 200_000
    t = best_time(lambda: kinetra.Rope([0, 0, 0], links, 0.01, 1.0).total_length(), 5)
    rows.append(("rope build + total_length", t, links / t, "links/s"))
    r = kinetra.Rope([0, 0, 0], links, 0.01, 1.0)
    t = best_time(r.segments, 3)
    rows.append(("rope segments", t, (links - 1) / t, "segments/s"))

    n = kinetra.ValueNoise3D(1234)
    shape = (64, 64, 64)
    count = shape[0] * shape[1] * shape[2]
    for step in (0.05, 1.3):
        t = best_time(lambda: n.sample_grid_to_numpy((0.0, 0.0, 0.0), (step, step, step), shape), 5)
        rows.append((f"noise grid 64^3, step {step}", t, count / t, "samples/s"))
    side = 24
    pts = [(ix * 0.05, iy * 0.05, iz * 0.05) for iz in range(side) for iy in range(side) for ix in range(side)]
    t = best_time(lambda: [n.sample(*p) for p in pts], 3)
    rows.append((f"noise sample() per call, {side}^3", t, len(pts) / t, "samples/s"))

    header("machine")
    print(f"{'case':<36} {'seconds':>11} {'rate':>12}  unit")
    for name, secs, rate, unit in rows:
        print(f"{name:<36} {secs:>11.6f} {rate:>12.3e}  {unit}")


if __name__ == "__main__":
    main()
