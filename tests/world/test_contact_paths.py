"""The contact phase has a plain all-pairs reference and faster paths; all must give the same bits."""
import random
import struct

import pytest

from kinetra import PhysicsWorld, RigidBodyConfig

PATHS = ["reference", "scan", "grid", "auto"]


def bits(values):
    return struct.pack(f"{len(values)}d", *values)


def snapshot(w):
    contacts = [
        (c.body_a, c.body_b, bits([c.depth, c.impulse, c.friction, c.restitution, *c.contact_point, *c.normal]))
        for c in w.get_contacts()
    ]
    return bits(w.all_positions_flat()), bits(w.all_velocities_flat()), contacts


def random_world(path, n, box, seed, radii=(0.2, 0.7), gravity=0.0, clusters=0):
    rng = random.Random(seed)
    w = PhysicsWorld(gy=gravity)
    w._set_contact_path(path)
    centres = [[rng.uniform(0, box) for _ in range(3)] for _ in range(clusters)]
    for _ in range(n):
        if centres:
            p = tuple(x + rng.uniform(-0.6, 0.6) for x in rng.choice(centres))
        else:
            p = (rng.uniform(0, box), rng.uniform(0, box), rng.uniform(0, box))
        kind = rng.random()
        if kind < 0.05:
            c = RigidBodyConfig.static_body(*p)
        else:
            # light bodies get large pushes that carry them across grid cells within a step
            c = RigidBodyConfig.dynamic(rng.choice([0.01, 0.3, 1.0, 5.0, 0.0]), *p)
        if kind < 0.1 and kind >= 0.05:
            c.add_box(0.3, 0.3, 0.3)
        else:
            c.add_sphere(rng.uniform(*radii))
        c.set_velocity(rng.uniform(-3, 3), rng.uniform(-3, 3), rng.uniform(-3, 3))
        c.set_restitution(rng.uniform(0, 1))
        w.add_rigid_body(c)
    for h in range(0, n, 17):
        w.remove_body(h)
    for h in range(3, n, 23):
        w.sleep_body(h)
    w.set_position(5, float("nan"), 0.0, 0.0)
    w.set_position(7, float("inf"), 1.0, 1.0)
    return w


@pytest.mark.parametrize(
    "n, box, seed, radii, gravity, clusters",
    [
        (220, 3.0, 1, (0.2, 0.7), 0.0, 0),  # dense: most bodies overlap several others
        (220, 10.0, 2, (0.2, 0.7), -9.81, 0),  # sparse
        (150, 2.0, 3, (0.3, 0.4), 0.0, 0),  # packed: every push moves a body
        (200, 8.0, 4, (0.01, 2.5), 0.0, 0),  # radii spread wide
        # overlapping clusters far apart: light bodies are thrown from one cluster into another
        (300, 16.0, 5, (0.2, 0.4), 0.0, 30),
        (1300, 9.0, 6, (0.2, 0.5), -9.81, 0),  # large enough for the default path to take the grid
    ],
)
def test_fast_paths_match_reference_bit_for_bit(n, box, seed, radii, gravity, clusters):
    worlds = {p: random_world(p, n, box, seed, radii, gravity, clusters) for p in PATHS}
    grid_steps = 0
    for step in range(40):
        for w in worlds.values():
            w.step(1.0 / 60.0)
        ref = snapshot(worlds["reference"])
        for p in PATHS[1:]:
            assert snapshot(worlds[p]) == ref, f"{p} differs at step {step}"
        grid_steps += worlds["grid"]._contact_stats()[1]
    assert grid_steps == 40  # the grid path did run (not its fallback)
    assert worlds["auto"]._contact_stats()[1] is (n > 1200)
    assert worlds["grid"]._contact_stats()[0] < worlds["reference"]._contact_stats()[0]


@pytest.mark.parametrize("path", PATHS)
def test_body_thrown_by_a_push_meets_later_bodies_at_its_new_place(path):
    # Body 0 is light: its overlap with the static body 1 pushes it 8 m along -x, onto body 2,
    # which the same pass of body 0 must then meet.
    w = PhysicsWorld(gy=0.0)
    w._set_contact_path(path)
    w.add_sphere_body(0.01, 0.0, 0.0, 0.0, 0.5)
    c = RigidBodyConfig.static_body(0.6, 0.0, 0.0)
    c.add_sphere(0.5)
    w.add_rigid_body(c)
    w.add_sphere_body(1.0, -8.0, 0.0, 0.0, 0.5)
    w.step(0.01)
    assert [(k.body_a, k.body_b) for k in w.get_contacts()] == [(0, 1), (0, 2)]
    assert w._contact_stats()[1] is (path == "grid")


@pytest.mark.parametrize("path", PATHS)
def test_partner_thrown_onto_a_body_numbered_between(path):
    # Body 2 is light: its overlap with the static body 0 pushes it 8 m along +x, onto body 1,
    # which touched nothing when the step began; body 1's pass must then meet it.
    w = PhysicsWorld(gy=0.0)
    w._set_contact_path(path)
    c = RigidBodyConfig.static_body(0.0, 0.0, 0.0)
    c.add_sphere(0.5)
    w.add_rigid_body(c)
    w.add_sphere_body(1.0, 8.6, 0.0, 0.0, 0.5)
    w.add_sphere_body(0.01, 0.6, 0.0, 0.0, 0.5)
    for i in range(8):  # far off, untouched: a world of mostly quiet bodies
        w.add_sphere_body(1.0, 2.0 * i, 30.0, 0.0, 0.5)
    w.step(0.01)
    assert [(k.body_a, k.body_b) for k in w.get_contacts()] == [(0, 2), (1, 2)]


def test_balls_raining_onto_a_giant_ground_sphere():
    # The default path keeps the grid for the small balls and tests the ground against all.
    rng = random.Random(7)
    balls = [(rng.uniform(-6, 6), rng.uniform(0.2, 8), rng.uniform(-6, 6)) for _ in range(1250)]
    worlds = {}
    for path in ("reference", "auto"):
        w = PhysicsWorld(gy=-9.81)
        w._set_contact_path(path)
        for p in balls[:600]:
            w.add_sphere_body(1.0, *p, 0.3)
        ground = RigidBodyConfig.static_body(0.0, -100.0, 0.0)
        ground.add_sphere(100.0)
        w.add_rigid_body(ground)
        for p in balls[600:]:
            w.add_sphere_body(1.0, *p, 0.3)
        worlds[path] = w
    for _ in range(25):
        for w in worlds.values():
            w.step(1.0 / 60.0)
        assert snapshot(worlds["auto"]) == snapshot(worlds["reference"])
    assert worlds["auto"]._contact_stats()[1] is True
    assert any(c.body_b == 600 or c.body_a == 600 for c in worlds["auto"].get_contacts())


@pytest.mark.parametrize(
    "radii, grid",
    [
        ([float("inf")] + [1.0] * 60, True),  # the giant is tested against all, outside the grid
        ([5.0] * 3 + [0.1] * 60, True),
        ([float("inf")] * 61, False),  # no finite cell size: the plain scan
        ([1e-200] * 61, False),  # squares underflow: the plain scan
    ],
)
def test_giant_and_degenerate_spheres(radii, grid):
    worlds = []
    for path in ("reference", "grid"):
        w = PhysicsWorld(gy=0.0)
        w._set_contact_path(path)
        for i, r in enumerate(radii):
            w.add_sphere_body(1.0, 1.5 * (i % 8), 1.5 * (i // 8), 0.0, r)
        w.step(0.01)
        w.step(0.01)
        worlds.append(w)
    assert worlds[1]._contact_stats()[1] is grid
    assert snapshot(worlds[1]) == snapshot(worlds[0])


def test_unknown_contact_path():
    with pytest.raises(ValueError):
        PhysicsWorld()._set_contact_path("fast")


# Contact-heavy scenes stepped on every path; prints one digest per scene and path. The dense one
# has most bodies touching several others, the sparse one few contacts per step (so the grid
# answers most bodies from its sweep); both are large enough for the grid and have light bodies
# thrown across cells.
SCENE_DIGESTS = """
import hashlib, random, struct
from kinetra import PhysicsWorld, RigidBodyConfig
for box, path in [(b, p) for b in (7, 16) for p in ("reference", "scan", "grid", "auto")]:
    rng = random.Random(11)
    w = PhysicsWorld(gy=-9.81)
    w._set_contact_path(path)
    for i in range(1500):
        c = RigidBodyConfig.dynamic(rng.choice([0.01, 1.0, 4.0]), *(rng.uniform(0, box) for _ in range(3)))
        c.add_sphere(rng.uniform(0.25, 0.55))
        c.set_velocity(*(rng.uniform(-3, 3) for _ in range(3)))
        w.add_rigid_body(c)
    h = hashlib.sha256()
    contacts = 0
    for _ in range(15):
        w.step(1.0 / 60.0)
        contacts += w.contact_count()
        p, v = w.all_positions_flat(), w.all_velocities_flat()
        h.update(struct.pack(f"{len(p)}d", *p) + struct.pack(f"{len(v)}d", *v))
        for c in w.get_contacts():
            h.update(struct.pack("2I5d", c.body_a, c.body_b, c.depth, c.impulse, *c.normal))
    print(box, path, contacts, h.hexdigest())
"""


def test_every_vector_level_gives_the_reference_bits():
    import support

    outputs = support.outputs_per_simd_level(SCENE_DIGESTS)
    first = next(iter(outputs.values()))
    rows = [line.split() for line in first.split("\n") if line]
    for box in ("7", "16"):
        digests = {row[1]: row[3] for row in rows if row[0] == box}
        assert len(digests) == 4 and len(set(digests.values())) == 1, first  # all as the reference
    contacts = {row[0]: int(row[2]) for row in rows}
    assert contacts["7"] > 15 * 1500  # on average more than one contact per body and step
    assert 15 < contacts["16"] < 15 * 1500 / 4  # rare contacts
    for level, out in outputs.items():
        assert out == first, level


@pytest.mark.parametrize("seed", [21, 22])
def test_few_contacts_with_throws_and_a_giant_match_reference(seed):
    # Contacts stay rare (the grid then answers most bodies from one sweep per step), but each
    # step has hot spots: light bodies overlapping heavy ones are thrown through their
    # neighbourhoods, static and sleeping bodies are pushed against, and a giant sphere sits
    # among them, outside the grid.
    rng = random.Random(seed)
    spots = [[rng.uniform(2, 38) for _ in range(3)] for _ in range(12)]
    bodies = []
    for i in range(1600):
        if i % 8 == 0:
            p = [x + rng.uniform(-0.5, 0.5) for x in rng.choice(spots)]
        else:
            p = [rng.uniform(0, 40) for _ in range(3)]
        v = [rng.uniform(-4, 4) for _ in range(3)]
        bodies.append((p, v, rng.choice([0.01, 0.01, 1.0, 3.0]), rng.uniform(0.3, 0.5)))
    worlds = {}
    for path in ("reference", "grid", "auto"):
        w = PhysicsWorld(gy=0.0)
        w._set_contact_path(path)
        for i, (p, v, mass, r) in enumerate(bodies):
            c = RigidBodyConfig.static_body(*p) if i % 97 == 5 else RigidBodyConfig.dynamic(mass, *p)
            c.add_sphere(r)
            c.set_velocity(*v)
            w.add_rigid_body(c)
        giant = RigidBodyConfig.dynamic(50.0, 20.0, 20.0, 20.0)
        giant.add_sphere(6.0)
        w.add_rigid_body(giant)
        for h in range(11, 1600, 41):
            w.sleep_body(h)
        worlds[path] = w
    contacts = 0
    for step in range(30):
        for w in worlds.values():
            w.step(1.0 / 60.0)
        contacts += worlds["reference"].contact_count()
        ref = snapshot(worlds["reference"])
        assert snapshot(worlds["grid"]) == ref, f"grid differs at step {step}"
        assert snapshot(worlds["auto"]) == ref, f"auto differs at step {step}"
    assert 30 < contacts < 30 * 1600 / 4
