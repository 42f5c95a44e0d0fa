import math
import sys

import pytest

import kinetra
from kinetra import analytics
PyAggregateMetrics, PyPhysicsAnalytics, PySnapshot = (
    analytics.PyAggregateMetrics, analytics.PyPhysicsAnalytics, analytics.PySnapshot)

CLASSES = [
    "PySnapshot", "PyPhysicsAnalytics", "PyAggregateMetrics", "PyEnergyTracker", "PyMomentumTracker",
    "PyCollisionStats", "PySleepStats", "PyConstraintStats", "PyStepTimings", "PyPerformanceTracker",
    "PySimulationReport", "PyBenchmark", "PyDataExporter",
]
SNAP_FIELDS = ["time", "kinetic_energy", "potential_energy", "total_energy", "linear_momentum",
               "angular_momentum", "contact_count", "awake_count", "sleeping_count", "step_ms"]
METRIC_FIELDS = ["mean_ke", "mean_pe", "max_ke", "min_ke", "mean_step_ms", "max_step_ms",
                 "sample_count"]


def snap(time=0.0, ke=0.0, pe=0.0, ms=0.0):
    s = PySnapshot()
    s.time, s.kinetic_energy, s.potential_energy, s.step_ms = time, ke, pe, ms
    return s


def times(a):
    return [s.time for s in a.snapshots]


def test_submodule():
    assert analytics.__all__ == CLASSES
    assert analytics.__name__ == "analytics" and "analytics" not in sys.modules
    assert kinetra.analytics is analytics and "analytics" in kinetra.__all__
    for name in CLASSES:
        cls = getattr(analytics, name)
        assert cls.__module__ == "builtins" and cls.__doc__


def test_new_records_are_zero():
    s = PySnapshot()
    assert [getattr(s, f) for f in SNAP_FIELDS] == [0.0] * 6 + [0, 0, 0, 0.0]
    assert isinstance(s.contact_count, int) and isinstance(s.step_ms, float)
    m = PyAggregateMetrics()
    assert [getattr(m, f) for f in METRIC_FIELDS] == [0.0] * 6 + [0]
    a = PyPhysicsAnalytics(0)
    assert a.latest() is None and a.is_empty() is True and a.step == 0 and a.snapshots == []


def test_compute_total_sets_only_total():
    s = snap(ke=3.0, pe=-1.0)
    s.total_energy = 99.0
    s.compute_total()
    assert s.total_energy == 2.0 and s.kinetic_energy == 3.0 and s.potential_energy == -1.0


@pytest.mark.parametrize("limit,kept", [(0, list(range(1, 11))), (3, [8, 9, 10]), (1, [10]), (20, list(range(1, 11)))])
def test_history_limit(limit, kept):
    a = PyPhysicsAnalytics(max_snapshots=limit)
    for t in range(1, 11):
        a.snapshot(snap(time=t))
    assert times(a) == kept and a.step == 10 and a.latest().time == 10


def test_step_counts_snapshots_and_advances():
    a = PyPhysicsAnalytics(3)
    a.snapshot(snap())
    a.advance_step()
    assert a.step == 2
    a.step = 40
    a.snapshot(snap=snap())
    assert a.step == 41


def test_over_long_history_keeps_its_length():
    a = PyPhysicsAnalytics(3)
    a.snapshots = [snap(time=t) for t in range(5)]
    a.snapshot(snap(time=9))
    assert times(a) == [1, 2, 3, 4, 9]
    # lowering the limit does not shorten either
    b = PyPhysicsAnalytics(0)
    for t in range(6):
        b.snapshot(snap(time=t))
    b.max_snapshots = 2
    assert len(b.snapshots) == 6
    b.snapshot(snap(time=6))
    assert times(b) == [1, 2, 3, 4, 5, 6]


def test_copies_in_and_out():
    a = PyPhysicsAnalytics(0)
    s = snap(time=1.0, ke=2.0)
    a.snapshot(s)
    s.kinetic_energy = 50.0
    a.latest().kinetic_energy = 60.0
    a.snapshots[0].kinetic_energy = 70.0
    assert a.latest().kinetic_energy == 2.0
    lst = [snap(time=5.0)]
    a.snapshots = lst
    lst[0].time = 6.0
    lst.append(snap())
    assert times(a) == [5.0]
    assert a.latest() is not a.latest()


def test_metrics():
    a = PyPhysicsAnalytics(0)
    m = a.compute_metrics()
    assert [getattr(m, f) for f in METRIC_FIELDS] == [0.0] * 6 + [0]
    a.snapshot(snap(ke=2.5))
    m = a.compute_metrics()
    assert (m.mean_ke, m.max_ke, m.min_ke, m.sample_count) == (2.5, 2.5, 2.5, 1)
    for ke, pe, ms in [(1.0, -2.0, 3.0), (4.5, 1.0, 0.5)]:
        a.snapshot(snap(ke=ke, pe=pe, ms=ms))
    m = a.compute_metrics()
    assert m.mean_ke == (2.5 + 1.0 + 4.5) / 3 and m.mean_pe == (0.0 - 2.0 + 1.0) / 3
    assert (m.max_ke, m.min_ke, m.mean_step_ms, m.max_step_ms) == (4.5, 1.0, 3.5 / 3, 3.0)
    assert m.sample_count == 3 and a.compute_metrics() is not m


def test_metrics_skip_nan_in_extremes():
    nan = float("nan")
    a = PyPhysicsAnalytics(0)
    a.snapshots = [snap(ke=nan, ms=nan), snap(ke=3.0, ms=1.0), snap(ke=nan), snap(ke=-1.0)]
    m = a.compute_metrics()
    assert (m.max_ke, m.min_ke, m.max_step_ms) == (3.0, -1.0, 1.0)
    assert math.isnan(m.mean_ke) and math.isnan(m.mean_step_ms)
    a.snapshots = [snap(ke=nan, ms=nan)]
    m = a.compute_metrics()
    assert (m.max_ke, m.min_ke, m.max_step_ms) == (-math.inf, math.inf, -math.inf)


def test_errors_leave_objects_unchanged():
    a = PyPhysicsAnalytics(2)
    a.snapshot(snap(time=1.0))
    with pytest.raises(TypeError, match="argument 'snap'"):
        a.snapshot(PyAggregateMetrics())
    with pytest.raises(TypeError):
        a.snapshots = [snap(), 3]
    with pytest.raises(TypeError):
        a.snapshots = snap()
    with pytest.raises(OverflowError):
        a.max_snapshots = -1
    with pytest.raises(OverflowError):
        a.step = 2**64
    with pytest.raises(TypeError):
        a.step = 1.5
    assert times(a) == [1.0] and a.step == 1 and a.max_snapshots == 2
    s = PySnapshot()
    with pytest.raises(OverflowError):
        s.contact_count = -1
    with pytest.raises(TypeError):
        s.time = "1"
    s.awake_count = 2**64 - 1
    assert s.awake_count == 2**64 - 1 and s.contact_count == 0
    with pytest.raises(OverflowError):
        PyPhysicsAnalytics(-3)
    with pytest.raises(AttributeError):
        del s.time


@pytest.mark.parametrize("cls,sig", [
    ("PySnapshot", "()"), ("PyPhysicsAnalytics", "(max_snapshots)"), ("PyAggregateMetrics", "()"),
    ("PyEnergyTracker", "(capacity, anomaly_threshold)"), ("PyMomentumTracker", "(tolerance)"),
    ("PyCollisionStats", "(n_bins, max_impulse)"), ("PySleepStats", "(capacity)"),
    ("PyConstraintStats", "()"), ("PyStepTimings", "()"), ("PyPerformanceTracker", "(capacity)"),
    ("PySimulationReport", "()"), ("PyBenchmark", "(body_count, constraint_count)"),
    ("PyDataExporter", "()"),
])
def test_constructor_signatures(cls, sig):
    assert getattr(analytics, cls).__text_signature__ == sig


@pytest.mark.parametrize("cls,method,sig", [
    ("PyPhysicsAnalytics", "snapshot", "($self, snap)"),
    ("PyEnergyTracker", "record", "($self, time, ke, pe)"),
    ("PyMomentumTracker", "record", "($self, time, linear_mag, angular_mag)"),
    ("PyCollisionStats", "record_collision", "($self, body_a, body_b, impulse, depth)"),
    ("PySleepStats", "record", "($self, time, sleeping, total, wakes, sleeps)"),
    ("PyConstraintStats", "record", "($self, residual, iterations, warm_start_fraction)"),
    ("PyConstraintStats", "is_converging", "($self, threshold)"),
    ("PyPerformanceTracker", "record", "($self, timings)"),
    ("PyBenchmark", "run", "($self, n_steps, step_cost_ms)"),
    ("PySimulationReport", "flag_anomaly", "($self, msg)"),
    ("PyDataExporter", "record", "($self, time, body_id, position, velocity, ke)"),
])
def test_method_signatures(cls, method, sig):
    assert getattr(getattr(analytics, cls), method).__text_signature__ == sig


def test_step_counter_never_wraps():
    a = PyPhysicsAnalytics(0)
    a.step = 2**64 - 2
    a.advance_step()
    for call in (a.advance_step, lambda: a.snapshot(snap())):
        with pytest.raises(OverflowError, match="step would exceed the unsigned 64-bit range"):
            call()
    assert a.step == 2**64 - 1 and a.is_empty()
