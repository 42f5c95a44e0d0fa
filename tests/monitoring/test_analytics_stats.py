import math

import pytest

from kinetra import analytics

PyCollisionStats, PyConstraintStats, PySleepStats = (
    analytics.PyCollisionStats, analytics.PyConstraintStats, analytics.PySleepStats)
inf, nan = math.inf, float("nan")


def test_pairs_are_unordered():
    s = PyCollisionStats(4, 100.0)
    s.record_collision(1, 2, 0.0, 0.1)
    s.record_collision(2, 1, 0.0, 0.1)
    s.record_collision(body_a=5, body_b=5, impulse=0.0, depth=0.1)
    s.record_collision(4, 3, 0.0, 0.1)
    s.record_collision(3, 4, 0.0, 0.1)
    assert s.pair_counts == [(1, 2, 2), (5, 5, 1), (4, 3, 2)]
    assert s.total_collisions == 5
    assert s.most_collided_pair() == (4, 3, 2)  # ties: the pair first seen latest
    s.record_collision(2, 1, 0.0, 0.1)
    assert s.most_collided_pair() == (1, 2, 3)
    assert PyCollisionStats(1, 1.0).most_collided_pair() is None


def test_pair_ids_cover_u32():
    s = PyCollisionStats(0, 1.0)
    top = 2**32 - 1
    s.record_collision(top, 0, 1.0, 0.0)
    s.record_collision(0, top, 1.0, 0.0)
    assert s.pair_counts == [(top, 0, 2)]
    with pytest.raises(OverflowError):
        s.record_collision(2**32, 0, 1.0, 0.0)
    with pytest.raises(OverflowError):
        s.record_collision(-1, 0, 1.0, 0.0)
    assert s.total_collisions == 2


@pytest.mark.parametrize("impulse,bin_", [
    (0.0, 0), (24.9, 0), (25.0, 1), (50.0, 2), (99.9, 3), (100.0, 3), (1000.0, 3), (1e300, 3),
    (inf, 3), (-5.0, 0), (-inf, 0), (nan, 0),
])
def test_histogram_bins(impulse, bin_):
    s = PyCollisionStats(4, 100.0)
    s.record_collision(1, 2, impulse, 0.0)
    expected = [0, 0, 0, 0]
    expected[bin_] = 1
    assert s.impulse_histogram == expected


@pytest.mark.parametrize("n_bins,max_impulse", [(0, 100.0), (4, 0.0), (4, -1.0), (4, nan)])
def test_histogram_off(n_bins, max_impulse):
    s = PyCollisionStats(n_bins, max_impulse)
    s.record_collision(1, 2, 5.0, 0.5)
    assert s.impulse_histogram == [0] * n_bins
    assert s.pair_counts == [(1, 2, 1)] and s.depth_mean == 0.5


def test_huge_histogram_is_refused():
    with pytest.raises(MemoryError):
        PyCollisionStats(2**62, 1.0)
    with pytest.raises(OverflowError):
        PyCollisionStats(-1, 1.0)


def test_depths_and_reset():
    s = PyCollisionStats(3, 10.0)
    assert (s.depth_min, s.depth_max, s.depth_mean) == (inf, -inf, 0.0)
    s.record_collision(1, 2, 5.0, 0.25)
    s.record_collision(1, 2, 9.0, nan)       # never enters the extremes
    assert (s.depth_min, s.depth_max) == (0.25, 0.25) and math.isnan(s.depth_mean)
    s.reset()
    s.record_collision(1, 2, 5.0, 0.25)
    s.record_collision(3, 4, 50.0, 0.75)
    assert (s.depth_min, s.depth_max, s.depth_mean) == (0.25, 0.75, 0.5)
    assert s.impulse_histogram == [0, 1, 1]
    s.reset()
    assert (s.total_collisions, s.pair_counts, s.impulse_histogram) == (0, [], [0, 0, 0])
    assert (s.depth_min, s.depth_max, s.depth_mean, s.max_impulse) == (inf, -inf, 0.0, 10.0)
    s.record_collision(2, 1, 0.0, 0.0)
    assert s.pair_counts == [(2, 1, 1)]


def test_collision_attributes_read_only():
    s = PyCollisionStats(2, 1.0)
    for name in ("total_collisions", "pair_counts", "impulse_histogram", "max_impulse", "depth_min",
                 "depth_max", "depth_mean"):
        with pytest.raises(AttributeError):
            setattr(s, name, 0)
    for name in ("depth_sum", "depth_count"):
        assert not hasattr(s, name)
    s.impulse_histogram.append(5)
    assert s.impulse_histogram == [0, 0]


def test_constraint_stats():
    c = PyConstraintStats()
    assert (c.mean_residual, c.max_residual, c.mean_iterations, c.warm_start_rate) == (0.0,) * 4
    assert c.is_converging(0.0) is False and c.is_converging(threshold=1e-9) is True
    c.record(0.5, 10, 0.75)
    c.record(residual=0.25, iterations=20, warm_start_fraction=0.25)
    assert (c.mean_residual, c.max_residual, c.mean_iterations, c.warm_start_rate) == (0.375, 0.5, 15.0, 0.25)
    assert c.is_converging(0.375) is False and c.is_converging(0.4) is True
    n = PyConstraintStats()
    n.record(-1.0, 2**32 - 1, 0.0)
    assert n.max_residual == 0.0 and n.mean_iterations == 2**32 - 1
    with pytest.raises(OverflowError):
        n.record(0.0, 2**32, 0.0)
    assert n.mean_residual == -1.0
    with pytest.raises(AttributeError):
        n.mean_residual = 0.0


@pytest.mark.parametrize("sleeping,total,fraction", [(3, 10, 0.3), (0, 0, 0.0), (5, 0, 0.0), (12, 10, 1.2)])
def test_sleep_fraction(sleeping, total, fraction):
    s = PySleepStats(0)
    s.record(1.5, sleeping, total, 0, 0)
    assert s.sleeping_fraction_history == [(1.5, fraction)]


def test_sleep_history_and_totals():
    s = PySleepStats(capacity=2)
    assert s.mean_sleeping_fraction() == 0.0
    for i in range(3):
        s.record(time=float(i), sleeping=i, total=4, wakes=i + 1, sleeps=2)
    assert s.sleeping_fraction_history == [(1.0, 0.25), (2.0, 0.5)]
    assert (s.total_wake_events, s.total_sleep_events, s.capacity) == (6, 6, 2)
    assert s.mean_sleeping_fraction() == 0.375
    with pytest.raises(OverflowError):
        s.record(0.0, -1, 1, 0, 0)
    with pytest.raises(AttributeError):
        s.capacity = 5
    assert len(s.sleeping_fraction_history) == 2


def test_sleep_totals_never_wrap():
    s = PySleepStats(0)
    s.record(0.0, 1, 2, 2**64 - 1, 5)
    with pytest.raises(OverflowError, match="total_wake_events"):
        s.record(1.0, 1, 2, 1, 0)
    with pytest.raises(OverflowError, match="total_sleep_events"):
        s.record(1.0, 1, 2, 0, 2**64 - 5)
    assert (s.total_wake_events, s.total_sleep_events) == (2**64 - 1, 5)
    assert s.sleeping_fraction_history == [(0.0, 0.5)]
