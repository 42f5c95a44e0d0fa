import math
import random

import pytest

from kinetra import rigid

B = rigid.PyRigidBody
Set = rigid.PyRigidBodySet


def test_default_body():
    b = B()
    assert b.handle == 0 and b.mass == 1.0
    assert b.position == [0.0, 0.0, 0.0] and b.velocity == [0.0, 0.0, 0.0]
    assert b.orientation == [0.0, 0.0, 0.0, 1.0] and b.angular_velocity == [0.0, 0.0, 0.0]
    assert (b.is_static, b.is_kinematic, b.can_sleep) == (False, False, True)
    assert (b.friction, b.restitution, b.linear_damping, b.angular_damping) == (0.5, 0.3, 0.0, 0.0)
    assert b.tag is None and b.colliders == []
    assert repr(b) == "PyRigidBody(handle=0, mass=1, pos=[0.0, 0.0, 0.0])"
    assert B.__text_signature__ == "(handle=0, mass=1.0, position=...)"
    assert repr(B(3, 2.5, (1, -2, 1e-5))) == "PyRigidBody(handle=3, mass=2.5, pos=[1.0, -2.0, 1e-5])"


def test_static_body():
    b = B.static_body(7, [1, 2, 3])
    assert (b.handle, b.mass, b.is_static, b.can_sleep) == (7, 0.0, True, True)
    assert b.position == [1.0, 2.0, 3.0]
    b.velocity = [5, 5, 5]
    b.mass = 3.0
    assert b.kinetic_energy() == 0.0
    with pytest.raises(TypeError):
        B.static_body(7)


def test_energy_and_speed():
    b = B(mass=2.0)
    b.velocity = [3, 4, 0]
    assert b.speed() == 5.0 and b.kinetic_energy() == 25.0
    b.is_kinematic = True
    assert b.kinetic_energy() == 25.0
    for m in (0.0, -1.0):
        b.mass = m
        assert b.kinetic_energy() == 0.0
    b.mass = math.nan
    assert math.isnan(b.kinetic_energy())


def test_attributes_store_unchanged_and_reads_are_copies():
    b = B()
    b.orientation = [0, 0, 0, 2]
    assert b.orientation == [0.0, 0.0, 0.0, 2.0]
    b.is_static = b.is_kinematic = True
    b.tag = "crate"
    assert b.tag == "crate"
    b.tag = None
    assert b.tag is None
    pos = b.position
    pos[0] = 9.0
    assert b.position == [0.0, 0.0, 0.0]
    with pytest.raises(AttributeError):
        b.handle = 4
    with pytest.raises(AttributeError):
        b.colliders = []
    with pytest.raises(TypeError):
        b.tag = 5
    with pytest.raises(TypeError):
        b.can_sleep = 0
    with pytest.raises(ValueError):
        b.orientation = [0, 0, 1]
    with pytest.raises(OverflowError):
        B(-1)
    with pytest.raises(OverflowError):
        B(2**32)


def test_colliders_are_copied():
    b = B()
    c = rigid.PyCollider.box_collider(1, 2, 3)
    b.add_collider(c)
    c.radius = 7.0
    b.add_collider(rigid.PyCollider())
    got = b.colliders
    assert [x.shape for x in got] == [rigid.PyShapeType.Box, rigid.PyShapeType.Sphere]
    assert got[0].radius == 1.0
    got[0].radius = 5.0
    assert b.colliders[0].radius == 1.0
    with pytest.raises(TypeError, match="collider"):
        b.add_collider(B())


def test_new_set():
    s = Set()
    assert s.len() == 0 and s.is_empty() and s.all_bodies() == []
    assert repr(s) == "PyRigidBodySet(len=0)"
    with pytest.raises(TypeError):
        len(s)


def test_set_issues_its_own_handles():
    s = Set()
    bodies = [B(), B(), B()]
    assert [s.add(b) for b in bodies] == [0, 1, 2]
    got = s.get(1)
    assert got.handle == 1 and bodies[1].handle == 0
    assert s.remove(1) is True and s.len() == 2
    assert s.remove(1) is False and s.get(1) is None
    assert s.add(B()) == 3
    assert [b.handle for b in s.all_bodies()] == [0, 2, 3]
    assert repr(s) == "PyRigidBodySet(len=3)"


def test_handles_of_added_objects_are_ignored():
    s = Set()
    assert s.add(B(5, position=[1, 0, 0])) == 0
    assert s.add(B(7, position=[0, 1, 0])) == 1
    assert s.get(7) is None
    assert s.get(1).position == [0.0, 1.0, 0.0]
    assert s.bodies_in_radius([0, 0, 0], 2.0) == [0, 1]


def test_stored_copies_are_independent():
    s = Set()
    b = B(mass=2.0)
    b.tag = "a"
    s.add(b)
    b.mass = 9.0
    b.tag = "changed"
    got = s.get(0)
    got.mass = 3.0
    got.add_collider(rigid.PyCollider())
    stored = s.get(0)
    assert stored.mass == 2.0 and stored.tag == "a" and stored.colliders == []


def test_apply_impulse():
    s = Set()
    dyn = s.add(B(mass=2.0))
    st = s.add(B.static_body(0, [0, 0, 0]))
    kin = B(mass=2.0)
    kin.is_kinematic = True
    kin = s.add(kin)
    zero = s.add(B(mass=0.0))
    nan = s.add(B(mass=math.nan))
    for h in (dyn, st, kin, zero, nan, 99):
        assert s.apply_impulse(h, [2, 0, 0]) is None
    assert s.get(dyn).velocity == [1.0, 0.0, 0.0]
    for h in (st, kin, zero, nan):
        assert s.get(h).velocity == [0.0, 0.0, 0.0]
    assert s.get(dyn).position == [0.0, 0.0, 0.0]
    with pytest.raises(ValueError):
        s.apply_impulse(dyn, [1, 2])
    assert s.get(dyn).velocity == [1.0, 0.0, 0.0]


@pytest.mark.parametrize("radius, found", [(5.0, [0]), (-5.0, [0]), (4.9, []), (math.nan, [])])
def test_bodies_in_radius_bound(radius, found):
    s = Set()
    s.add(B(position=[3, 4, 0]))
    assert s.bodies_in_radius([0, 0, 0], radius) == found


def test_set_refuses_other_types():
    s = Set()
    with pytest.raises(TypeError, match="body"):
        s.add(rigid.PyCollider())
    with pytest.raises(OverflowError):
        s.get(-1)
    with pytest.raises(TypeError):
        s.bodies_in_radius("abc", 1.0)


def test_set_matches_a_list_model():
    """Random adds, removes, impulses and queries against a plain ordered list."""
    rng = random.Random(7)
    s = Set()
    model = []  # [handle, mass, position, velocity]
    counter = 0
    for _ in range(600):
        op = rng.random()
        if op < 0.45:
            pos = [rng.uniform(-5, 5) for _ in range(3)]
            mass = rng.choice([1.0, 2.0, 0.0])
            assert s.add(B(rng.randrange(100), mass, pos)) == counter
            model.append([counter, mass, pos, [0.0, 0.0, 0.0]])
            counter += 1
        elif op < 0.7:
            h = rng.randrange(counter + 2)
            before = len(model)
            model = [m for m in model if m[0] != h]
            assert s.remove(h) == (len(model) != before)
        elif op < 0.85:
            h = rng.randrange(counter + 2)
            j = [rng.uniform(-1, 1) for _ in range(3)]
            s.apply_impulse(h, j)
            for m in model:
                if m[0] == h:
                    if m[1] > 0:
                        w = 1.0 / m[1]
                        m[3] = [m[3][i] + j[i] * w for i in range(3)]
                    break
        else:
            c = [rng.uniform(-5, 5) for _ in range(3)]
            r = rng.uniform(0, 6)
            want = [m[0] for m in model
                    if r * r >= sum((m[2][i] - c[i]) * (m[2][i] - c[i]) for i in range(3))]
            assert s.bodies_in_radius(c, r) == want
        h = rng.randrange(counter + 1)
        got = s.get(h)
        ref = next((m for m in model if m[0] == h), None)
        assert (got is None) == (ref is None)
        if got is not None:
            assert (got.handle, got.mass, got.position, got.velocity) == tuple(ref)
    assert [b.handle for b in s.all_bodies()] == [m[0] for m in model]
    assert s.len() == len(model)


def test_contact_record():
    c = rigid.PyContact(4, 9, [0, 1, 0], (0, 1, 0), 0.02, 3.5)
    assert (c.body_a, c.body_b, c.depth, c.impulse) == (4, 9, 0.02, 3.5)
    assert c.contact_point == [0.0, 1.0, 0.0] and c.normal == [0.0, 1.0, 0.0]
    assert repr(rigid.PyContact(1, 2, [0, 0, 0], [0, 0, 0], 0.01, 0)) == "PyContact(a=1, b=2, depth=0.0100)"
    assert repr(rigid.PyContact(1, 2, [0, 0, 0], [0, 0, 0], 2, 0)) == "PyContact(a=1, b=2, depth=2.0000)"
    assert repr(rigid.PyContact(1, 2, [0, 0, 0], [0, 0, 0], -0.5, 0)) == "PyContact(a=1, b=2, depth=-0.5000)"
    with pytest.raises(AttributeError):
        c.depth = 1.0
    with pytest.raises(TypeError):
        rigid.PyContact(1, 2, [0, 0, 0], [0, 0, 0], 0.1)
    with pytest.raises(OverflowError):
        rigid.PyContact(-1, 2, [0, 0, 0], [0, 0, 0], 0.1, 0.0)
    with pytest.raises(ValueError):
        rigid.PyContact(1, 2, [0, 0], [0, 0, 0], 0.1, 0.0)


def test_ray_result_record():
    r = rigid.PyRayResult(3, 2.5, [1, 2, 3], [0, 0, 1])
    assert (r.handle, r.distance, r.hit_point, r.normal) == (3, 2.5, [1.0, 2.0, 3.0], [0.0, 0.0, 1.0])
    assert repr(r) == "PyRayResult(handle=3, distance=2.5000)"
    assert repr(rigid.PyRayResult(0, -1.23456, [0, 0, 0], [0, 0, 0])) == "PyRayResult(handle=0, distance=-1.2346)"
    with pytest.raises(AttributeError):
        r.handle = 1
