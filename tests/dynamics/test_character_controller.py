import pytest

import kinetra

CC = kinetra.CharacterController


def test_new_controller():
    c = CC([0, 10, 0], 0.5, 1.0)
    assert c.position() == [0.0, 10.0, 0.0]
    assert c.velocity() == [0.0, 0.0, 0.0]
    assert c.is_grounded() is False
    assert CC.__text_signature__ == "(position, radius, half_height)"


def test_gravity_steps():
    c = CC((0, 10, 0), 0.5, 1.0)
    c.apply_gravity(-10.0, 0.5)
    assert c.velocity() == [0.0, -5.0, 0.0] and c.position() == [0.0, 7.5, 0.0]
    c.apply_gravity(gy=-10.0, dt=0.5)
    assert c.velocity() == [0.0, -10.0, 0.0] and c.position() == [0.0, 2.5, 0.0]
    c.apply_gravity(-10.0, 1.0)
    assert c.position()[1] < 0 and c.is_grounded() is False


def test_horizontal_velocity_moves_position():
    c = CC([0, 0, 0], 0.5, 1.0)
    c.set_velocity([1, 0, -2])
    c.apply_gravity(0.0, 2.0)
    assert c.position() == [2.0, 0.0, -4.0] and c.velocity() == [1.0, 0.0, -2.0]
    c.apply_gravity(-9.81, 0.0)
    assert c.position() == [2.0, 0.0, -4.0] and c.velocity() == [1.0, 0.0, -2.0]


def test_setters_and_limits_do_not_change_motion():
    a, b = CC([1, 2, 3], 0.5, 1.0), CC([1, 2, 3], 0.5, 1.0)
    a.set_max_slope_deg(80.0)
    a.set_step_offset(-1.0)
    for c in (a, b):
        c.set_velocity([0.5, 1.0, 0.0])
        c.apply_gravity(-9.81, 0.1)
    assert a.position() == b.position() and a.velocity() == b.velocity()
    a.set_position([5, 5, 5])
    assert a.position() == [5.0, 5.0, 5.0] and a.velocity() == b.velocity()
    got = a.position()
    got[0] = 0.0
    assert a.position() == [5.0, 5.0, 5.0]


def test_bad_arguments_leave_controller_unchanged():
    c = CC([0, 1, 0], 0.5, 1.0)
    with pytest.raises(ValueError):
        c.set_position([1, 2])
    with pytest.raises(TypeError):
        c.set_velocity("abc")
    with pytest.raises(TypeError):
        c.apply_gravity("g", 0.1)
    with pytest.raises(TypeError):
        CC([0, 0, 0], 0.5)
    assert c.position() == [0.0, 1.0, 0.0] and c.velocity() == [0.0, 0.0, 0.0]
