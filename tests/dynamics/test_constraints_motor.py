import ast
import math

import pytest
import support

from kinetra import constraints as c

THERMAL_FIELDS = ["temperature", "ambient", "resistance", "capacitance", "motor_resistance",
                  "derate_threshold", "max_temperature"]
THERMAL_DEFAULTS = [25.0, 25.0, 0.5, 100.0, 0.1, 80.0, 120.0]


# ---- PID gains


def test_pid_sequence():
    p = c.PidGains(2.0, 0.5, 0.25)
    assert p.compute(1.0, 0.5) == 2.75
    assert (p.integral, p.prev_error) == (0.5, 1.0)
    assert p.compute(1.0, 0.5) == 2.5
    assert p.compute(1.0, 0.0) == 2.5 and p.integral == 1.0
    assert p.compute(-1.0, 0.5) == -2.75
    assert p.integral == 0.5 and p.prev_error == -1.0


def test_pid_derivative_threshold_and_reset():
    p = c.PidGains(kp=0.0, ki=0.0, kd=1.0)
    assert p.compute(1.0, 1e-15) == 0.0
    assert p.compute(2.0, 2e-15) == pytest.approx(1.0 / 2e-15)
    p.kp = 3.0
    p.reset()
    assert (p.integral, p.prev_error, p.kp, p.ki, p.kd) == (0.0, 0.0, 3.0, 0.0, 1.0)


def test_pid_integral_assignment():
    p = c.PidGains(0.0, 0.5, 0.0)
    p.integral = 10.0
    assert p.compute(0.0, 1.0) == 5.0 and p.integral == 10.0


def test_pid_argument_errors():
    with pytest.raises(TypeError):
        c.PidGains()
    with pytest.raises(TypeError, match="argument 'ki'"):
        c.PidGains(1.0, "x", 0.0)
    p = c.PidGains(1.0, 1.0, 1.0)
    with pytest.raises(TypeError, match="argument 'kd'"):
        p.kd = "x"
    assert p.kd == 1.0
    assert c.PidGains.__text_signature__ == "(kp, ki, kd)"


# ---- thermal model


def test_thermal_defaults_and_heating():
    t = c.MotorThermal()
    assert [getattr(t, f) for f in THERMAL_FIELDS] == THERMAL_DEFAULTS
    assert t.torque_scale() == 1.0
    t.update(10.0, 1.0)
    assert t.temperature == pytest.approx(25.1)
    u = c.MotorThermal()
    u.update(-10.0, 1.0)
    assert u.temperature == t.temperature


@pytest.mark.parametrize("dt, expected", [(1.0, 98.5), (10.0, 85.0), (100.0, -50.0)])
def test_thermal_cooling(dt, expected):
    t = c.MotorThermal()
    t.temperature = 100.0
    t.update(0.0, dt)
    assert t.temperature == pytest.approx(expected)


@pytest.mark.parametrize(
    "temperature, scale",
    [(80.0, 1.0), (90.0, 0.75), (100.0, 0.5), (120.0, 0.0), (500.0, 0.0), (-40.0, 1.0),
     (math.nan, 0.0)],
)
def test_torque_scale(temperature, scale):
    t = c.MotorThermal()
    t.temperature = temperature
    assert t.torque_scale() == scale


def test_torque_scale_without_span():
    t = c.MotorThermal()
    t.max_temperature = 80.0
    t.temperature = 80.0
    assert t.torque_scale() == 1.0
    t.temperature = 80.001
    assert t.torque_scale() == 0.0
    t.max_temperature = math.nan
    assert t.torque_scale() == 0.0


# ---- motor


def test_velocity_mode_step():
    m = c.PyMotorConstraint.velocity_mode(2.0, 10.0, 3.0)
    assert m.step(0.5, 0.01) == 4.5
    assert m.applied_torque == 4.5
    pid = m.pid
    assert (pid.kp, pid.ki, pid.kd) == (3.0, 0.0, 0.0)
    assert pid.integral == pytest.approx(0.015) and pid.prev_error == 1.5
    assert m.thermal.temperature == pytest.approx(25.0002025)


def test_velocity_mode_saturates_and_derates():
    m = c.PyMotorConstraint.velocity_mode(100.0, 10.0, 3.0)
    assert m.step(0.0, 0.01) == 10.0
    assert m.thermal.temperature == pytest.approx(25.001)
    hot = c.MotorThermal()
    hot.temperature = 100.0
    m = c.PyMotorConstraint.velocity_mode(100.0, 10.0, 3.0)
    m.thermal = hot
    assert m.step(0.0, 0.01) == 5.0
    assert m.thermal.temperature == pytest.approx(99.98525)
    assert hot.temperature == 100.0


def test_position_mode_step_and_copies():
    gains = c.PidGains(2.0, 0.5, 0.25)
    m = c.PyMotorConstraint.position_mode(1.0, 5.0, gains)
    gains.kp = 100.0
    assert m.step(0.0, 0.5) == 2.75
    assert m.thermal.temperature == pytest.approx(25.015125)
    assert m.step(0.0, 0.5) == 2.5
    assert (gains.integral, gains.prev_error) == (0.0, 0.0)
    copy = m.pid
    copy.kp = 50.0
    m.thermal.temperature = 500.0
    assert m.pid.kp == 2.0 and m.thermal.temperature < 100.0


def test_position_mode_brings_controller_state():
    gains = c.PidGains(0.0, 1.0, 0.0)
    gains.integral = 4.0
    m = c.PyMotorConstraint.position_mode(0.0, 100.0, gains)
    assert m.pid.integral == 4.0
    assert m.step(0.0, 1.0) == 4.0


def test_mode_ignores_other_target():
    v = c.PyMotorConstraint.velocity_mode(1.0, 10.0, 1.0)
    v.target_position = 50.0
    assert v.step(0.0, 0.1) == 1.0
    p = c.PyMotorConstraint.position_mode(1.0, 10.0, c.PidGains(1.0, 0.0, 0.0))
    p.target_velocity = 50.0
    assert p.step(0.0, 0.1) == 1.0
    p.target_position = 3.0
    assert p.step(0.0, 0.1) == 3.0
    # The mode has no attribute of its own: the name is the static method's.
    assert callable(p.position_mode)


def test_zero_max_torque_only_cools():
    m = c.PyMotorConstraint.velocity_mode(5.0, 0.0, 1.0)
    m.thermal = _hot(50.0)
    assert m.step(0.0, 1.0) == 0.0
    assert m.thermal.temperature == pytest.approx(50.0 - 0.5)


def _hot(temperature):
    t = c.MotorThermal()
    t.temperature = temperature
    return t


@pytest.mark.parametrize("max_torque", [-1.0, math.nan, -math.inf])
def test_invalid_max_torque_refused_before_any_change(max_torque):
    m = c.PyMotorConstraint.velocity_mode(2.0, max_torque, 3.0)  # the factory accepts it
    assert m.max_torque == max_torque or math.isnan(m.max_torque)
    with pytest.raises(ValueError, match="max_torque"):
        m.step(0.5, 0.01)
    assert m.applied_torque == 0.0
    assert (m.pid.integral, m.pid.prev_error) == (0.0, 0.0)
    assert m.thermal.temperature == 25.0


def test_motor_attribute_errors():
    m = c.PyMotorConstraint.velocity_mode(2.0, 10.0, 3.0)
    for name, value in [("target_velocity", "x"), ("pid", 1.0), ("thermal", c.PidGains(1, 1, 1))]:
        with pytest.raises(TypeError, match="argument 'v'"):
            setattr(m, name, value)
    for name in ["max_torque", "applied_torque"]:
        with pytest.raises(AttributeError):
            setattr(m, name, 1.0)
    with pytest.raises(TypeError, match="argument 'pid'"):
        c.PyMotorConstraint.position_mode(1.0, 1.0, c.MotorThermal())
    assert m.target_velocity == 2.0


# ---- control system


def lag(tau=1.0):
    return c.PyControlSystem.first_order_lag(tau)


def test_first_order_lag_fields():
    s = lag(2.0)
    assert (s.order, s.num_inputs, s.num_outputs) == (1, 1, 1)
    assert (s.a_matrix, s.b_matrix, s.c_matrix, s.d_matrix, s.state) == (
        [-0.5], [0.5], [1.0], [0.0], [0.0])
    z = lag(0.0)
    assert z.a_matrix == [-math.inf] and z.b_matrix == [math.inf]


def test_step_euler():
    s = lag()
    assert s.step_euler([1.0], 0.1) == [0.1] and s.state == [0.1]
    assert s.step_euler([1.0], 0.1) == pytest.approx([0.19])
    s.state = [1.0]
    assert s.step_euler([], 0.1) == [0.9]
    s.state = [1.0]
    assert s.step_euler((1.0, 5.0), 0.1) == [1.0]


def test_step_response_resets_state():
    s = lag()
    s.state = [42.0]
    assert s.step_response(0.1, 3) == pytest.approx([0.1, 0.19, 0.271])
    assert s.state == pytest.approx([0.271])
    assert s.step_response(0.1, 0) == [] and s.state == [0.0]


def test_two_state_system():
    s = lag()
    s.order, s.num_inputs, s.num_outputs = 2, 1, 2
    s.a_matrix = [0.0, 1.0, -2.0, -3.0]
    s.b_matrix = [0.0, 1.0]
    s.c_matrix = [1.0, 0.0, 0.0, 1.0]
    s.d_matrix = [0.0, 0.5]
    s.state = [1.0, 0.0]
    # dx = [0, -2 + 1], x = [1, -0.1], y = [1, -0.1 + 0.5]
    assert s.step_euler([1.0], 0.1) == pytest.approx([1.0, 0.4])
    s.state = [1.0]  # a shorter state: only its entry is read and updated
    assert s.step_euler([1.0], 0.1) == pytest.approx([1.0, 0.5])


def test_frequency_gain():
    assert lag().frequency_gain(0.0) == 1.0
    assert lag().frequency_gain(1 / (2 * math.pi)) == pytest.approx(1 / math.sqrt(2))
    assert lag(0.5).frequency_gain(1.0) == pytest.approx(1 / math.sqrt(math.pi**2 + 1))
    s = lag()
    s.order = 2
    assert s.frequency_gain(3.0) == 1.0
    s = lag()
    s.a_matrix = [0.5]
    assert s.frequency_gain(3.0) == 1.0


def test_assignments_do_not_resize():
    s = lag()
    s.order = 3
    assert (s.a_matrix, s.state) == ([-1.0], [0.0])
    assert s.a_matrix is not s.a_matrix
    with pytest.raises(OverflowError):
        s.num_outputs = -1
    with pytest.raises(TypeError):
        s.state = "abc"


@pytest.mark.parametrize(
    "change, message",
    [
        ({"order": 2, "state": [0.0, 0.0]}, "a_matrix has 1 entries, but the step reads 4"),
        ({"num_inputs": 2, "order": 2, "a_matrix": [0.0] * 4, "state": [0.0, 0.0],
          "c_matrix": [0.0] * 2}, "b_matrix has 1 entries, but the step reads 4"),
        ({"num_outputs": 2}, "c_matrix has 1 entries, but the step reads 2"),
        ({"num_outputs": 2, "c_matrix": [1.0, 1.0]}, "d_matrix has 1 entries, but the step reads 2"),
        ({"order": 2**63, "state": [0.0, 0.0]}, "a_matrix has 1 entries, too few"),
    ],
)
def test_step_euler_checks_reads_first(change, message):
    s = lag()
    for name, value in change.items():
        setattr(s, name, value)
    before = s.state
    with pytest.raises(ValueError, match=message):
        s.step_euler([1.0, 1.0], 0.1)
    assert s.state == before


def test_step_response_checks_before_reset():
    s = lag()
    s.state = [5.0]
    s.num_outputs = 0
    with pytest.raises(ValueError, match="num_outputs"):
        s.step_response(0.1, 2)
    s.num_outputs = 1
    s.order = 2  # the reset state has two entries, A has one
    with pytest.raises(ValueError, match="a_matrix"):
        s.step_response(0.1, 2)
    s.order = 2**40  # never allocated
    with pytest.raises(ValueError, match="a_matrix"):
        s.step_response(0.1, 2)
    assert s.state == [5.0]


def available_bytes():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    pytest.skip("no MemAvailable figure")


# The child caps its address space (except under the sanitizers, which reserve terabytes), so a
# step response that does allocate fails there instead of filling the machine.
UNHOLDABLE_STEP_RESPONSE = """
import os, resource
if "asan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
from kinetra import constraints
s = constraints.PyControlSystem.first_order_lag(1.0)
s.state = [5.0]
try:
    s.step_response(0.1, {n})
    print(repr(("returned",)))
except MemoryError:
    print(repr(("refused", s.state, s.step_response(0.1, 3))))
"""


@pytest.mark.parametrize(
    "n_steps",
    [
        lambda: 2**31,  # the values alone fit in memory here, the list of them does not
        lambda: available_bytes() // 16,  # the same on any machine
        lambda: 2**40,
        lambda: 2**64 - 1,
    ],
    ids=["2**31", "available/16", "2**40", "2**64-1"],
)
def test_step_response_that_cannot_be_held_is_refused_before_the_reset(n_steps):
    p = support.run_python(UNHOLDABLE_STEP_RESPONSE.format(n=n_steps()), timeout=60)
    assert p.returncode == 0, p.stderr
    out = ast.literal_eval(p.stdout)
    assert out[0] == "refused" and out[1] == [5.0]  # the state was not reset
    assert out[2] == pytest.approx([0.1, 0.19, 0.271])


def test_step_with_nothing_to_read():
    s = lag()
    s.order, s.num_inputs, s.num_outputs = 2**40, 0, 2
    s.state = []
    assert s.step_euler([1.0], 0.1) == [0.0, 0.0]
    s.num_outputs = 2**62
    with pytest.raises(ValueError, match="num_outputs"):
        s.step_euler([], 0.1)
    s.order = 0  # the step response records only the first output: no room for the others
    assert s.step_response(0.1, 3) == [0.0, 0.0, 0.0] and s.state == []


def test_frequency_gain_empty_matrices():
    s = lag()
    s.a_matrix = []
    with pytest.raises(ValueError, match="a_matrix"):
        s.frequency_gain(1.0)
    s.a_matrix = [-1.0]
    s.b_matrix = []
    with pytest.raises(ValueError, match="b_matrix"):
        s.frequency_gain(1.0)
    s.a_matrix = [1.0]
    assert s.frequency_gain(1.0) == 1.0
