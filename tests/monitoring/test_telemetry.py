import json
import math

import numpy as np
import pytest

from kinetra import PhysicsStats, SimulationTime, TelemetrySession

HEADER = (
    "step,dt,body_count,sleeping_count,contact_count,island_count,solve_iterations,"
    "broad_phase_pairs,kinetic_energy,elapsed_ms\n"
)
FIELDS = [
    "step", "dt", "body_count", "sleeping_count", "contact_count", "island_count",
    "solve_iterations", "broad_phase_pairs", "kinetic_energy", "elapsed_ms",
]
UNKNOWN = "Unknown telemetry field: {}. Valid fields: " + ", ".join(FIELDS)


def stats(ke=4.5, step=3, dt=0.016, ms=0.25, counts=(10, 2, 5, 3, 8, 12)):
    return PhysicsStats(SimulationTime(step, dt), *counts, ke, ms)


def session(kes, capacity=10, **kw):
    s = TelemetrySession(capacity)
    for i, ke in enumerate(kes):
        s.push(stats(ke=ke, step=i, **kw))
    return s


def test_new_session_is_empty():
    s = TelemetrySession(4)
    assert s.len() == 0 and s.is_empty() is True
    for m in ("latest_json", "average_json", "peak_kinetic_energy", "peak_elapsed_ms",
              "avg_elapsed_ms"):
        assert getattr(s, m)() is None
    assert s.energy_trend() == 0.0
    assert s.to_csv() == HEADER
    a = s.time_series_to_numpy("dt")
    assert a.shape == (0,) and a.dtype == np.float64


def test_json_and_csv_forms():
    s = TelemetrySession(4)
    s.push(stats())
    assert s.latest_json() == (
        '{"step":3,"dt":0.016,"body_count":10,"sleeping_count":2,"contact_count":5,'
        '"island_count":3,"solve_iterations":8,"broad_phase_pairs":12,"kinetic_energy":4.5,'
        '"elapsed_ms":0.25}'
    )
    assert s.to_csv() == HEADER + "3,0.016,10,2,5,3,8,12,4.5,0.25\n"
    assert s.average_json() == '{"dt":0.016,"kinetic_energy":4.5,"elapsed_ms":0.25,"sample_count":1}'
    assert s.energy_trend() == 0.0
    # An integral float is "1" in the CSV and 1.0 in the JSON.
    s.push(stats(dt=1.0, ke=2.0, ms=1e-7))
    assert s.to_csv().splitlines()[-1] == "3,1,10,2,5,3,8,12,2,0.0000001"
    assert '"dt":1.0,' in s.latest_json() and '"elapsed_ms":1e-7}' in s.latest_json()


def test_window_evicts_oldest():
    s = session([1, 2, 4], capacity=2)
    assert s.len() == 2
    assert s.to_csv() == HEADER + "1,0.016,10,2,5,3,8,12,2,0.25\n2,0.016,10,2,5,3,8,12,4,0.25\n"
    assert s.energy_trend() == 2.0
    assert json.loads(s.latest_json())["step"] == 2
    assert list(s.time_series_to_numpy("step")) == [1.0, 2.0]
    # clear keeps the window size
    s.clear()
    assert s.is_empty() and s.to_csv() == HEADER
    for i in range(5):
        s.push(stats(step=10 + i))
    assert s.len() == 2 and list(s.time_series_to_numpy("step")) == [13.0, 14.0]


@pytest.mark.parametrize("kes,trend", [([1, 2, 4], 1.5), ([5, 5, 5, 5], 0.0), ([4, 2], -2.0), ([7], 0.0)])
def test_energy_trend(kes, trend):
    assert session(kes).energy_trend() == trend


def test_averages_and_peaks():
    s = TelemetrySession(8)
    for ke, ms in [(1.0, 0.5), (3.0, 2.5), (2.0, 0.25)]:
        s.push(stats(ke=ke, ms=ms, dt=0.1))
    assert s.peak_kinetic_energy() == 3.0 and s.peak_elapsed_ms() == 2.5
    assert s.avg_elapsed_ms() == (0.5 + 2.5 + 0.25) / 3
    a = json.loads(s.average_json())
    assert a == {"dt": (0.1 + 0.1 + 0.1) / 3, "kinetic_energy": 2.0, "elapsed_ms": s.avg_elapsed_ms(),
                 "sample_count": 3}


@pytest.mark.parametrize("kes,peak", [
    ([1.0, float("nan"), 3.0], 3.0),
    ([float("nan"), 1.0, float("nan")], 1.0),
    ([2.0, float("nan")], 2.0),
])
def test_nan_never_wins_a_peak(kes, peak):
    s = session(kes)
    assert s.peak_kinetic_energy() == peak
    assert math.isnan(s.energy_trend())
    assert json.loads(s.average_json())["kinetic_energy"] is None


def test_all_nan_peak_and_null_json():
    s = session([float("nan")], ms=float("inf"))
    assert math.isnan(s.peak_kinetic_energy()) and s.peak_elapsed_ms() == math.inf
    assert s.latest_json().endswith('"kinetic_energy":null,"elapsed_ms":null}')
    assert s.to_csv().endswith(",NaN,inf\n")


def test_time_series_fields():
    big = 2**64 - 1
    s = TelemetrySession(3)
    s.push(stats(step=big, counts=(1, 2, 3, 4, 5, 6), ke=0.5, ms=0.75, dt=0.01))
    s.push(stats(step=7, counts=(10, 20, 30, 40, 50, 60), ke=1.5, ms=1.75, dt=0.02))
    expected = {
        "step": [float(big), 7.0], "dt": [0.01, 0.02], "body_count": [1.0, 10.0],
        "sleeping_count": [2.0, 20.0], "contact_count": [3.0, 30.0], "island_count": [4.0, 40.0],
        "solve_iterations": [5.0, 50.0], "broad_phase_pairs": [6.0, 60.0],
        "kinetic_energy": [0.5, 1.5], "elapsed_ms": [0.75, 1.75],
    }
    for field, values in expected.items():
        a = s.time_series_to_numpy(field=field)
        assert a.dtype == np.float64 and a.ndim == 1 and a.flags.owndata
        assert a.tolist() == values


@pytest.mark.parametrize("name", ["Step", "", "kinetic energy", "dt "])
@pytest.mark.parametrize("filled", [False, True])
def test_unknown_field_is_key_error(name, filled):
    s = session([1.0] if filled else [])
    with pytest.raises(KeyError) as e:
        s.time_series_to_numpy(name)
    assert e.value.args == (UNKNOWN.format(name),)
    assert s.len() == (1 if filled else 0)


def test_same_stats_pushed_twice():
    s = TelemetrySession(4)
    st = stats(ke=2.0)
    s.push(st)
    s.push(stats=st)
    lines = s.to_csv().splitlines()
    assert len(lines) == 3 and lines[1] == lines[2]


def test_stored_values_unchecked():
    # A sleeping count above the body count and a negative energy are kept as given.
    s = TelemetrySession(1)
    s.push(stats(counts=(1, 5, 0, 0, 0, 0), ke=-3.0))
    assert s.to_csv().splitlines()[1] == "3,0.016,1,5,0,0,0,0,-3,0.25"


def test_construction_errors():
    with pytest.raises(ValueError, match="^window_size must be positive$"):
        TelemetrySession(0)
    with pytest.raises(OverflowError):
        TelemetrySession(-1)
    with pytest.raises(MemoryError):
        TelemetrySession(2**64 - 1)
    with pytest.raises(TypeError, match="capacity"):
        TelemetrySession(2.0)


@pytest.mark.parametrize("call,exc,name", [
    (lambda: SimulationTime(-1, 0.1), OverflowError, None),
    (lambda: SimulationTime(2**64, 0.1), OverflowError, None),
    (lambda: SimulationTime(1, "x"), TypeError, "dt"),
    (lambda: PhysicsStats((1, 0.1), 1, 2, 3, 4, 5, 6, 1.0, 1.0), TypeError, "time"),
    (lambda: PhysicsStats(SimulationTime(1, 1), 1.0, 2, 3, 4, 5, 6, 1.0, 1.0), TypeError, "body_count"),
    (lambda: PhysicsStats(SimulationTime(1, 1), 1, 2, 3, 4, 5, -6, 1.0, 1.0), OverflowError, None),
    (lambda: PhysicsStats(SimulationTime(1, 1), 1, 2, 3, 4, 5, 6, None, 1.0), TypeError, "kinetic_energy"),
    (lambda: TelemetrySession(2).push(SimulationTime(1, 1)), TypeError, "stats"),
    (lambda: TelemetrySession(2).time_series_to_numpy(b"dt"), TypeError, "field"),
])
def test_argument_errors(call, exc, name):
    with pytest.raises(exc) as e:
        call()
    if name:
        assert f"argument '{name}'" in str(e.value)


def test_int_floats_and_keywords():
    st = PhysicsStats(time=SimulationTime(step=1, dt=1), body_count=0, sleeping_count=0,
                      contact_count=0, island_count=0, solve_iterations=0, broad_phase_pairs=0,
                      kinetic_energy=2, elapsed_ms=3)
    s = TelemetrySession(capacity=1)
    s.push(st)
    assert s.latest_json() == (
        '{"step":1,"dt":1.0,"body_count":0,"sleeping_count":0,"contact_count":0,"island_count":0,'
        '"solve_iterations":0,"broad_phase_pairs":0,"kinetic_energy":2.0,"elapsed_ms":3.0}'
    )


def test_class_shape():
    s = TelemetrySession(1)
    with pytest.raises(TypeError):
        len(s)
    assert TelemetrySession.__text_signature__ == "(capacity)"
    assert TelemetrySession.push.__text_signature__ == "($self, stats)"
    assert TelemetrySession.time_series_to_numpy.__text_signature__ == "($self, field)"
    assert PhysicsStats.__text_signature__ == (
        "(time, body_count, sleeping_count, contact_count, island_count, solve_iterations, "
        "broad_phase_pairs, kinetic_energy, elapsed_ms)"
    )
    assert SimulationTime.__text_signature__ == "(step, dt)"
    for obj in (SimulationTime(1, 0.1), stats()):
        assert not [n for n in dir(obj) if not n.startswith("__")]
