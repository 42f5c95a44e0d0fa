import math

import pytest

from kinetra import PhysicsWorld, RigidBodyConfig


def test_dynamic_preset_reads_back_and_reprs():
    c = RigidBodyConfig.dynamic(1.0, y=10.0)
    assert (c.mass, c.position, c.is_static, c.shape_count) == (1.0, (0.0, 10.0, 0.0), False, 0)
    assert (c.friction, c.restitution) == (0.5, 0.3)
    assert repr(c) == "RigidBodyConfig(mass=1, position=[0.0, 10.0, 0.0], shapes=0, is_static=false)"


def test_static_preset():
    c = RigidBodyConfig.static_body()
    assert (c.mass, c.position, c.is_static) == (0.0, (0.0, 0.0, 0.0), True)
    assert repr(c) == "RigidBodyConfig(mass=0, position=[0.0, 0.0, 0.0], shapes=0, is_static=true)"


@pytest.mark.parametrize(
    "mass, position, text",
    [
        (0.25, (1e-5, 1e16, -2.5), "mass=0.25, position=[1e-5, 1e16, -2.5]"),
        (-1.0, (0.0, 0.0, 0.0), "mass=-1, position=[0.0, 0.0, 0.0]"),
        (math.nan, (math.inf, -math.inf, math.nan), "mass=NaN, position=[inf, -inf, NaN]"),
    ],
)
def test_repr_numbers(mass, position, text):
    c = RigidBodyConfig.dynamic(mass, *position)
    assert repr(c) == f"RigidBodyConfig({text}, shapes=0, is_static=false)"


@pytest.mark.parametrize(
    "method, args, message",
    [
        ("add_sphere", (0.0,), "radius must be positive"),
        ("add_sphere", (-1.0,), "radius must be positive"),
        ("add_box", (1.0, 0.0, 1.0), "half-extents must be positive"),
        ("add_box", (1.0, 1.0, -2.0), "half-extents must be positive"),
        ("add_capsule", (0.5, 0.0), "radius and half_height must be positive"),
        ("add_capsule", (0.0, 1.0), "radius and half_height must be positive"),
    ],
)
def test_collider_validation_leaves_config_unchanged(method, args, message):
    c = RigidBodyConfig.dynamic(1.0)
    c.add_sphere(1.0)
    with pytest.raises(ValueError) as e:
        getattr(c, method)(*args)
    assert str(e.value) == message
    assert c.shape_count == 1


def test_nan_dimension_passes_validation():
    c = RigidBodyConfig.dynamic(1.0)
    c.add_sphere(math.nan)
    c.add_box(math.nan, 1.0, 1.0)
    assert c.shape_count == 2


def test_setters_store_unchanged_and_factories_accept_any_mass():
    for m in (0.0, -1.0):
        assert RigidBodyConfig.dynamic(m).mass == m
    c = RigidBodyConfig.dynamic(mass=2.0, x=1.0, z=3.0)
    c.set_friction(2.5)
    c.set_restitution(-1.0)
    assert (c.friction, c.restitution, c.position) == (2.5, -1.0, (1.0, 0.0, 3.0))


def test_config_values_reach_the_body_and_the_config_stays_reusable():
    w = PhysicsWorld(gy=0.0)
    c = RigidBodyConfig.dynamic(1.0, 1.0, 2.0, 3.0)
    c.add_sphere(0.5)
    c.set_tag("first")
    c.set_tag("second")
    c.set_velocity(1.0, 0.0, 0.0)
    c.set_orientation(0.0, 0.0, 0.0, 2.0)
    handles = [w.add_rigid_body(c) for _ in range(3)]
    assert handles == [0, 1, 2]
    c.add_sphere(1.0)
    c.set_tag("later")
    assert [w.get_tag(h) for h in handles] == ["second"] * 3
    assert w.get_velocity(0) == (1.0, 0.0, 0.0)
    assert w.get_orientation(0) == (0.0, 0.0, 0.0, 2.0)  # stored unnormalised until integrated


def test_can_sleep_false_keeps_body_awake():
    w = PhysicsWorld(gy=0.0)
    c = RigidBodyConfig.dynamic(1.0)
    c.set_can_sleep(False)
    h = w.add_rigid_body(c)
    for _ in range(10):
        w.step(0.125)
    assert not w.is_sleeping(h)


def test_binding_errors():
    with pytest.raises(TypeError):
        RigidBodyConfig()
    with pytest.raises(TypeError):
        RigidBodyConfig.dynamic()
    c = RigidBodyConfig.dynamic(1.0)
    with pytest.raises(TypeError):
        c.set_can_sleep(1)
    with pytest.raises(TypeError):
        c.set_tag(3)
    with pytest.raises(TypeError):
        c.add_sphere("1")
    with pytest.raises(AttributeError):
        c.mass = 2.0
