import math

import pytest

from kinetra import analytics

PyEnergyTracker, PyMomentumTracker = analytics.PyEnergyTracker, analytics.PyMomentumTracker


def energy(totals, capacity=0, threshold=0.5):
    t = PyEnergyTracker(capacity, threshold)
    for i, total in enumerate(totals):
        t.record(float(i), total, 0.0)
    return t


@pytest.mark.parametrize("totals,anomalies", [
    ([10, 16], [(1, 6.0)]),
    ([10, 14], []),               # relative jump 0.4
    ([0.0, 1e9], []),             # from zero: never
    ([1e-10, 5.0], []),           # |prev| must exceed 1e-10
    ([-10, -20], [(1, -10.0)]),   # relative 1.0
    ([10, 15], []),               # exactly the threshold is not above it
    ([7], []),
    ([1, float("nan"), 5], []),   # comparisons with NaN are false
])
def test_energy_anomalies(totals, anomalies):
    t = energy(totals)
    assert t.anomalies == anomalies and t.has_anomalies() is bool(anomalies)


def test_energy_nan_threshold_never_flags():
    assert energy([1, 100], threshold=float("nan")).anomalies == []


def test_energy_eviction_and_anomaly_index():
    t = energy([1, 1, 5], capacity=2)
    assert t.anomalies == [(2, 4.0)]
    assert [h[3] for h in t.history] == [1.0, 5.0]
    t.record(3.0, 25.0, 0.0)
    assert t.anomalies == [(2, 4.0), (2, 20.0)]
    assert isinstance(t.anomalies[0][0], int)


def test_energy_history_and_means():
    t = PyEnergyTracker(capacity=0, anomaly_threshold=10.0)
    assert (t.latest_total(), t.mean_ke(), t.mean_total(), t.has_anomalies()) == (0.0, 0.0, 0.0, False)
    t.record(0.5, 3.0, -1.0)
    t.record(time=1.0, ke=1.0, pe=2.5)
    assert t.history == [(0.5, 3.0, -1.0, 2.0), (1.0, 1.0, 2.5, 3.5)]
    assert (t.latest_total(), t.mean_ke(), t.mean_total()) == (3.5, 2.0, 2.75)
    assert (t.capacity, t.anomaly_threshold) == (0, 10.0)
    for i in range(50):
        t.record(i, i, 0)
    assert len(t.history) == 52  # capacity 0 keeps all
    # attributes are copies and read-only
    t.history.clear()
    assert len(t.history) == 52
    for name in ("history", "anomalies", "capacity", "anomaly_threshold"):
        with pytest.raises(AttributeError):
            setattr(t, name, 1)
        with pytest.raises(AttributeError):
            delattr(t, name)


def test_momentum_conservation():
    m = PyMomentumTracker(0.125)
    assert (m.linear_conserved(), m.angular_conserved(), m.max_linear_deviation()) == (True, True, 0.0)
    m.record(0.0, 8.0, 2.0)
    m.record(1.0, 9.0, 50.0)
    assert m.linear_conserved() is True and m.angular_conserved() is False
    m.record(time=2.0, linear_mag=9.25, angular_mag=2.0)
    assert m.linear_conserved() is False and m.max_linear_deviation() == 1.25
    assert (m.initial_linear, m.initial_angular, m.tolerance) == (8.0, 2.0, 0.125)
    assert m.history == [(0.0, 8.0, 2.0), (1.0, 9.0, 50.0), (2.0, 9.25, 2.0)]


@pytest.mark.parametrize("tol,values,conserved", [
    (0.5, [0.0, 0.5], True),          # with l0 = 0 the bound is the tolerance
    (0.5, [0.0, -0.5000001], False),
    (0.0, [3.0, 3.0], True),
    (0.0, [3.0, 3.0000000001], False),
    (-0.1, [3.0], False),             # a negative tolerance fails even the first entry
    (1.0, [1.0, float("nan")], False),
    (1.0, [float("nan")], False),
])
def test_momentum_bounds(tol, values, conserved):
    m = PyMomentumTracker(tol)
    for i, v in enumerate(values):
        m.record(i, v, v)
    assert m.linear_conserved() is conserved and m.angular_conserved() is conserved


def test_momentum_deviation_skips_nan_and_initials_stay():
    m = PyMomentumTracker(0.1)
    for v in (1.0, float("nan"), 3.5, 0.0):
        m.record(0.0, v, 0.0)
    assert m.max_linear_deviation() == 2.5 and m.initial_linear == 1.0


def test_argument_errors():
    with pytest.raises(OverflowError):
        PyEnergyTracker(-1, 0.5)
    with pytest.raises(TypeError, match="anomaly_threshold"):
        PyEnergyTracker(1, "x")
    t = PyEnergyTracker(1, 0.5)
    with pytest.raises(TypeError, match="argument 'pe'"):
        t.record(0.0, 1.0, None)
    assert t.history == []
    with pytest.raises(TypeError, match="argument 'angular_mag'"):
        PyMomentumTracker(0.1).record(0.0, 1.0, [])
