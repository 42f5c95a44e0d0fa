import pytest

from kinetra import PhysicsWorld, RigidBodyConfig, SimConfig

MISSING = 4294967295


def test_new_world_state_and_repr():
    for w in (PhysicsWorld(), PhysicsWorld.with_earth_gravity()):
        assert (w.body_count(), w.time(), w.gravity()) == (0, 0.0, (0.0, -9.81, 0.0))
        assert repr(w) == "PhysicsWorld(bodies=0, time=0.000, gravity=(0.00, -9.81, 0.00))"
    assert PhysicsWorld.with_zero_gravity().gravity() == (0.0, 0.0, 0.0)
    w = PhysicsWorld(1.0, gz=-0.125)
    w.step(0.0625)
    w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    assert repr(w) == "PhysicsWorld(bodies=1, time=0.062, gravity=(1.00, -9.81, -0.12))"


def test_from_config_copies_the_record():
    cfg = SimConfig()
    cfg.gravity = (0.0, 0.0, 0.0)
    cfg.sleep_enabled = False
    w = PhysicsWorld.from_config(cfg)
    cfg.gravity = (1.0, 2.0, 3.0)
    assert w.gravity() == (0.0, 0.0, 0.0)
    h = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    for _ in range(10):
        w.step(0.125)
    assert not w.is_sleeping(h)  # sleep_enabled travelled with the copy
    with pytest.raises(TypeError, match="config"):
        PhysicsWorld.from_config(RigidBodyConfig.dynamic(1.0))


def test_add_rigid_body_refuses_other_types():
    with pytest.raises(TypeError, match="config"):
        PhysicsWorld().add_rigid_body(SimConfig())


def test_handles_are_reused_most_recent_first():
    w = PhysicsWorld()
    assert [w.add_static_body(i, 0, 0) for i in range(3)] == [0, 1, 2]
    assert w.remove_body(0) and w.remove_body(1)
    assert w.active_handles() == [2]
    assert w.add_static_body(10, 0, 0) == 1
    assert w.add_static_body(20, 0, 0) == 0
    assert w.get_position(0) == (20.0, 0.0, 0.0)  # the old handle names the new body
    assert w.add_static_body(0, 0, 0) == 3


def test_remove_twice_and_missing_handles():
    w = PhysicsWorld()
    h = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    assert w.remove_body(h) is True
    assert w.remove_body(h) is False
    assert w.remove_body(MISSING) is False
    for getter in ("get_position", "get_velocity", "get_orientation", "get_angular_velocity", "get_tag"):
        assert getattr(w, getter)(h) is None
        assert getattr(w, getter)(MISSING) is None
    assert w.is_sleeping(7) is False
    assert w.set_position(7, 1, 2, 3) is None
    assert w.apply_force(7, 1, 2, 3) is None
    assert w.wake_body(7) is None
    with pytest.raises(OverflowError):
        w.get_position(-1)
    with pytest.raises(OverflowError):
        w.get_position(MISSING + 1)
    with pytest.raises(TypeError):
        w.get_position(1.0)


def test_shorthand_adders_do_not_validate():
    w = PhysicsWorld(gy=0.0)
    assert w.add_sphere_body(1.0, 0, 0, 0, 0.0) == 0
    assert w.add_box_body(-1.0, 0, 0, 0, 0.0, 1.0, 1.0) == 1
    assert w.add_capsule_body(0.0, 0, 0, 0, -1.0, 0.0) == 2
    with pytest.raises(ValueError):
        RigidBodyConfig.dynamic(1.0).add_sphere(0.0)


def test_static_body_never_moves_and_ignores_forces():
    w = PhysicsWorld()
    h = w.add_static_body(1.0, 2.0, 3.0)
    w.apply_force(h, 10, 0, 0)
    w.apply_impulse(h, 10, 0, 0)
    w.set_velocity(h, 5.0, 0.0, 0.0)  # stored, never used
    for _ in range(5):
        w.step(0.1)
    assert w.get_position(h) == (1.0, 2.0, 3.0)
    assert w.get_velocity(h) == (5.0, 0.0, 0.0)


def test_force_at_point_adds_torque():
    w = PhysicsWorld(gy=0.0)
    a = w.add_sphere_body(1.0, 1.0, 2.0, 3.0, 1.0)
    w.apply_force_at(a, 0, 0, 1, 2.0, 2.0, 3.0)  # one metre along x from the body
    w.step(1.0)
    # torque (0, -1, 0), inertia 0.4, one second: angular velocity -2.5 about y
    assert w.get_angular_velocity(a) == (0.0, -2.5, 0.0)
    b = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    w.apply_force_at(b, 0, 0, 1, 0, 0, 5.0)  # on the line of action
    w.step(1.0)
    assert w.get_angular_velocity(b) == (0.0, 0.0, 0.0)


@pytest.mark.parametrize(
    "shapes, mass, inverse_inertia",
    [
        ([("add_capsule", 0.5, 1.0)], 2.0, 1.25),  # no sphere or box: 0.4 m
        ([], 2.0, 1.25),
        ([("add_capsule", 0.5, 1.0), ("add_sphere", 2.0)], 2.0, 1.0 / 3.2),  # 0.4 m r^2
        ([("add_box", 1.0, 2.0, 3.0), ("add_sphere", 2.0)], 3.0, 3.0 / 28.0),  # mean of the box's diagonal
    ],
)
def test_torque_uses_scalar_inertia_of_first_sphere_or_box(shapes, mass, inverse_inertia):
    w = PhysicsWorld(gy=0.0)
    c = RigidBodyConfig.dynamic(mass)
    for name, *args in shapes:
        getattr(c, name)(*args)
    h = w.add_rigid_body(c)
    w.apply_torque(h, 0, 0, 1)
    w.step(1.0)
    assert w.get_angular_velocity(h)[2] == pytest.approx(inverse_inertia, rel=1e-15)
    w.apply_impulse(h, 1, 0, 0)
    assert w.get_velocity(h) == (1.0 / mass, 0.0, 0.0)


def test_impulse_on_massless_body_only_wakes_it():
    w = PhysicsWorld(gy=0.0)
    h = w.add_sphere_body(0.0, 0, 0, 0, 1.0)
    w.sleep_body(h)
    w.apply_impulse(h, 1, 0, 0)
    assert not w.is_sleeping(h)
    assert w.get_velocity(h) == (0.0, 0.0, 0.0)


@pytest.mark.parametrize(
    "q, stored",
    [
        ((0, 0, 0, 0), (0.0, 0.0, 0.0, 1.0)),
        ((0, 0, 0, 2), (0.0, 0.0, 0.0, 1.0)),
        ((1, 1, 1, 1), (0.5, 0.5, 0.5, 0.5)),
    ],
)
def test_set_orientation_normalises(q, stored):
    w = PhysicsWorld()
    h = w.add_static_body(0, 0, 0)
    w.set_orientation(h, *q)
    assert w.get_orientation(h) == stored


def test_sleep_and_wake_rules():
    w = PhysicsWorld(gy=0.0)
    h = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    w.set_velocity(h, 1.0, 0.0, 0.0)
    w.sleep_body(h)
    assert w.is_sleeping(h) and w.get_velocity(h) == (0.0, 0.0, 0.0)
    assert w.sleeping_count() == 1
    w.apply_torque(h, 0, 0, 1)
    assert not w.is_sleeping(h)
    s = w.add_static_body(0, 0, 0)
    w.sleep_body(s)  # any body can be put to sleep
    assert w.is_sleeping(s)
    w.apply_force(s, 1, 0, 0)  # force operations ignore static bodies, so it stays asleep
    assert w.is_sleeping(s)
    w.set_position(s, 1, 0, 0)
    assert not w.is_sleeping(s)


def test_reset_keeps_gravity_and_restarts_handles():
    w = PhysicsWorld()
    w.set_gravity(0.0, -1.0, 0.0)
    w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    w.add_sphere_body(1.0, 0, 1, 0, 1.0)
    w.step(0.1)
    assert w.contact_count() == 1
    w.reset()
    assert (w.body_count(), w.time(), w.contact_count(), w.get_contacts()) == (0, 0.0, 0, [])
    assert w.gravity() == (0.0, -1.0, 0.0)
    assert w.add_static_body(0, 0, 0) == 0


def test_bulk_lists_skip_removed_bodies():
    w = PhysicsWorld()
    assert (w.active_handles(), w.all_positions_flat(), w.all_velocities_flat()) == ([], [], [])
    for i in range(3):
        w.add_static_body(float(i), 2.0 * i, 3.0 * i)
    w.set_velocity(2, 7.0, 8.0, 9.0)
    w.remove_body(1)
    assert w.active_handles() == [0, 2]
    assert w.all_positions_flat() == [0.0, 0.0, 0.0, 2.0, 4.0, 6.0]
    assert w.all_velocities_flat() == [0.0, 0.0, 0.0, 7.0, 8.0, 9.0]
    assert w.add_static_body(0, 0, 0) == 1


def test_bodies_in_aabb_is_inclusive_on_positions_only():
    w = PhysicsWorld()
    a = w.add_static_body(0.0, 0.0, 0.0)
    b = w.add_sphere_body(1.0, 1.0, 1.0, 1.0, 5.0)
    w.add_static_body(float("nan"), 0.0, 0.0)
    assert w.bodies_in_aabb(0, 0, 0, 1, 1, 1) == [a, b]
    assert w.bodies_in_aabb(0.5, 0.5, 0.5, 2, 2, 2) == [b]
    assert w.bodies_in_aabb(1, 0, 0, 0, 1, 1) == []


def test_raycast():
    w = PhysicsWorld()
    assert w.raycast(0, 0, 0, 1, 0, 0, 100) is None
    s = w.add_sphere_body(1.0, 0, 0, 0, 1.0)
    assert w.raycast(0, 0, -10, 0, 0, 2, 100) == (s, 9.0)
    assert w.raycast(0, 0, -10, 0, 0, 2, 9.0) is None
    assert w.raycast(0, 0, -10, 0, 0, 2, 9.5) == (s, 9.0)
    assert w.raycast(0, 0, 0, 0, 0, 1, 100) == (s, 1.0)  # from inside: the exit distance
    assert w.raycast(0, 0, 0, 0, 0, 0, 100) is None
    assert w.raycast(0, 0, 5, 0, 0, 1, 100) is None  # wholly behind the origin


def test_raycast_ties_keep_lower_handle_and_skip_non_spheres():
    w = PhysicsWorld()
    w.add_box_body(1.0, 0, 0, 5, 1.0, 1.0, 1.0)
    a = w.add_sphere_body(1.0, 0, 1, 5, 1.0)
    w.add_sphere_body(1.0, 0, -1, 5, 1.0)
    w.add_sphere_body(1.0, 0, 0, 2, 0.0)  # radius 0 is never hit
    c = RigidBodyConfig.dynamic(1.0, 0, 0, 3)
    c.add_sphere(float("nan"))  # only the first sphere counts: the later one is not tried
    c.add_sphere(1.0)
    w.add_rigid_body(c)
    hit = w.raycast(0, 0, 0, 0, 0, 1, 100)
    assert hit[0] == a and hit[1] == pytest.approx(5.0)


def test_two_worlds_are_independent():
    a, b = PhysicsWorld(), PhysicsWorld()
    a.step(1.0)
    assert (a.time(), b.time()) == (1.0, 0.0)
