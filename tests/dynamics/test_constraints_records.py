import math

import pytest

from kinetra import constraints as c


def contact(normal=(0.0, 0.0, 2.0), friction=0.5):
    return c.PyContactConstraint(1, 2, list(normal), 0.1, [0.0, 0.0, 0.0], 0.3, friction)


def approx_list(v):
    return pytest.approx(v, abs=1e-12)


# ---- contacts


def test_contact_construction_and_attributes():
    k = c.PyContactConstraint(
        body_a=4, body_b=5, normal=(0, 0, 2), penetration=-1.0, position=[1, 2, 3],
        restitution=2.0, friction=-1.0)
    assert (k.body_a, k.body_b, k.normal, k.penetration, k.position) == (
        4, 5, [0.0, 0.0, 2.0], -1.0, [1.0, 2.0, 3.0])
    assert (k.lambda_n, k.lambda_t1, k.lambda_t2, k.restitution, k.friction) == (
        0.0, 0.0, 0.0, 2.0, -1.0)
    k.lambda_t1 = 3.0
    k.position = (7, 8, 9)
    assert k.lambda_t1 == 3.0 and k.lambda_t2 == 0.0 and k.position == [7.0, 8.0, 9.0]
    assert c.PyContactConstraint.__text_signature__ == (
        "(body_a, body_b, normal, penetration, position, restitution, friction)")
    assert c.PyContactConstraint.__doc__.endswith(
        "A single contact point constraint between two bodies.")


@pytest.mark.parametrize(
    "args, exc",
    [
        ((-1, 2, [0, 0, 1], 0.0, [0, 0, 0], 0.0, 0.0), OverflowError),
        ((1, 2**32, [0, 0, 1], 0.0, [0, 0, 0], 0.0, 0.0), OverflowError),
        ((1, 2, [0, 1], 0.0, [0, 0, 0], 0.0, 0.0), ValueError),
        ((1, 2, [0, 0, 1], "x", [0, 0, 0], 0.0, 0.0), TypeError),
        ((1, 2, [0, 0, 1], 0.0), TypeError),
    ],
)
def test_contact_argument_errors(args, exc):
    with pytest.raises(exc):
        c.PyContactConstraint(*args)


@pytest.mark.parametrize(
    "normal, t1, t2",
    [
        ((0, 0, 2), [1, 0, 0], [0, 2, 0]),
        ((1, 0, 0), [0, 1, 0], [0, 0, 1]),
        ((0, 1, 0), [1, 0, 0], [0, 0, -1]),
        ((0, 0, 0), [1, 0, 0], [0, 0, 0]),
    ],
)
def test_tangent_basis(normal, t1, t2):
    got1, got2 = contact(normal).tangent_basis()
    assert got1 == approx_list(t1) and got2 == approx_list(t2)


def test_tangent_basis_at_seed_switch():
    t1, t2 = contact((0.9, 0.1, 0.0)).tangent_basis()  # |n_x| = 0.9 takes the y seed
    t = [0.9 * -0.1, 1 - 0.01, 0.0]
    length = math.sqrt(t[0] ** 2 + t[1] ** 2)
    assert t1 == approx_list([t[0] / length, t[1] / length, 0.0])
    assert t1[0] == pytest.approx(-0.091, abs=1e-3) and t2[2] == pytest.approx(0.905, abs=1e-3)


@pytest.mark.parametrize(
    "lambda_n, friction, t, expected",
    [
        (2.0, 0.5, (3.0, 4.0), (0.6, 0.8)),
        (2.0, 10.0, (3.0, 4.0), (3.0, 4.0)),
        (-1.0, 0.5, (3.0, 4.0), (0.0, 0.0)),
        (-1.0, 0.5, (1e-16, 0.0), (1e-16, 0.0)),  # too short to rescale
    ],
)
def test_clamp_friction(lambda_n, friction, t, expected):
    k = contact(friction=friction)
    k.lambda_n = lambda_n
    k.lambda_t1, k.lambda_t2 = t
    k.clamp_friction()
    assert (k.lambda_t1, k.lambda_t2) == pytest.approx(expected)
    assert k.lambda_n == lambda_n


# ---- joints


def test_joint_factories():
    j = c.PyJoint.fixed(1, 2, 3, [0, 0, 0], [1, 1, 1])
    assert (j.id, j.body_a, j.body_b, j.anchor_a, j.anchor_b) == (1, 2, 3, [0.0] * 3, [1.0] * 3)
    assert j.enabled is True and j.break_force == math.inf and j.is_breakable() is False
    r = c.PyJoint.revolute(id=7, body_a=1, body_b=1, anchor=(1, 2, 3), axis=[0, 0, 5])
    assert r.anchor_a == [1.0, 2.0, 3.0] and r.anchor_b == [1.0, 2.0, 3.0]
    s = c.PyJoint.spring(0, 1, 2, [0, 0, 0], [0, 1, 0], -1.0, -2.0, -3.0)
    assert s.enabled and not s.is_breakable()
    assert c.PyJoint.spring.__text_signature__ == (
        "(id, body_a, body_b, anchor_a, anchor_b, stiffness, damping, rest_length)")


@pytest.mark.parametrize(
    "force, breakable", [(1000.0, True), (-5.0, True), (-math.inf, False), (math.nan, False)])
def test_joint_breakable(force, breakable):
    j = c.PyJoint.fixed(1, 2, 3, [0, 0, 0], [0, 0, 0])
    j.break_force = force
    assert j.is_breakable() is breakable


def test_joint_attributes():
    j = c.PyJoint.fixed(1, 2, 3, [0, 0, 0], [0, 0, 0])
    j.enabled = False
    assert j.enabled is False and (j.id, j.body_a, j.body_b) == (1, 2, 3)
    j.enabled = True
    assert j.enabled is True
    for name in ["id", "body_a", "body_b", "anchor_a", "anchor_b"]:
        with pytest.raises(AttributeError):
            setattr(j, name, 1)
    with pytest.raises(TypeError):
        j.enabled = 1
    with pytest.raises(OverflowError):
        c.PyJoint.fixed(2**32, 2, 3, [0, 0, 0], [0, 0, 0])


# ---- warm start


def test_warm_start_defaults_and_retrieve():
    w = c.PyWarmStart()
    assert (w.cache, w.aging_factor, w.quality_threshold, w.max_age) == ([], 0.85, 0.5, 3)
    w.store((1, 2), 10.0, [1.0, 2.0])
    assert w.retrieve((1, 2)) == (10.0 * 0.85, [1.0 * 0.85, 2.0 * 0.85])
    assert w.retrieve((1, 2)) == pytest.approx((8.5, [0.85, 1.7]))
    assert w.retrieve((2, 1)) is None
    w.aging_factor = 1.0
    assert w.retrieve((1, 2)) == (10.0, [1.0, 2.0])
    assert w.cache[0].age == 0


def test_warm_start_store_replaces_in_place():
    w = c.PyWarmStart()
    w.store((1, 2), 1.0, [0.0, 0.0])
    w.store((3, 4), 2.0, [0.0, 0.0])
    w.age_and_prune()
    w.store((1, 2), 5.0, [6.0, 7.0])
    entries = w.cache
    assert [e.key for e in entries] == [(1, 2), (3, 4)]
    assert (entries[0].lambda_n, entries[0].lambda_t, entries[0].age) == (5.0, [6.0, 7.0], 0)
    assert entries[1].age == 1


def test_warm_start_ageing_and_order():
    w = c.PyWarmStart()
    w.store((1, 1), 1.0, [0.0, 0.0])
    w.store((2, 2), 2.0, [0.0, 0.0])
    w.store((3, 3), 3.0, [0.0, 0.0])
    for _ in range(3):
        w.age_and_prune()
    assert [e.age for e in w.cache] == [3, 3, 3]
    w.store((2, 2), 2.5, [0.0, 0.0])  # refreshed before the fourth call
    w.age_and_prune()
    assert [e.key for e in w.cache] == [(2, 2)]
    assert w.retrieve((1, 1)) is None and w.retrieve((3, 3)) is None
    w.store((1, 1), 9.0, [0.0, 0.0])  # stored again after pruning: comes out last
    w.store((5, 5), 1.0, [0.0, 0.0])
    assert [e.key for e in w.cache] == [(2, 2), (1, 1), (5, 5)]
    assert w.retrieve((1, 1))[0] == 9.0 * 0.85


def test_warm_start_copies_and_clear():
    w = c.PyWarmStart()
    w.store((1, 2), 1.0, [0.0, 0.0])
    taken = w.cache
    entry = taken[0]
    taken.clear()
    assert len(w.cache) == 1
    w.store((1, 2), 4.0, [1.0, 1.0])
    assert entry.lambda_n == 1.0 and entry.lambda_t == [0.0, 0.0]
    for name in ["key", "lambda_n", "lambda_t", "age"]:
        with pytest.raises(AttributeError):
            setattr(entry, name, 0)
    for name in ["cache", "quality_threshold", "max_age"]:
        with pytest.raises(AttributeError):
            setattr(w, name, 0)
    w.aging_factor = 0.5
    w.clear()
    assert w.cache == [] and w.aging_factor == 0.5 and w.retrieve((1, 2)) is None


@pytest.mark.parametrize(
    "key, lambda_t, exc",
    [
        ([1, 2], [0.0, 0.0], TypeError),
        ((1, 2, 3), [0.0, 0.0], ValueError),
        ((1, -2), [0.0, 0.0], OverflowError),
        ((1, 2), [0.0], ValueError),
        ((1, 2), "ab", TypeError),
    ],
)
def test_warm_start_argument_errors(key, lambda_t, exc):
    w = c.PyWarmStart()
    with pytest.raises(exc):
        w.store(key, 1.0, lambda_t)
    assert w.cache == []
    if not isinstance(key, tuple) or len(key) != 2:
        with pytest.raises(exc):
            w.retrieve(key)


def test_warm_start_many_keys():
    w = c.PyWarmStart()
    for i in range(500):
        w.store((i, i + 1), float(i), [0.0, 0.0])
    for i in range(0, 500, 2):
        w.store((i, i + 1), -1.0, [0.0, 0.0])
    w.age_and_prune()
    w.age_and_prune()
    w.age_and_prune()
    for i in range(0, 500, 2):
        w.store((i, i + 1), float(i), [0.0, 0.0])
    w.age_and_prune()
    assert [e.key for e in w.cache] == [(i, i + 1) for i in range(0, 500, 2)]
    assert all(w.retrieve((i, i + 1)) is None for i in range(1, 500, 2))
    assert w.retrieve((498, 499))[0] == 498.0 * 0.85


# ---- continuous-collision results


@pytest.mark.parametrize("toi, stored", [(1.5, 1.0), (-0.25, 0.0), (0.4, 0.4)])
def test_ccd_hit_clamps_toi(toi, stored):
    r = c.PyCCDResult.hit(1, 2, toi, [0.0, 0.0, 2.0], [0, 0, 0], [0, 0, 0])
    assert r.toi == stored and r.normal == [0.0, 0.0, 2.0]
    assert math.isnan(c.PyCCDResult.hit(1, 2, math.nan, [0, 1, 0], [0, 0, 0], [0, 0, 0]).toi)


def test_ccd_miss_and_distance():
    m = c.PyCCDResult.miss(3, 7)
    assert (m.toi, m.normal, m.witness_a, m.witness_b, m.body_a, m.body_b) == (
        1.0, [0.0, 1.0, 0.0], [0.0] * 3, [0.0] * 3, 3, 7)
    assert m.witness_distance() == 0.0
    h = c.PyCCDResult.hit(1, 2, 0.5, [0, 1, 0], [1.0, 2.0, 2.0], [0.0, 0.0, 0.0])
    g = c.PyCCDResult.hit(1, 2, 0.5, [0, 1, 0], [0.0, 0.0, 0.0], [1.0, 2.0, 2.0])
    assert h.witness_distance() == 3.0 == g.witness_distance()
    assert h.witness_a is not h.witness_a
    for name in ["toi", "normal", "witness_a", "witness_b", "body_a", "body_b"]:
        with pytest.raises(AttributeError):
            setattr(h, name, 0)
    # The static method keeps its name on instances.
    assert callable(h.hit)
    with pytest.raises(OverflowError):
        c.PyCCDResult.miss(-1, 0)
    with pytest.raises(ValueError):
        c.PyCCDResult.hit(1, 2, 0.5, [0, 1], [0, 0, 0], [0, 0, 0])


# ---- friction models


def test_friction_coulomb_and_anisotropic():
    f = c.PyFrictionModel.coulomb(0.5)
    assert (f.mu, f.epsilon) == (0.5, 0.0001)
    assert f.friction_limit(100.0, 0.0) == 50.0 == f.friction_limit(100.0, -30.0)
    assert f.friction_limit(-10.0, 1.0) == 0.0 and f.friction_limit(math.nan, 1.0) == 0.0
    a = c.PyFrictionModel.anisotropic(0.3, 0.8)
    assert a.mu == 0.8 and a.friction_limit(10.0, 5.0) == 8.0
    assert c.PyFrictionModel.anisotropic(math.nan, 0.4).mu == 0.4
    assert c.PyFrictionModel.anisotropic(0.4, math.nan).friction_limit(10.0, 0.0) == 4.0
    assert c.PyFrictionModel.coulomb(-1.0).friction_limit(2.0, 0.0) == -2.0
    with pytest.raises(AttributeError):
        f.mu = 1.0


def test_friction_stribeck():
    s = c.PyFrictionModel.stribeck(0.8, 0.5, 0.1)
    assert s.mu == 0.8
    assert s.friction_limit(10.0, 0.0) == pytest.approx(8.0)
    assert s.friction_limit(10.0, 0.1) == pytest.approx(10 * (0.5 + 0.3 / math.e))
    assert s.friction_limit(10.0, 10.0) == pytest.approx(5.0)
    assert s.friction_limit(10.0, -0.1) == pytest.approx(10 * (0.5 + 0.3 * math.e))
    z = c.PyFrictionModel.stribeck(0.8, 0.5, 0.0)
    assert z.friction_limit(1.0, 1.0) == 0.5 and math.isnan(z.friction_limit(1.0, 0.0))
    with pytest.raises(TypeError, match="argument 'slip_speed'"):
        s.friction_limit(1.0, "fast")
