"""The step against a plain Python transcription of its formulas, in their order of evaluation:
positions, velocities, orientations, angular velocities, sleep flags and contacts must match
bit for bit (Python floats are the same doubles, and each expression below keeps the order)."""
import math
import random

import pytest

from kinetra import PhysicsWorld, RigidBodyConfig


def inv_inertia(b):
    m = b["m"]
    if not m > 0:
        return 0.0
    inertia = 0.4 * m
    for kind, *d in b["shapes"]:
        if kind == "sphere":
            inertia = 0.4 * m * (d[0] * d[0])
            break
        if kind == "box":
            hx, hy, hz = d
            k = m * (1.0 / 3.0)
            inertia = (k * (hy * hy + hz * hz) + k * (hx * hx + hz * hz) + k * (hx * hx + hy * hy)) / 3.0
            break
    return 1.0 / inertia if inertia > 1e-12 else 0.0


def first_radius(b):
    return next((d[0] for kind, *d in b["shapes"] if kind == "sphere"), None)


def model_step(bodies, g, dt, beta=0.2):
    for b in bodies:
        if not b["static"] and not b["asleep"]:
            m = b["m"]
            w = 1.0 / m if m > 0 else 0.0
            dl = max(0.0, 1.0 - b["ld"] * dt)
            b["v"] = [(b["v"][i] + (m * g[i] + b["f"][i]) * w * dt) * dl for i in range(3)]
            b["p"] = [b["p"][i] + b["v"][i] * dt for i in range(3)]
            ii, da = inv_inertia(b), max(0.0, 1.0 - b["ad"] * dt)
            b["av"] = [(b["av"][i] + b["t"][i] * ii * dt) * da for i in range(3)]
            (ox, oy, oz), (x, y, z, qw), h = b["av"], b["q"], 0.5 * dt
            q = [x + h * (qw * ox + y * oz - z * oy), y + h * (qw * oy + z * ox - x * oz),
                 z + h * (qw * oz + x * oy - y * ox), qw - h * (x * ox + y * oy + z * oz)]
            n = math.sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3])
            b["q"] = [0.0, 0.0, 0.0, 1.0] if n < 1e-12 else [c / n for c in q]
        b["f"], b["t"] = [0.0] * 3, [0.0] * 3
    contacts = []
    for i, A in enumerate(bodies):
        for j in range(i + 1, len(bodies)):
            B = bodies[j]
            ra, rb = first_radius(A), first_radius(B)
            if ra is None or rb is None or ra <= 0 or rb <= 0:
                continue
            d = [B["p"][k] - A["p"][k] for k in range(3)]
            d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]
            if not d2 < (ra + rb) * (ra + rb):
                continue
            dist = math.sqrt(d2)
            n = [c / dist for c in d] if dist > 1e-12 else [0.0, 1.0, 0.0]
            dv = [A["v"][k] - B["v"][k] for k in range(3)]
            vn = dv[0] * n[0] + dv[1] * n[1] + dv[2] * n[2]
            wa = 1.0 / A["m"] if A["m"] > 0 and not A["static"] else 0.0
            wb = 1.0 / B["m"] if B["m"] > 0 and not B["static"] else 0.0
            e = (A["e"] + B["e"]) / 2.0
            jn = -(1.0 + e) * vn / (wa + wb) if vn > 0 and wa + wb > 1e-12 else 0.0
            depth = ra + rb - dist
            c = beta * depth / max(dt, 1e-6)
            contacts.append((i, j, [A["p"][k] + ra * n[k] for k in range(3)], n, depth, e, jn))
            for body, sign in ((A, 1.0), (B, -1.0)):
                if not body["static"] and not body["asleep"] and body["m"] > 0:
                    mb = body["m"]
                    body["v"] = [body["v"][k] + sign * ((jn / mb) * n[k]) for k in range(3)]
                    body["p"] = [body["p"][k] - sign * ((c / mb) * dt * n[k]) for k in range(3)]
    for b in bodies:
        if b["can_sleep"] and not b["static"] and not b["asleep"]:
            s = math.sqrt(sum(c * c for c in b["v"]))
            a = math.sqrt(sum(c * c for c in b["av"]))
            if s < 0.01 and a < 0.01:
                b["timer"] += dt
                if b["timer"] >= 0.5:
                    b["asleep"], b["v"], b["av"] = True, [0.0] * 3, [0.0] * 3
            else:
                b["timer"] = 0.0
    return contacts


@pytest.mark.parametrize("seed", [1, 2, 3, 4])
def test_step_matches_its_formulas_bit_for_bit(seed):
    rng = random.Random(seed)
    world = PhysicsWorld(rng.uniform(-1, 1), rng.uniform(-10, 0), 0.0)
    g = list(world.gravity())
    bodies = []
    for h in range(24):
        static = rng.random() < 0.15
        p = [rng.uniform(0, 2) for _ in range(3)]
        m = 0.0 if static else rng.choice([1.0, 2.5, 0.3, 0.0, -1.0])
        cfg = RigidBodyConfig.static_body(*p) if static else RigidBodyConfig.dynamic(m, *p)
        b = dict(m=m, static=static, asleep=False, p=p, shapes=[], timer=0.0, f=[0.0] * 3, t=[0.0] * 3)
        for _ in range(rng.randint(0, 2)):
            kind = rng.choice(["sphere", "box", "capsule"])
            dims = [rng.uniform(0.1, 0.8) for _ in range({"sphere": 1, "box": 3, "capsule": 2}[kind])]
            getattr(cfg, "add_" + kind)(*dims)
            b["shapes"].append((kind, *dims))
        b["v"] = [rng.choice([0.0, rng.uniform(-2, 2)]) for _ in range(3)]
        b["q"] = [rng.uniform(-1, 1) for _ in range(4)]
        b["e"], b["ld"], b["ad"] = rng.uniform(0, 1), rng.choice([0.0, 0.4, 80.0]), rng.choice([0.0, 0.7])
        b["can_sleep"] = not static and rng.random() < 0.8
        cfg.set_velocity(*b["v"])
        cfg.set_orientation(*b["q"])
        cfg.set_restitution(b["e"])
        cfg.set_linear_damping(b["ld"])
        cfg.set_angular_damping(b["ad"])
        cfg.set_can_sleep(b["can_sleep"])
        assert world.add_rigid_body(cfg) == h
        b["av"] = [rng.uniform(-2, 2) for _ in range(3)] if rng.random() < 0.5 else [0.0] * 3
        world.set_angular_velocity(h, *b["av"])
        bodies.append(b)
    seen_contacts = 0
    for step in range(30):
        for h, b in enumerate(bodies):
            if rng.random() < 0.2:
                f, at = [rng.uniform(-5, 5) for _ in range(3)], [rng.uniform(0, 3) for _ in range(3)]
                world.apply_force_at(h, *f, *at)
                if not b["static"]:
                    r = [at[k] - b["p"][k] for k in range(3)]
                    b["f"] = [b["f"][k] + f[k] for k in range(3)]
                    b["t"] = [b["t"][0] + (r[1] * f[2] - r[2] * f[1]), b["t"][1] + (r[2] * f[0] - r[0] * f[2]),
                              b["t"][2] + (r[0] * f[1] - r[1] * f[0])]
                    b["asleep"] = False
        dt = rng.choice([1.0 / 60.0, 0.01, 0.25])
        world.step(dt)
        expected = model_step(bodies, g, dt)
        got = [(c.body_a, c.body_b, list(c.contact_point), list(c.normal), c.depth, c.restitution, c.impulse)
               for c in world.get_contacts()]
        assert got == expected, f"contacts differ at step {step}"
        seen_contacts += len(got)
        for h, b in enumerate(bodies):
            state = [world.get_position(h), world.get_velocity(h), world.get_orientation(h),
                     world.get_angular_velocity(h), world.is_sleeping(h)]
            assert state == [tuple(b["p"]), tuple(b["v"]), tuple(b["q"]), tuple(b["av"]), b["asleep"]], \
                f"body {h} differs at step {step}"
    assert any(b["asleep"] for b in bodies) and seen_contacts  # every phase had work
