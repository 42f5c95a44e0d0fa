import math

import pytest

from kinetra import vehicle as v

import car_reference as ref

ROAD = (v.PacejkaCoeffs.road_lateral(), v.PacejkaCoeffs.road_longitudinal())
SLICK = (v.PacejkaCoeffs.slick_lateral(), v.PacejkaCoeffs.road_longitudinal())


# ---- presets and accessors

def test_presets():
    s = v.PyVehicle.sedan()
    assert (s.mass, s.inertia, s.cog_height, s.gear_display) == (1500.0, [2000.0, 2500.0, 3000.0], 0.5, 1)
    assert s.position == s.velocity == s.orientation == s.angular_velocity == [0.0, 0.0, 0.0]
    assert s.wheel(0).radius == 0.32 and s.wheel(3).inertia == 1.5 and not s.wheel(1).grounded
    assert [s.wheel_position(i) for i in range(4)] == [[-0.75, -0.5, 1.3], [0.75, -0.5, 1.3],
                                                       [-0.75, -0.5, -1.2], [0.75, -0.5, -1.2]]
    t = s.tire(2)
    assert (t.radius, t.width, t.unloaded_radius) == (0.32, 0.225, 0.32)
    assert s.suspension(1).kind is v.SuspensionKind.MacPherson
    assert s.drivetrain.engine_curve.torque == [180.0, 300.0, 300.0, 240.0]
    assert (s.steering.wheelbase, s.steering.track_width, s.steering.rack_ratio) == (2.6, 1.5, 0.15)
    assert s.stability.enabled
    r = v.PyVehicle.racing_car()
    assert (r.mass, r.inertia, r.cog_height) == (700.0, [800.0, 1000.0, 1200.0], 0.3)
    assert r.tire(3).width == 0.3 and r.wheel(0).radius == 0.3 and r.wheel(0).inertia == 1.0
    assert r.wheel_position(1) == [0.7, -0.4, 1.6] and r.wheel_position(2) == [-0.7, -0.4, -1.6]
    assert r.suspension(0).kind is v.SuspensionKind.DoubleWishbone
    assert r.drivetrain.engine_curve.torque == [300.0, 500.0, 500.0, 400.0]
    assert (r.steering.wheelbase, r.steering.track_width) == (2.8, 1.4)


@pytest.mark.parametrize("getter, i", [("wheel", 4), ("tire", 4), ("wheel_position", 4), ("suspension", 7),
                                       ("wheel", 2**64 - 1)])
def test_getters_out_of_range(getter, i):
    assert getattr(v.PyVehicle.sedan(), getter)(i) is None


def test_negative_index_overflows():
    with pytest.raises(OverflowError):
        v.PyVehicle.sedan().wheel(-1)


WRONG = "wrong array length: expected {}, got {}"


@pytest.mark.parametrize("setter, arg", [
    ("set_wheel", v.PyWheelDynamics(1.0, 1.0)), ("set_tire", v.PyTireModel.road_pacejka(0.5)),
    ("set_suspension", v.PySuspension.double_wishbone()),
])
def test_indexed_setters(setter, arg):
    car = v.PyVehicle.sedan()
    before = ref.state(car)
    with pytest.raises(RuntimeError, match="^" + WRONG.format(4, 4) + "$"):
        getattr(car, setter)(4, arg)
    assert ref.state(car) == before
    getattr(car, setter)(1, arg)
    with pytest.raises(TypeError, match="argument"):
        getattr(car, setter)(0, 3.0)


def test_set_wheel_copies():
    car = v.PyVehicle.sedan()
    w = car.wheel(0)
    w.omega = 5.0
    assert car.wheel(0).omega == 0.0
    car.set_wheel(0, w)
    w.omega = 9.0
    assert car.wheel(0).omega == 5.0 and car.wheel(1).omega == 0.0
    t = v.PyTireModel.road_pacejka(0.4)
    car.set_tire(3, t)
    t.width = 2.0
    assert car.tire(3).radius == 0.4 and car.tire(3).width == 0.225


def test_set_wheel_position():
    car = v.PyVehicle.sedan()
    with pytest.raises(RuntimeError, match="^" + WRONG.format(3, 2) + "$"):
        car.set_wheel_position(0, [1.0, 2.0])
    with pytest.raises(RuntimeError, match="^" + WRONG.format(4, 5) + "$"):
        car.set_wheel_position(5, [1.0, 2.0])
    car.set_wheel_position(2, (1.0, 2.0, 3.0))
    assert car.wheel_position(2) == [1.0, 2.0, 3.0] and car.wheel_position(3) == [0.75, -0.5, -1.2]


@pytest.mark.parametrize("name", ["inertia", "position", "velocity", "orientation", "angular_velocity"])
def test_vector_attributes(name):
    car = v.PyVehicle.sedan()
    old = getattr(car, name)
    for bad in ([1.0, 2.0, 3.0, 4.0], [], [1.0]):
        with pytest.raises(RuntimeError, match="^" + WRONG.format(3, len(bad)) + "$"):
            setattr(car, name, bad)
        assert getattr(car, name) == old
    with pytest.raises(TypeError, match=f"argument '{name}'"):
        setattr(car, name, "abc")
    setattr(car, name, (1.0, 2, 3.5))
    got = getattr(car, name)
    assert got == [1.0, 2.0, 3.5]
    got[0] = 7.0
    assert getattr(car, name)[0] == 1.0


def test_component_attributes_are_copies():
    car = v.PyVehicle.sedan()
    st = car.stability
    st.enabled = False
    assert car.stability.enabled
    car.stability = st
    assert not car.stability.enabled
    st.enabled = True
    assert not car.stability.enabled
    d = car.drivetrain
    d.gear_ratios = [1.0]
    assert len(car.drivetrain.gear_ratios) == 6
    car.drivetrain = d
    d.gear_ratios.append(2.0)
    assert car.drivetrain.gear_ratios == [1.0]
    sr = car.steering
    sr.rack_ratio = 1.0
    assert car.steering.rack_ratio == 0.15
    with pytest.raises(TypeError):
        car.steering = d
    car.gear_display = 2**32 - 1
    with pytest.raises(OverflowError):
        car.gear_display = 2**32


def test_setters_borrow_in_their_order():
    # Vector attributes convert before they take the car; the indexed setters take the car first,
    # so a conversion that reads the car is refused there and nothing is stored.
    car = v.PyVehicle.sedan()

    class ReadsCar:
        def __float__(self):
            return car.mass / 1500.0

        def __index__(self):
            return int(car.mass) - 1500

    car.position = [ReadsCar(), 2.0, 3.0]
    assert car.position == [1.0, 2.0, 3.0]
    assert car.wheel(ReadsCar()).radius == 0.32  # a shared borrow admits another reader
    before = ref.state(car)
    for call in (lambda: car.set_wheel(ReadsCar(), v.PyWheelDynamics(9.0, 9.0)),
                 lambda: car.set_wheel_position(ReadsCar(), [1.0, 2.0, 3.0]),
                 lambda: car.set_tire(ReadsCar(), v.PyTireModel.road_pacejka(0.5))):
        with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
            call()
    assert ref.state(car) == before and car.wheel_position(0) == [-0.75, -0.5, 1.3]


# ---- the step

def test_first_steps_of_a_sedan():
    car = v.PyVehicle.sedan()
    assert car.gear_display == 1
    car.step(0.01, 1.0, 0.0, 0.0)
    s = car.stability
    assert not s.tcs.active and s.abs.active and s.abs.phase == 1 and s.abs.brake_modulation == 1.0
    te = v.EngineCurve.flat(300.0, 7000.0).torque_at(1000.0)
    td = 1.0 * te * 2.13 * 3.73 * 1.0 * 0.5
    assert td == pytest.approx(942, abs=1)
    for i in (2, 3):
        assert car.wheel(i).omega == (td / 1.5) * 0.01 + 0.0
        assert car.wheel(i).omega == pytest.approx(6.28, abs=5e-3)
    for i in range(4):
        w = car.wheel(i)
        assert w.fz == 1500.0 * 9.81 * 0.25 and w.grounded and w.fx == 0.0 and w.fy == 0.0
    assert car.wheel(0).omega == 0.0 and car.wheel(1).omega == 0.0
    assert car.velocity == [0.0, 0.0, 0.0] and car.position == [0.0, 0.0, 0.0]
    assert car.drivetrain.engine_rpm == 800.0 and car.gear_display == 2

    car.step(0.01, 1.0, 0.0, 0.0)
    s = car.stability
    assert s.tcs.active and s.tcs.throttle_reduction == 1.0
    assert s.abs.phase == 2 and s.abs.brake_modulation == 0.5
    assert car.wheel(2).omega == pytest.approx(6.28, abs=5e-3)
    car.step(0.01, 1.0, 0.0, 0.0)
    assert car.stability.abs.phase == 0 and car.stability.abs.brake_modulation == 1.0


def test_stored_rear_slip_drives_the_car():
    car = v.PyVehicle.sedan()
    for i in (2, 3):
        w = car.wheel(i)
        w.slip_ratio = 0.1
        car.set_wheel(i, w)
    car.step(0.01, 0.0, 0.0, 0.0)
    assert car.wheel(2).fx == pytest.approx(1.97e3, rel=2e-3)
    assert car.velocity[0] == pytest.approx(2.63e-2, rel=2e-3)
    assert car.wheel(3).omega == pytest.approx(-4.20, abs=5e-3)
    assert car.wheel(2).slip_ratio == 0.1


def test_steering_step():
    car = v.PyVehicle.sedan()
    car.velocity = [10.0, 0.0, 0.0]
    car.step(0.01, 0.0, 0.0, 1.0)
    assert car.steering.input == 1.0
    assert car.wheel(0).slip_angle == -0.15 and car.wheel(1).slip_angle == -0.15
    assert car.wheel(0).fy == pytest.approx(-2.12e3, rel=3e-3)
    vel = car.velocity
    assert vel[0] < 10.0 and vel[0] == pytest.approx(10.0, rel=1e-3) and vel[2] == pytest.approx(-2.82e-2, rel=2e-3)
    assert car.position == pytest.approx([0.1, 0.0, -2.82e-4], rel=2e-3)
    e = car.stability.esc
    assert e.active and e.yaw_error == pytest.approx(0.577, abs=1e-3) and e.brake_torque == pytest.approx(288, abs=1)


@pytest.mark.parametrize("steer, used", [(2.0, 1.0), (-7.0, -1.0), (0.5, 0.5)])
def test_steer_is_clamped(steer, used):
    car = v.PyVehicle.sedan()
    car.step(0.01, 0.0, 0.0, steer)
    assert car.steering.input == used
    assert car.wheel(0).slip_angle == -(used * 0.15)


def test_rack_ratio_limit_and_nan_steer():
    car = v.PyVehicle.sedan()
    st = car.steering
    st.rack_ratio = 1.0
    car.steering = st
    car.step(0.01, 0.0, 0.0, 1.0)
    assert car.wheel(0).slip_angle == -0.5
    car.step(0.01, 0.0, 0.0, math.nan)
    assert math.isnan(car.steering.input) and math.isnan(car.wheel(1).slip_angle)


def test_full_brake_at_rest_without_control():
    car = v.PyVehicle.sedan()
    st = car.stability
    st.enabled = False
    car.stability = st
    car.step(0.01, 0.0, 1.0, 0.0)
    for i in range(4):
        assert car.wheel(i).omega == pytest.approx(-13.3, abs=0.05)
        assert car.wheel(i).omega == ((0.0 - 2000.0) / 1.5) * 0.01
    assert car.stability.abs.phase == 0 and not car.stability.abs.active


def test_gear_beyond_the_ratios():
    car = v.PyVehicle.sedan()
    d = car.drivetrain
    d.current_gear = 9
    d.engine_rpm = 3000.0
    car.drivetrain = d
    w = car.wheel(2)
    w.omega = 100.0
    car.set_wheel(2, w)
    car.set_wheel(3, w)
    st = car.stability
    st.enabled = False
    car.stability = st
    car.step(0.01, 1.0, 0.0, 0.0)
    td = 1.0 * 300.0 * 1.0 * 3.73 * 1.0 * 0.5
    omega = (td / 1.5) * 0.01 + 100.0
    assert car.wheel(2).omega == omega
    assert car.drivetrain.engine_rpm == ((omega + omega) * 0.5) * 3.73 * 60.0 / 6.283185307179586
    assert car.gear_display == 10


def test_gear_display_keeps_low_32_bits():
    car = v.PyVehicle.sedan()
    d = car.drivetrain
    d.current_gear = 2**32 + 4
    car.drivetrain = d
    car.step(0.01, 0.0, 0.0, 0.0)
    assert car.gear_display == 5


@pytest.mark.parametrize("vel, yaw, expected", [([3.0, 0.0, 4.0], math.pi / 2, 4.0), ([3.0, 0.0, 4.0], 0.0, 3.0),
                                                ([-5.0, 0.0, 0.0], 0.0, -5.0)])
def test_forward_speed(vel, yaw, expected):
    car = v.PyVehicle.sedan()
    car.velocity = vel
    car.orientation = [0.0, 0.0, yaw]
    assert car.forward_speed() == pytest.approx(expected, abs=1e-12)


@pytest.mark.parametrize("limit", [-0.1, math.nan])
def test_step_refuses_a_bad_wheel_angle_limit_and_changes_nothing(limit):
    car = v.PyVehicle.sedan()
    st = car.steering
    st.max_wheel_angle = limit
    car.steering = st
    before = ref.state(car)
    with pytest.raises(ValueError, match="max_wheel_angle"):
        car.step(0.01, 1.0, 0.0, 0.5)
    assert ref.state(car) == before


def test_step_refuses_a_curve_without_torque_values_and_changes_nothing():
    car = v.PyVehicle.sedan()
    d = car.drivetrain
    c = d.engine_curve
    c.torque = [100.0]
    d.engine_curve = c
    car.drivetrain = d
    before = ref.state(car)
    with pytest.raises(ValueError, match="engine curve has no torque value"):
        car.step(0.01, 1.0, 0.0, 0.0)
    assert ref.state(car) == before


def test_step_converts_every_argument_first():
    car = v.PyVehicle.sedan()
    before = ref.state(car)
    with pytest.raises(TypeError, match="argument 'steer'"):
        car.step(0.01, 1.0, 0.0, "left")
    assert ref.state(car) == before


SCENARIOS = [
    # (preset, tyres, setup, inputs per step)
    ("sedan", ROAD, {}, [(0.01, 1.0, 0.0, 0.0)] * 30),
    ("sedan", ROAD, {"velocity": [12.0, 0.3, -1.0], "orientation": [0.05, 0.0, 0.4]},
     [(0.005, 0.6, 0.0, 0.3), (0.005, 0.0, 0.8, -0.7), (0.02, 1.5, 0.1, 2.0)] * 12),
    ("racing_car", SLICK, {"velocity": [30.0, 0.0, 2.0], "angular_velocity": [0.0, 0.4, 0.0]},
     [(0.01, 1.0, 0.0, 0.2), (0.01, 0.2, 1.0, -0.4), (0.0, 1.0, 1.0, 1.0), (-0.01, 0.5, 0.0, 0.1)] * 10),
]


@pytest.mark.parametrize("preset, tyres, setup, inputs", SCENARIOS)
def test_step_matches_its_formulas_bit_for_bit(preset, tyres, setup, inputs):
    car = getattr(v.PyVehicle, preset)()
    mirror = getattr(v.PyVehicle, preset)()
    for k, val in setup.items():
        setattr(car, k, val)
        setattr(mirror, k, val)
    for i in (2, 3):  # some stored rear slip so that every tyre term takes part
        w = car.wheel(i)
        w.slip_ratio, w.slip_angle = 0.03 * i, -0.01 * i
        car.set_wheel(i, w)
        mirror.set_wheel(i, w)
    for args in inputs:
        car.step(*args)
        ref.step(mirror, [tyres] * 4, *args)
        assert ref.state(car) == ref.state(mirror)
