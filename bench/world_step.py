"""World step: spheres in a box, the reference all-pairs contact phase against the fast paths.

Scenes: n unit-mass spheres of radius 0.5 placed uniformly at random in a cube, zero gravity,
random velocities; "dense" fills about 30 % of the cube with sphere volume, "sparse" about 1 %;
"ground" is the dense scene under gravity resting on one static sphere a hundred times larger
(the ground), which the fast path keeps out of its grid.
Paths: "reference" is the plain loop over all pairs; "scan" tests all pairs over a flat copy of
the positions, several at a time; "auto" is the default fast path (a uniform grid that visits only
nearby bodies, or the scan for small worlds). Each path starts from the same state; the table prints body-steps per second, pair tests per
second (tests actually performed) and the speed-up over the reference, and checks that every
path reaches the same bits as the reference after the reference's steps.
"""
import math
import platform
import random
import struct
import time

from kinetra import PhysicsWorld, RigidBodyConfig

SIZES = [1000, 4000, 16000]
SCENES = {"dense": 0.30, "sparse": 0.01, "ground": 0.30}
PATHS = ["reference", "scan", "auto"]
RADIUS = 0.5


def machine():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def build(n, fill, path, seed=1, ground=False):
    side = (n * (4.0 / 3.0) * math.pi * RADIUS**3 / fill) ** (1.0 / 3.0)
    rng = random.Random(seed)
    w = PhysicsWorld(gy=-9.81 if ground else 0.0)
    w._set_contact_path(path)
    if ground:
        g = RigidBodyConfig.static_body(side / 2, -100 * RADIUS, side / 2)
        g.add_sphere(100 * RADIUS)
        w.add_rigid_body(g)
        n -= 1
    for _ in range(n):
        c = RigidBodyConfig.dynamic(1.0, rng.uniform(0, side), rng.uniform(0, side), rng.uniform(0, side))
        c.add_sphere(RADIUS)
        c.set_velocity(rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1))
        c.set_can_sleep(False)
        w.add_rigid_body(c)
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
        w.step(1.0 / 60.0)
        tests += w._contact_stats()[0]
        if check_at is not None and k + 1 == check_at:
            pause = time.perf_counter()
            snap = state(w)
            t0 += time.perf_counter() - pause
    return time.perf_counter() - t0, tests, snap


def main():
    print(f"machine: {machine()}")
    print(f"{'scene':<7}{'bodies':>7}  {'path':<10}{'steps':>6}{'body-steps/s':>15}{'pair tests/s':>15}"
          f"{'tests/step':>13}{'speed-up':>10}  same")
    for scene, fill in SCENES.items():
        for n in SIZES:
            ref_steps = max(2, int(6e8 / (n * n)))
            ref_rate = None
            ref_snap = None
            for path in PATHS:
                steps = ref_steps if path == "reference" else max(ref_steps, 20)
                w = build(n, fill, path, ground=scene == "ground")
                secs, tests, snap = run(w, steps, check_at=ref_steps)
                rate = n * steps / secs
                if path == "reference":
                    ref_rate, ref_snap = rate, snap
                same = "yes" if snap == ref_snap else "NO"
                print(f"{scene:<7}{n:>7}  {path:<10}{steps:>6}{rate:>15,.0f}{tests / secs:>15,.0f}"
                      f"{tests / steps:>13,.0f}{rate / ref_rate:>9.1f}x  {same}")
    w = build(16000, 0.3, "auto")
    t0 = time.perf_counter()
    for _ in range(20):
        w.all_positions_flat()
    print(f"all_positions_flat, 16000 bodies: {(time.perf_counter() - t0) / 20 * 1e3:.2f} ms per call")


if __name__ == "__main__":
    main()
