import math

import pytest

from kinetra import analytics

PyStepTimings, PyPerformanceTracker, PyBenchmark = (
    analytics.PyStepTimings, analytics.PyPerformanceTracker, analytics.PyBenchmark)
HEADER = "broad_ms,narrow_ms,solver_ms,integration_ms,total_ms\n"


def timings(b=0.0, n=0.0, s=0.0, i=0.0, total=0.0):
    t = PyStepTimings()
    t.broad_ms, t.narrow_ms, t.solver_ms, t.integration_ms, t.total_ms = b, n, s, i, total
    return t


def test_step_timings():
    t = PyStepTimings()
    assert [t.broad_ms, t.narrow_ms, t.solver_ms, t.integration_ms, t.total_ms] == [0.0] * 5
    t = timings(0.1, 0.2, 0.3, 0.4, 7.0)
    t.compute_total()
    assert t.total_ms == ((0.1 + 0.2) + 0.3) + 0.4


def test_record_recomputes_the_total_of_a_copy():
    p = PyPerformanceTracker(3)
    assert p.export_csv() == HEADER and p.mean_total_ms() == 0.0 and p.peak_total_ms() == 0.0
    t = timings(1.0, 2.0, 3.5, 0.25, 99.0)
    p.record(t)
    assert t.total_ms == 99.0 and p.history[0].total_ms == 6.75
    assert p.export_csv() == HEADER + "1.0000,2.0000,3.5000,0.2500,6.7500\n"


@pytest.mark.parametrize("capacity,kept", [(3, [2.0, 3.0, 4.0]), (0, [0.0, 1.0, 2.0, 3.0, 4.0])])
def test_capacity(capacity, kept):
    p = PyPerformanceTracker(capacity=capacity)
    for k in range(5):
        p.record(timings=timings(b=float(k)))
    assert [h.total_ms for h in p.history] == kept and p.capacity == capacity


def test_mean_peak_and_csv_forms():
    p = PyPerformanceTracker(0)
    p.record(timings(b=2.0))
    p.record(timings(s=4.0))
    assert (p.mean_total_ms(), p.peak_total_ms()) == (3.0, 4.0)
    n = PyPerformanceTracker(0)
    n.record(timings(b=-1.0))
    assert n.peak_total_ms() == 0.0 and n.mean_total_ms() == -1.0
    n.history = [timings(total=float("nan")), timings(total=-0.00004), timings(total=0.03125)]
    assert n.peak_total_ms() == 0.03125
    assert n.export_csv() == HEADER + (
        "0.0000,0.0000,0.0000,0.0000,NaN\n0.0000,0.0000,0.0000,0.0000,-0.0000\n"
        "0.0000,0.0000,0.0000,0.0000,0.0312\n"  # exact tie: to even
    )


def test_history_attribute():
    p = PyPerformanceTracker(2)
    given = [timings(total=float(k)) for k in range(4)]
    p.history = given                      # any length, totals kept, no limit applied
    given[0].total_ms = 50.0
    p.history[1].total_ms = 60.0
    assert [h.total_ms for h in p.history] == [0.0, 1.0, 2.0, 3.0]
    p.record(timings(b=9.0))
    assert [h.total_ms for h in p.history] == [1.0, 2.0, 3.0, 9.0]
    with pytest.raises(TypeError):
        p.history = [timings(), "x"]
    with pytest.raises(TypeError, match="argument 'timings'"):
        p.record(p)
    assert len(p.history) == 4
    with pytest.raises(AttributeError):
        p.capacity = 1


def test_benchmark():
    b = PyBenchmark(100, 50)
    assert (b.steps_run, b.total_ms, b.throughput, b.body_count, b.constraint_count) == (0, 0.0, 0.0, 100, 50)
    b.run(10, 2.0)
    assert (b.steps_run, b.total_ms, b.throughput) == (10, 23.0, 434.7826086956522)
    assert b.steps_per_second() == 434.7826086956522
    b.run(n_steps=0, step_cost_ms=2.0)
    assert (b.steps_run, b.total_ms, b.throughput) == (0, 0.0, 434.7826086956522)
    b.run(5, -1.0)
    assert b.total_ms == -5.75 and b.throughput == 434.7826086956522
    b.run(5, float("nan"))
    assert math.isnan(b.total_ms) and b.throughput == 434.7826086956522
    fresh = PyBenchmark(body_count=0, constraint_count=0)
    fresh.run(0, 2.0)
    assert fresh.throughput == 0.0
    fresh.body_count = 1000
    fresh.run(4, 0.5)
    assert fresh.total_ms == 4.0 and fresh.throughput == 1000.0
    with pytest.raises(OverflowError):
        fresh.run(-1, 1.0)
    with pytest.raises(OverflowError):
        PyBenchmark(-1, 0)


def test_benchmark_sizes_never_wrap():
    b = PyBenchmark(2**64 - 1, 0)
    b.run(1, 1.0)
    assert b.total_ms == (float(2**64 - 1) / 1000 + 1) * 1.0
    b.constraint_count = 1
    with pytest.raises(OverflowError, match="body_count \\+ constraint_count"):
        b.run(7, 1.0)
    assert b.steps_run == 1 and b.throughput == 1 / (b.total_ms / 1000)
