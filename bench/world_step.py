"""World step: the fast contact paths against the reference, kinetra beside Bullet, and the cost
per body-step as the world grows.

Paths: n unit-mass spheres of radius 0.5 placed uniformly at random in a cube, zero gravity,
random velocities; "dense" fills about 30 % of the cube with sphere volume, "sparse" about 1 %;
"ground" is the dense scene under gravity resting on one static sphere a hundred times larger
(the ground), which the fast path keeps out of its grid. "reference" is the plain loop over all
pairs; "scan" tests all pairs over a flat copy of the positions, several at a time; "auto" is the
default fast path (a uniform grid that visits only nearby bodies, or the scan for small worlds).
Each path starts from the same state; the table prints body-steps per second, pair tests per
second and the speed-up over the reference, and checks that every path reaches the reference's
bits after the reference's steps.

Peer: the same spheres (r 0.5, m 1, zero gravity, velocities uniform in [-1, 1], no sleeping) in
Bullet (dbvt broadphase, sequential impulses) through the driver bench/cpp/world_bullet.cpp, which
meson builds as build/benchdriver_world_bullet when Bullet's headers are installed. Scenes: an
8,000-sphere lattice of spacing 1.1 for 120 steps of 1/60 s, and a 64,000-sphere random cloud (the
dense fill) for 30 steps. Both sides are timed alike: each step's least wall time over two runs
from the same start, summed over the steps; the sides take turns, and each keeps its least sum.

Scaling: the random cloud from 8k to 256k bodies, timed in rounds over every size, the least of
each kept; the growth exponent is the slope of log(time per step) over log(bodies) (1 is a flat
cost per body-step).

Arguments name the sections to run (paths, peer, scaling); none runs all three.
"""
import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from _common import header, table  # noqa: E402

from kinetra import PhysicsWorld, RigidBodyConfig  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = [1000, 4000, 16000]
SCENES = {"dense": 0.30, "sparse": 0.01, "ground": 0.30}
PATHS = ["reference", "scan", "auto"]
RADIUS = 0.5
DT = 1.0 / 60.0
SCALING_SIZES = [8000, 16000, 32000, 64000, 128000, 256000]
PEER_ROUNDS = 2
SCALING_ROUNDS = 2


def cloud(n, fill, seed=1):
    """Positions and velocities of n spheres at random in the cube that `fill` of them fill."""
    side = (n * (4.0 / 3.0) * math.pi * RADIUS**3 / fill) ** (1.0 / 3.0)
    rng = random.Random(seed)
    out = []
    for _ in range(n):
        p = (rng.uniform(0, side), rng.uniform(0, side), rng.uniform(0, side))
        out.append((p, (rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1))))
    return out, side


def lattice(n, spacing=1.1, seed=1):
    """n spheres on a cubic lattice of the given spacing, velocities at random."""
    k = round(n ** (1.0 / 3.0))
    rng = random.Random(seed)
    out = []
    for i in range(k):
        for j in range(k):
            for m in range(k):
                v = (rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1))
                out.append(((i * spacing, j * spacing, m * spacing), v))
    return out


def add_spheres(w, bodies):
    for p, v in bodies:
        c = RigidBodyConfig.dynamic(1.0, *p)
        c.add_sphere(RADIUS)
        c.set_velocity(*v)
        c.set_can_sleep(False)
        w.add_rigid_body(c)


def world_of(bodies, path="auto", gravity=0.0):
    w = PhysicsWorld(gy=gravity)
    w._set_contact_path(path)
    add_spheres(w, bodies)
    return w


def build(n, fill, path, seed=1, ground=False):
    """The paths' scenes; "ground" adds the large static sphere first, under gravity."""
    bodies, side = cloud(n - 1 if ground else n, fill, seed)
    if not ground:
        return world_of(bodies, path)
    w = world_of([], path, -9.81)
    g = RigidBodyConfig.static_body(side / 2, -100 * RADIUS, side / 2)
    g.add_sphere(100 * RADIUS)
    w.add_rigid_body(g)
    add_spheres(w, bodies)
    return w


def state(w):
    p = w.all_positions_flat()
    v = w.all_velocities_flat()
    return struct.pack(f"{len(p)}d", *p) + struct.pack(f"{len(v)}d", *v), w.contact_count()


def run(w, steps, check_at=None):
    tests = 0
    snap = None
    t0 = time.perf_counter()
    for k in range(steps):
        w.step(DT)
        tests += w._contact_stats()[0]
        if check_at is not None and k + 1 == check_at:
            pause = time.perf_counter()
            snap = state(w)
            t0 += time.perf_counter() - pause
    return time.perf_counter() - t0, tests, snap


def paths():
    rows = []
    for scene, fill in SCENES.items():
        for n in SIZES:
            ref_steps = max(2, int(6e8 / (n * n)))
            ref_rate = ref_snap = None
            for path in PATHS:
                steps = ref_steps if path == "reference" else max(ref_steps, 20)
                w = build(n, fill, path, ground=scene == "ground")
                secs, tests, snap = run(w, steps, check_at=ref_steps)
                rate = n * steps / secs
                if path == "reference":
                    ref_rate, ref_snap = rate, snap
                rows.append((scene, str(n), path, str(steps), f"{rate:,.0f}", f"{tests / secs:,.0f}",
                             f"{tests / steps:,.0f}", f"{rate / ref_rate:.1f}x",
                             "yes" if snap == ref_snap else "NO"))
    table(["scene", "bodies", "path", "steps", "body-steps/s", "pair tests/s", "tests/step", "speed-up",
           "same"], rows)


def timed_steps(bodies, steps, repeats):
    """Sum over steps of each step's least wall time, over `repeats` fresh worlds from the same
    start (the least disturbed sample of every step on a shared machine)."""
    best = [float("inf")] * steps
    for _ in range(repeats):
        w = world_of(bodies)
        for k in range(steps):
            t0 = time.perf_counter()
            w.step(DT)
            best[k] = min(best[k], time.perf_counter() - t0)
    return sum(best)


def bullet_driver():
    build_dir = os.environ.get("KINETRA_BUILD_DIR") or "build"
    if not os.path.isabs(build_dir):
        build_dir = os.path.join(ROOT, build_dir)
    exe = os.path.join(build_dir, "benchdriver_world_bullet")
    return exe if os.path.exists(exe) else None


def bullet_seconds(exe, bodies, steps, repeats):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(f"{len(bodies)}\n")
        for p, v in bodies:
            f.write(" ".join(repr(x) for x in (*p, *v)) + "\n")
        name = f.name
    try:
        out = subprocess.run([exe, name, str(steps), repr(DT), "0", str(repeats)], capture_output=True,
                             text=True, check=True).stdout.split()
        return float(out[2])
    finally:
        os.unlink(name)


def peer():
    exe = bullet_driver()
    scenes = [("lattice 8k, spacing 1.1", lattice(8000), 120),
              ("cloud 64k, fill 0.30", cloud(64000, 0.30)[0], 30)]
    rows = []
    for name, bodies, steps in scenes:
        # The two sides take turns, so that a spell of load on the shared machine meets both.
        ours = theirs = float("inf")
        for _ in range(PEER_ROUNDS):
            ours = min(ours, timed_steps(bodies, steps, 2))
            if exe:
                theirs = min(theirs, bullet_seconds(exe, bodies, steps, 2))
        per = ours / (len(bodies) * steps) * 1e6
        if exe:
            rows.append((name, str(steps), f"{ours:.3f}", f"{per:.3f}", f"{theirs:.3f}",
                         f"{theirs / (len(bodies) * steps) * 1e6:.3f}", f"{theirs / ours:.1f}x"))
        else:
            rows.append((name, str(steps), f"{ours:.3f}", f"{per:.3f}", "not built", "", ""))
    table(["scene", "steps", "kinetra s", "us/body-step", "Bullet s", "us/body-step", "kinetra faster"],
          rows)


def scaling():
    rows = []
    points = []
    steps = 10
    scenes = {n: cloud(n, 0.30)[0] for n in SCALING_SIZES}
    # Rounds over every size, the least of each kept, so that a spell of load does not bend the
    # curve; small worlds step in little time, and more samples keep their figure as steady.
    least = {n: float("inf") for n in SCALING_SIZES}
    for _ in range(SCALING_ROUNDS):
        for n in SCALING_SIZES:
            repeats = 2 + SCALING_SIZES[-1] // (16 * n)
            least[n] = min(least[n], timed_steps(scenes[n], steps, repeats))
    for n in SCALING_SIZES:
        secs = least[n]
        per = secs / (n * steps) * 1e6
        points.append((math.log(n), math.log(secs / steps)))
        rows.append((str(n), str(steps), f"{secs:.3f}", f"{per:.3f}"))
    table(["bodies", "steps", "seconds", "us/body-step"], rows)
    mx = sum(x for x, _ in points) / len(points)
    my = sum(y for _, y in points) / len(points)
    slope = sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)
    print(f"growth exponent (cloud, {SCALING_SIZES[0]}..{SCALING_SIZES[-1]} bodies): {slope:.2f}")


def main():
    header("world step")
    sections = sys.argv[1:] or ["paths", "peer", "scaling"]
    for s in sections:
        print(f"-- {s}")
        {"paths": paths, "peer": peer, "scaling": scaling}[s]()


if __name__ == "__main__":
    main()
