import math

import pytest

from kinetra import ContactResult, PhysicsWorld, RigidBodyConfig, SimConfig


def sphere(w, x, radius=1.0, mass=1.0, restitution=0.3, vx=0.0):
    c = RigidBodyConfig.dynamic(mass, x)
    c.add_sphere(radius)
    c.set_restitution(restitution)
    c.set_velocity(vx, 0.0, 0.0)
    return w.add_rigid_body(c)


def test_two_unit_spheres_exchange_impulse_and_push_apart():
    w = PhysicsWorld(gy=0.0)
    a = sphere(w, 0.0, vx=1.0)
    b = sphere(w, 1.5)
    w.step(0.01)
    (c,) = w.get_contacts()
    assert (c.body_a, c.body_b, c.normal) == (a, b, (1.0, 0.0, 0.0))
    assert c.depth == pytest.approx(0.51) and c.impulse == pytest.approx(-0.65)
    assert (c.friction, c.restitution) == (0.5, 0.3)
    assert c.contact_point == pytest.approx((1.01, 0.0, 0.0))
    assert w.get_velocity(a) == pytest.approx((0.35, 0.0, 0.0))
    assert w.get_velocity(b) == pytest.approx((0.65, 0.0, 0.0))
    assert w.get_position(a) == pytest.approx((-0.092, 0.0, 0.0))
    assert w.get_position(b) == pytest.approx((1.602, 0.0, 0.0))


def test_separating_pair_gets_no_impulse_but_is_pushed():
    w = PhysicsWorld(gy=0.0)
    a = sphere(w, 0.0, vx=1.0)
    b = sphere(w, 1.5, vx=2.0)
    w.step(0.01)
    (c,) = w.get_contacts()
    assert c.impulse == 0.0
    assert w.get_velocity(a) == (1.0, 0.0, 0.0) and w.get_velocity(b) == (2.0, 0.0, 0.0)
    assert w.get_position(a)[0] < 0.01 and w.get_position(b)[0] > 1.52


def test_contact_result_snapshot():
    w = PhysicsWorld(gy=0.0)
    a = sphere(w, 0.0, radius=0.5)
    b = sphere(w, 0.8, radius=0.5)
    w.step(0.01)
    (c,) = w.get_contacts()
    assert (c.body_a, c.body_b) == (a, b)
    assert (c.normal, c.contact_point, c.impulse) == ((1.0, 0.0, 0.0), (0.5, 0.0, 0.0), 0.0)
    assert c.depth == pytest.approx(0.2)
    assert c.is_colliding() is True
    assert repr(c) == "ContactResult(bodies=(0, 1), depth=0.2000, impulse=0.0000)"
    w.step(0.01)
    w.remove_body(a)
    w.reset()
    del w
    assert c.depth == pytest.approx(0.2) and c.body_b == b  # a copy outlives its world
    with pytest.raises(AttributeError):
        c.depth = 1.0
    with pytest.raises(TypeError):
        ContactResult()


def test_coincident_and_touching_spheres():
    w = PhysicsWorld(gy=0.0)
    sphere(w, 0.0, radius=1.0)
    sphere(w, 0.0, radius=0.5)
    w.step(0.0)
    (c,) = w.get_contacts()
    assert (c.normal, c.depth) == ((0.0, 1.0, 0.0), 1.5)
    w2 = PhysicsWorld(gy=0.0)
    sphere(w2, 0.0, radius=1.0)
    sphere(w2, 2.0, radius=1.0)
    w2.step(0.0)
    assert w2.contact_count() == 0


def test_static_and_sleeping_spheres_record_contacts_but_never_move():
    w = PhysicsWorld(gy=0.0)
    c = RigidBodyConfig.static_body(0.0)
    c.add_sphere(1.0)
    s = w.add_rigid_body(c)
    z = sphere(w, 1.0, vx=-1.0)
    w.sleep_body(z)
    for _ in range(3):
        w.step(0.1)
        assert w.contact_count() == 1
    assert w.get_position(s) == (0.0, 0.0, 0.0) and w.get_position(z) == (1.0, 0.0, 0.0)
    assert w.is_sleeping(z)  # contacts never wake a body


def test_only_first_sphere_collides():
    w = PhysicsWorld(gy=0.0)
    w.add_box_body(1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0)
    w.add_capsule_body(1.0, 0.0, 0.0, 0.0, 1.0, 1.0)
    c = RigidBodyConfig.dynamic(1.0)
    c.add_sphere(float("nan"))
    c.add_sphere(1.0)
    w.add_rigid_body(c)
    w.add_sphere_body(1.0, 0.0, 0.0, 0.0, 0.0)
    w.step(0.01)
    assert w.contact_count() == 0
    w.add_sphere_body(1.0, 0.5, 0.0, 0.0, 1.0)
    w.add_sphere_body(1.0, -0.5, 0.0, 0.0, 1.0)
    w.step(0.01)
    assert [(k.body_a, k.body_b) for k in w.get_contacts()] == [(4, 5)]


def test_gravity_integration_and_damping_clamp():
    w = PhysicsWorld()
    h = w.add_sphere_body(1.0, 0.0, 0.0, 0.0, 0.1)
    c = RigidBodyConfig.dynamic(1.0)
    c.set_linear_damping(20.0)
    d = w.add_rigid_body(c)
    w.step(0.1)
    assert w.get_velocity(h) == pytest.approx((0.0, -0.981, 0.0))
    assert w.get_position(h) == pytest.approx((0.0, -0.0981, 0.0))
    assert w.get_velocity(d) == (0.0, 0.0, 0.0)


def test_massless_body_keeps_its_velocity():
    w = PhysicsWorld()
    h = w.add_sphere_body(0.0, 0.0, 0.0, 0.0, 1.0)
    w.set_velocity(h, 1.0, 0.0, 0.0)
    w.apply_force(h, 0.0, 100.0, 0.0)
    w.add_sphere_body(1.0, 0.5, 0.0, 0.0, 1.0)
    w.step(0.5)
    assert w.get_velocity(h) == (1.0, 0.0, 0.0)


def test_force_acts_for_one_step_only():
    w = PhysicsWorld(gy=0.0)
    h = w.add_sphere_body(2.0, 0, 0, 0, 1.0)
    w.apply_force(h, 4.0, 0.0, 0.0)
    w.step(0.5)
    w.step(0.5)
    assert w.get_velocity(h) == (1.0, 0.0, 0.0)


def test_orientation_follows_angular_velocity_and_stays_unit():
    w = PhysicsWorld(gy=0.0)
    h = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    w.set_angular_velocity(h, 0.0, 0.0, math.pi)
    for _ in range(100):
        w.step(0.005)
    q = w.get_orientation(h)
    assert sum(x * x for x in q) == pytest.approx(1.0)
    assert q[2] == pytest.approx(math.sin(math.pi / 4), abs=1e-3)


@pytest.mark.parametrize("dt, steps_to_sleep", [(0.125, 4), (0.1, 5)])
def test_quiet_body_falls_asleep_after_half_a_second(dt, steps_to_sleep):
    w = PhysicsWorld(gy=0.0)
    h = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    for _ in range(steps_to_sleep - 1):
        w.step(dt)
    assert not w.is_sleeping(h)
    w.step(dt)
    assert w.is_sleeping(h) and w.sleeping_count() == 1


def test_woken_body_keeps_its_timer():
    w = PhysicsWorld(gy=0.0)
    h = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    for _ in range(4):
        w.step(0.125)
    assert w.is_sleeping(h)
    w.set_velocity(h, 0.0, 0.0, 0.0)
    assert not w.is_sleeping(h)
    w.step(0.125)
    assert w.is_sleeping(h)
    w.wake_body(h)  # resets the timer
    w.step(0.125)
    assert not w.is_sleeping(h)


def test_sleep_disabled():
    cfg = SimConfig(gy=0.0)
    cfg.sleep_enabled = False
    w = PhysicsWorld.from_config(cfg)
    h = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    for _ in range(20):
        w.step(0.125)
    assert not w.is_sleeping(h)


def test_substeps_and_time():
    a, b = PhysicsWorld(), PhysicsWorld()
    ha = a.add_sphere_body(1.0, 0, 0, 0, 1.0)
    hb = b.add_sphere_body(1.0, 0, 0, 0, 1.0)
    a.step_substeps(1.0, 0)
    b.step(1.0)
    assert a.get_position(ha) == b.get_position(hb) and a.time() == 1.0
    a.step_substeps(1.0, 4)
    assert a.time() == 2.0
    with pytest.raises(OverflowError):
        a.step_substeps(1.0, -1)
    with pytest.raises(TypeError):
        a.step_substeps(1.0, 2.0)


def test_zero_dt_moves_nothing_but_exchanges_impulses():
    w = PhysicsWorld()
    a = sphere(w, 0.0, vx=1.0)
    b = sphere(w, 1.5)
    w.step(0.0)
    assert w.time() == 0.0
    assert w.get_position(a) == (0.0, 0.0, 0.0) and w.get_position(b) == (1.5, 0.0, 0.0)
    assert w.get_velocity(a)[0] == pytest.approx(0.35)


def test_contacts_of_last_substep_only():
    w = PhysicsWorld(gy=0.0)
    sphere(w, 0.0, vx=1.0)
    sphere(w, 1.9)
    w.step_substeps(1.0, 4)
    assert len(w.get_contacts()) == w.contact_count()
