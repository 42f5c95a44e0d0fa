"""Drivetrain, wheel, steering, suspension, driver aids and tyre heat on their own."""
import math

import pytest

from kinetra import vehicle as v


# ---- engine curve and drivetrain

def test_flat_curve():
    c = v.EngineCurve.flat(300.0, 7000.0)
    assert c.rpm == [0.0, 2100.0, 4900.0, 7000.0]
    assert c.torque == [180.0, 300.0, 300.0, 240.0]
    assert (c.redline, c.idle) == (7000.0, 800.0)


@pytest.mark.parametrize("rpm, expected", [
    (0.0, 180.0), (-5.0, 180.0), (1000.0, 120.0 * (1000.0 / 2100.0) + 180.0), (3000.0, 300.0),
    (6000.0, -60.0 * (1100.0 / 2100.0) + 300.0), (7000.0, 240.0), (8000.0, 240.0), (math.nan, 240.0),
])
def test_torque_at(rpm, expected):
    assert v.EngineCurve.flat(300.0, 7000.0).torque_at(rpm) == expected


def test_torque_at_degenerate_curves():
    assert v.EngineCurve([], [], 7000.0, 800.0).torque_at(1234.0) == 0.0
    one = v.EngineCurve([1000.0], [200.0], 7000.0, 800.0)
    assert [one.torque_at(x) for x in (0.0, 1000.0, 5e3, math.nan)] == [200.0] * 4
    # Not ascending: the end tests come first, then the first segment whose upper end is not below.
    assert v.EngineCurve([0.0, 5000.0, 1000.0], [1.0, 2.0, 3.0], 0.0, 0.0).torque_at(3000.0) == 3.0
    assert v.EngineCurve([0.0, 100.0, 50.0, 1000.0], [0.0, 1.0, 2.0, 3.0], 0.0, 0.0).torque_at(75.0) == 0.75
    # Extra torque values are ignored.
    assert v.EngineCurve([0.0, 10.0], [0.0, 10.0, 99.0], 0.0, 0.0).torque_at(5.0) == 5.0


@pytest.mark.parametrize("rpm, torque, x", [
    ([0.0, 1000.0], [], 0.0), ([0.0, 1000.0], [5.0], 2000.0), ([0.0, 1000.0], [5.0], 500.0),
])
def test_torque_at_refuses_a_missing_torque_value(rpm, torque, x):
    with pytest.raises(ValueError, match="engine curve has no torque value at index"):
        v.EngineCurve(rpm, torque, 7000.0, 800.0).torque_at(x)


def test_curve_lists_are_copies_and_refused_values_name_the_argument():
    c = v.EngineCurve.flat(300.0, 7000.0)
    c.rpm.append(1.0)
    assert len(c.rpm) == 4
    c.torque = (1.0, 2.0)
    assert c.torque == [1.0, 2.0]
    with pytest.raises(TypeError, match="argument 'rpm'"):
        c.rpm = "abc"
    with pytest.raises(TypeError):
        v.EngineCurve("ab", [], 0.0, 0.0)


def test_six_speed():
    d = v.PyDrivetrain.six_speed(300.0)
    assert d.gear_ratios == [3.31, 2.13, 1.55, 1.21, 0.97, 0.79]
    assert (d.final_drive, d.current_gear, d.clutch, d.engine_rpm, d.engine_inertia) == (3.73, 1, 1.0, 1000.0, 0.2)
    assert d.diff_type is v.DiffType.Open
    assert d.engine_curve.torque == [180.0, 300.0, 300.0, 240.0]
    assert d.current_ratio() == 2.13
    t = v.EngineCurve.flat(300.0, 7000.0).torque_at(1000.0)
    assert d.wheel_torque(1.0) == 1.0 * t * 2.13 * 3.73 * 1.0
    assert d.wheel_torque(1.0) == pytest.approx(1.88e3, rel=3e-3)
    assert d.wheel_torque(0.0) == 0.0 and d.wheel_torque(2.0) == 2 * d.wheel_torque(1.0)


@pytest.mark.parametrize("w, rpm", [(10.0, 800.0), (50.0, 50.0 * (2.13 * 3.73) * 60.0 / 6.283185307179586),
                                    (100.0, 7000.0), (-20.0, 800.0), (math.nan, 800.0)])
def test_update_rpm(w, rpm):
    d = v.PyDrivetrain.six_speed(300.0)
    d.update_rpm(w)
    assert d.engine_rpm == rpm


def test_update_rpm_idle_above_redline_gives_redline():
    d = v.PyDrivetrain.six_speed(300.0)
    c = d.engine_curve
    c.idle = 9000.0
    d.engine_curve = c
    d.update_rpm(0.0)
    assert d.engine_rpm == 7000.0


def test_gear_changes():
    d = v.PyDrivetrain.six_speed(300.0)
    for _ in range(4):
        d.upshift()
    assert d.current_gear == 5
    d.upshift()
    assert d.current_gear == 5
    d.current_gear = 0
    d.downshift()
    assert d.current_gear == 0
    d.current_gear = 9
    assert d.current_ratio() == 1.0
    d.upshift()
    assert d.current_gear == 9
    d.downshift()
    assert d.current_gear == 8
    d.current_gear = 2**64 - 1
    d.upshift()
    assert d.current_gear == 2**64 - 1
    d.gear_ratios = []
    d.current_gear = 0
    d.upshift()
    assert (d.current_gear, d.current_ratio()) == (0, 1.0)


def test_drivetrain_copies_and_argument_names():
    d = v.PyDrivetrain.six_speed(300.0)
    d.gear_ratios.append(0.5)
    c = d.engine_curve
    c.redline = 1.0
    assert len(d.gear_ratios) == 6 and d.engine_curve.redline == 7000.0
    with pytest.raises(TypeError, match="argument 'ratios'"):
        d.gear_ratios = "12"
    with pytest.raises(TypeError, match="argument 'curve'"):
        d.engine_curve = 3.0
    with pytest.raises(TypeError):
        d.diff_type = 1
    d.diff_type = v.DiffType.Locked
    assert d.diff_type is v.DiffType.Locked
    with pytest.raises(OverflowError):
        d.current_gear = -1


# ---- wheel

def test_new_wheel():
    w = v.PyWheelDynamics(1.2, 0.3)
    assert (w.inertia, w.radius, w.grounded) == (1.2, 0.3, False)
    assert [w.omega, w.slip_ratio, w.slip_angle, w.camber, w.toe, w.fx, w.fy, w.fz] == [0.0] * 8
    with pytest.raises(TypeError):
        w.grounded = 1


def test_step_omega():
    w = v.PyWheelDynamics(1.2, 0.3)
    w.step_omega(100.0, 0.0, 0.01)
    assert w.omega == (100.0 / 1.2 * 0.01 + 0.0) * (0.01 * -0.1 + 1.0)
    g = v.PyWheelDynamics(1.2, 0.3)
    g.grounded = True
    g.step_omega(100.0, 0.0, 0.01)
    assert g.omega == 100.0 / 1.2 * 0.01
    g.omega, g.fx = 0.0, 1000.0
    g.step_omega(0.0, 0.0, 0.01)
    assert g.omega == pytest.approx(-2.5)
    g.fx, g.omega = 0.0, 0.0
    g.step_omega(0.0, 50.0, 0.01)
    assert g.omega < 0.0
    g.omega = 10.0
    assert g.peripheral_speed() == 3.0


@pytest.mark.parametrize("dt", [10.0, 25.0])
def test_airborne_wheel_stops_after_long_steps(dt):
    w = v.PyWheelDynamics(1.2, 0.3)
    w.omega = 4.0
    w.step_omega(5.0, 1.0, dt)
    assert w.omega == 0.0


# ---- steering

def test_new_steering():
    s = v.PySteering(2.6, 1.5)
    assert (s.rack_ratio, s.max_wheel_angle, s.four_ws, s.rear_steer_ratio, s.wheelbase, s.track_width,
            s.steering_damping, s.input) == (0.15, 0.5, False, 0.0, 2.6, 1.5, 5.0, 0.0)
    assert (s.front_angle(), s.rear_angle(), s.ackermann_front_angles()) == (0.0, 0.0, (0.0, 0.0))


@pytest.mark.parametrize("inp, angle", [(1.0, 0.15), (5.0, 0.5), (-5.0, -0.5), (math.inf, 0.5)])
def test_front_angle(inp, angle):
    s = v.PySteering(2.6, 1.5)
    s.input = inp
    assert s.front_angle() == angle


def test_front_angle_passes_nan():
    s = v.PySteering(2.6, 1.5)
    s.input = math.nan
    assert math.isnan(s.front_angle())


def test_rear_angle_ignores_four_ws_switch():
    s = v.PySteering(2.6, 1.5)
    s.input, s.rear_steer_ratio = 1.0, -0.2
    assert s.rear_angle() == pytest.approx(-0.03)
    s.four_ws = True
    assert s.rear_angle() == pytest.approx(-0.03)


def ackermann(d, l, t):
    if abs(d) < 1e-9:
        return (0.0, 0.0)
    r = l / abs(d)
    h = t * 0.5
    s = 1.0 if d > 0 else -1.0
    inner, outer = math.atan(l / (r - h)) * s, math.atan(l / (h + r)) * s
    return (inner, outer) if d > 0 else (outer, inner)


@pytest.mark.parametrize("d, approx", [(0.1, (0.103, 9.69e-2)), (-0.1, (-9.69e-2, -0.103)), (0.5, (0.529, 0.412)),
                                       (0.0, (0.0, 0.0)), (5e-10, (0.0, 0.0)), (2.0, None), (-3.0, None)])
def test_ackermann_angles(d, approx):
    got = v.ackermann_angles(d, 2.6, 1.5)
    assert got == ackermann(d, 2.6, 1.5)
    if approx:
        assert got == pytest.approx(approx, abs=1e-3)


def test_ackermann_nan_and_front_angles():
    assert all(math.isnan(x) for x in v.ackermann_angles(math.nan, 2.6, 1.5))
    s = v.PySteering(2.6, 1.5)
    s.input = 1.0
    assert s.ackermann_front_angles() == v.ackermann_angles(0.15, 2.6, 1.5)
    assert s.ackermann_front_angles() == pytest.approx((0.156, 0.143), abs=1e-3)


@pytest.mark.parametrize("limit", [-0.1, math.nan])
def test_bad_wheel_angle_limit_refuses_the_angle_methods(limit):
    s = v.PySteering(2.6, 1.5)
    s.max_wheel_angle = limit
    for m in (s.front_angle, s.rear_angle, s.ackermann_front_angles):
        with pytest.raises(ValueError, match="max_wheel_angle must be zero or positive"):
            m()


# ---- suspension

def test_suspension_presets():
    m = v.PySuspension.macpherson()
    assert (m.kind, m.spring_rate, m.damper_compression, m.damper_rebound, m.arb_stiffness, m.bump_stop_rate,
            m.bump_stop_clearance, m.displacement, m.velocity, m.max_compression, m.max_droop) == (
        v.SuspensionKind.MacPherson, 25000.0, 1500.0, 2500.0, 3000.0, 80000.0, 0.02, 0.0, 0.0, 0.07, 0.05)
    d = v.PySuspension.double_wishbone()
    assert (d.kind, d.spring_rate, d.damper_compression, d.damper_rebound, d.arb_stiffness, d.bump_stop_rate,
            d.max_compression, d.max_droop) == (
        v.SuspensionKind.DoubleWishbone, 30000.0, 2000.0, 3000.0, 5000.0, 100000.0, 0.08, 0.06)
    assert m.kind == v.SuspensionKind.MacPherson and m.kind is v.SuspensionKind.MacPherson
    with pytest.raises(TypeError):
        m.kind = 2
    m.kind = v.SuspensionKind.MultiLink
    assert int(m.kind) == 2


def test_suspension_force_and_step():
    s = v.PySuspension.macpherson()
    assert s.force() == 0.0 and math.copysign(1, s.force()) == 1
    s.step(0.1, 0.01)
    assert s.displacement == 0.07 and s.velocity == pytest.approx(7.0)
    assert s.force() == pytest.approx(-13850.0)
    s.step(-0.2, 0.01)
    assert s.displacement == -0.05 and s.velocity == pytest.approx(-12.0)
    assert s.force() == pytest.approx(3.13e4, rel=2e-3)


@pytest.mark.parametrize("x, force", [(0.05, -1250.0), (0.06, -2300.0)])
def test_bump_stop(x, force):
    s = v.PySuspension.macpherson()
    s.displacement = x
    assert s.force() == pytest.approx(force)


@pytest.mark.parametrize("dt", [0.0, -1.0, math.nan])
def test_suspension_step_small_dt(dt):
    s = v.PySuspension.macpherson()
    s.step(0.01, dt)
    assert s.velocity == 0.01 / 1e-9


@pytest.mark.parametrize("field, value", [("max_droop", -0.1), ("max_compression", math.nan), ("max_droop", math.nan)])
def test_suspension_step_refuses_empty_travel(field, value):
    s = v.PySuspension.macpherson()
    s.displacement = 0.01
    setattr(s, field, value)
    with pytest.raises(ValueError, match="travel interval"):
        s.step(0.02, 0.01)
    assert (s.displacement, s.velocity) == (0.01, 0.0)


# ---- driver aids

@pytest.mark.parametrize("slips, factor, active", [
    ([0.1, 0.3], 0.5, True), ([0.5], 0.0, True), ([0.25], 0.75, True), ([], 1.0, False), ([-1.0], 1.0, False),
    ([0.2], 1.0, False), ([math.nan, 0.3], 0.5, True),
])
def test_traction_control(slips, factor, active):
    t = v.TcsState()
    assert t.update(slips) == pytest.approx(factor)
    assert t.active is active and t.throttle_reduction == pytest.approx(1.0 - factor)


def test_traction_threshold_edge_cases():
    t = v.TcsState()
    t.slip_threshold = 0.0
    assert t.update([0.1]) == 0.0
    t.slip_threshold = -0.5
    assert t.update([0.0]) == 2.0  # reduction -1: a negative threshold raises the throttle
    with pytest.raises(TypeError):
        t.update("ab")


def test_anti_lock_cycle():
    a = v.AbsState()
    assert [(a.update([-0.2]), a.phase, a.active) for _ in range(3)] == [(1.0, 1, True), (0.5, 2, True),
                                                                           (1.0, 0, True)]
    assert (a.update([0.0]), a.phase, a.active) == (1.0, 0, False)
    assert a.update([-0.15]) == 1.0 and not a.active
    a.phase = 255
    assert (a.update((-1.0, 0.5)), a.phase) == (1.0, 0)
    a.phase = 4
    assert (a.update([-1.0]), a.phase) == (0.5, 2)
    with pytest.raises(OverflowError):
        a.phase = 256


def test_yaw_control():
    e = v.EscState()
    e.update(0.3, 0.1)
    assert e.yaw_error == pytest.approx(0.2) and e.active and e.brake_torque == pytest.approx(100.0)
    e.update(0.1, 0.0)
    assert not e.active and e.brake_torque == 0.0


def test_stability_control():
    s = v.PyStabilityControl()
    assert s.update([0.3, -0.2], 0.0, 0.0) == pytest.approx((0.5, 1.0))
    assert s.tcs.active and s.abs.active and s.abs.phase == 1
    s.enabled = False
    assert s.update([5.0, -5.0], 9.0, 0.0) == (1.0, 1.0)
    assert s.abs.phase == 1 and s.tcs.throttle_reduction == pytest.approx(0.5) and not s.esc.active
    t = s.tcs
    t.active = False
    assert s.tcs.active
    s.tcs = t
    assert not s.tcs.active
    with pytest.raises(TypeError):
        s.tcs = v.AbsState()


# ---- tyre heat

def test_thermal_update():
    t = v.PyTireThermal()
    assert (t.surface_temp, t.bulk_temp, t.carcass_temp, t.ambient_temp) == (25.0,) * 4
    assert t.grip_scale() == 0.3
    t.update(1000.0, 1.0)
    assert t.surface_temp == pytest.approx(27.564, abs=1e-3) and (t.bulk_temp, t.carcass_temp) == (25.0, 25.0)
    t.update(1000.0, 1.0)
    qsb = 50.0 * (25.0 + 1000.0 / 390.0 - 25.0)
    assert t.surface_temp == pytest.approx(29.8, abs=0.05)
    assert t.bulk_temp == 25.0 + 1.0 * (qsb - 0.0) / 2600.0 and t.carcass_temp == 25.0
    a = v.PyTireThermal()
    a.ambient_temp = 40.0
    a.update(0.0, 1.0)
    assert (a.surface_temp, a.bulk_temp) == (25.0, 25.0) and a.carcass_temp == pytest.approx(25.0115, abs=1e-4)


@pytest.mark.parametrize("ts, grip", [(95.0, 1.0), (100.0, 1.0), (105.0, 0.75), (75.0, 0.75), (110.0, 0.5),
                                      (118.0, 0.3), (math.nan, 0.3)])
def test_grip_scale(ts, grip):
    t = v.PyTireThermal()
    t.surface_temp = ts
    assert t.grip_scale() == grip


def test_grip_scale_zero_window():
    t = v.PyTireThermal()
    t.optimal_window, t.surface_temp = 0.0, 90.0
    assert t.grip_scale() == 1.0
    t.surface_temp = 90.5
    assert t.grip_scale() == 0.3
