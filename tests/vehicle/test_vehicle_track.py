import math

import pytest

from kinetra import vehicle as v


def line(points):
    return v.PyRacingLine([v.TrackPoint(*p) for p in points])


TRI = [(0.0, 0.0, 1.0), (1.0, 1.0, 1.0), (2.0, 0.0, 1.0)]


# ---- racing line

def test_construction():
    r = line(TRI)
    assert r.track_length == 2 * math.sqrt(2.0)
    assert r.sector_boundaries == [0, 1, 2, 2] and r.sector_times == []
    assert r.racing_line == [[0.0, 0.0], [1.0, 1.0], [2.0, 0.0]]
    assert r.curvature_at(1) == pytest.approx(0.5) and r.total_curvature() == r.curvature_at(1)
    assert [(p.x, p.y, p.half_width) for p in r.centerline] == TRI
    assert v.TrackPoint.__text_signature__ == "(x, y, half_width)"


@pytest.mark.parametrize("n, bounds", [(10, [0, 3, 6, 9]), (3, [0, 1, 2, 2]), (2, [0, 1]), (1, [0, 0]),
                                       (0, [0, 0])])
def test_sector_boundaries(n, bounds):
    assert line([(float(i), 0.0, 1.0) for i in range(n)]).sector_boundaries == bounds


@pytest.mark.parametrize("n", [0, 1])
def test_tiny_lines(n):
    r = line([(3.0, 4.0, 1.0)] * n)
    assert r.track_length == 0.0 and math.copysign(1, r.track_length) == -1
    assert r.racing_line == [[3.0, 4.0]] * n and r.total_curvature() == 0.0
    r.optimize(3, 0.5)
    assert r.racing_line == [[3.0, 4.0]] * n


@pytest.mark.parametrize("alpha, mid, curv", [(0.5, [1.0, 0.5], 0.4), (1.0, [1.0, 0.0], 0.0)])
def test_optimize_step(alpha, mid, curv):
    r = line(TRI)
    r.optimize_step(alpha)
    assert r.racing_line == [[0.0, 0.0], mid, [2.0, 0.0]]
    assert r.curvature_at(1) == pytest.approx(curv, abs=1e-15)


def test_corridor_pulls_the_point_back():
    r = line([(0.0, 0.0, 1.0), (1.0, 1.0, 0.5), (2.0, 0.0, 1.0)])
    r.optimize_step(1.0)
    assert r.racing_line[1] == [1.0, 0.5]


def test_vanishing_corridor_keeps_the_point():
    r = line([(0.0, 0.0, 1.0), (1.0, 1.0, -1.0), (2.0, 0.0, 1.0)])
    r.optimize_step(0.0)  # candidate on the centre point itself: distance 0, half-width below it
    assert r.racing_line[1] == [1.0, 1.0]
    r.optimize_step(1.0)  # distance 1 > 1e-12: pulled "back" to distance -1, through the centre
    assert r.racing_line[1] == [1.0, 2.0]


def smooth(pts, widths, alpha):
    n = len(pts)
    new = [list(p) for p in pts]
    for i in range(1, n - 1):
        m = [((pts[i + 1][k] + pts[i - 1][k]) * 0.5 - pts[i][k]) * alpha + pts[i][k] for k in (0, 1)]
        cx, cy, w = widths[i]
        dx, dy = m[0] - cx, m[1] - cy
        t = math.sqrt(dx * dx + dy * dy)
        if w >= t:
            new[i] = m
        elif t > 1e-12:
            new[i] = [cx + w * dx / t, cy + w * dy / t]
        else:
            new[i] = list(pts[i])
    return new


def test_optimize_equals_repeated_steps_and_its_formula():
    pts = [(math.cos(0.4 * i) * 10, math.sin(0.7 * i) * 6, 0.3 + 0.1 * (i % 3)) for i in range(12)]
    a, b = line(pts), line(pts)
    a.optimize(3, 0.7)
    for _ in range(3):
        b.optimize_step(0.7)
    assert a.racing_line == b.racing_line
    expect = [[p[0], p[1]] for p in pts]
    for _ in range(3):
        expect = smooth(expect, pts, 0.7)
    assert a.racing_line == expect
    assert a.racing_line[0] == [pts[0][0], pts[0][1]] and a.racing_line[-1] == [pts[-1][0], pts[-1][1]]
    c = line(pts)
    c.optimize(0, 0.7)
    assert c.racing_line == [[p[0], p[1]] for p in pts]
    total = -0.0
    for i in range(1, 11):
        total += a.curvature_at(i)
    assert a.total_curvature() == total
    with pytest.raises(OverflowError):
        a.optimize(-1, 0.5)
    with pytest.raises(OverflowError):
        a.optimize(2**32, 0.5)


@pytest.mark.parametrize("i", [0, 2, 3, 2**64 - 1])
def test_curvature_outside_interior(i):
    assert line(TRI).curvature_at(i) == 0.0


def test_degenerate_curvature():
    assert line([(1.0, 1.0, 1.0)] * 3).curvature_at(1) == 0.0
    r = line(TRI[:2])
    r.optimize(5, 1.0)
    assert r.racing_line == [[0.0, 0.0], [1.0, 1.0]] and r.total_curvature() == 0.0


def test_copies_and_sector_data():
    r = line(TRI)
    cl = r.centerline
    cl[1].half_width = 0.0
    r.optimize_step(1.0)
    assert r.racing_line[1] == [1.0, 0.0]
    r.sector_times = (1.5, 2.5)
    r.sector_boundaries = [5, 7]
    r.track_length = -3.0
    assert (r.sector_times, r.sector_boundaries, r.track_length) == ([1.5, 2.5], [5, 7], -3.0)
    with pytest.raises(TypeError, match="argument 'times'"):
        r.sector_times = "ab"
    with pytest.raises(TypeError, match="argument 'boundaries'"):
        r.sector_boundaries = [1.5]
    with pytest.raises(OverflowError):
        r.sector_boundaries = [-1]
    with pytest.raises(AttributeError):
        r.racing_line = []
    with pytest.raises(TypeError):
        v.PyRacingLine([v.TrackPoint(0, 0, 1), (1, 1, 1)])
    with pytest.raises(TypeError):
        v.PyRacingLine("abc")


# ---- telemetry

def test_new_sample_and_arrays():
    s = v.TelemetrySample(1.5)
    assert s.time == 1.5
    assert [s.speed, s.g_lon, s.g_lat, s.rpm, s.throttle, s.brake, s.steer] == [0.0] * 7 and s.gear == 0
    assert s.tire_temps == [0.0] * 4 and s.slip_angles == [0.0] * 4
    s.tire_temps = (80.0, 81.0, 82.0, 83.0)
    for bad in ([1.0, 2.0, 3.0], [1.0] * 5, []):
        with pytest.raises(RuntimeError, match=f"^wrong array length: expected 4, got {len(bad)}$"):
            s.tire_temps = bad
        with pytest.raises(RuntimeError, match=f"^wrong array length: expected 4, got {len(bad)}$"):
            s.slip_angles = bad
    assert s.tire_temps == [80.0, 81.0, 82.0, 83.0]
    with pytest.raises(TypeError, match="argument 'values'"):
        s.slip_angles = "abcd"


def sample(t, speed=0.0, g_lon=0.0, g_lat=0.0):
    s = v.TelemetrySample(t)
    s.speed, s.g_lon, s.g_lat = speed, g_lon, g_lat
    return s


def test_log_drops_the_oldest():
    log = v.PyTelemetry(2)
    for t in (0.0, 1.0, 2.0):
        log.record(sample(t))
    assert [s.time for s in log.samples()] == [1.0, 2.0]
    st = log.lap_stats()
    assert (st.lap_time, st.sample_count) == (1.0, 2)
    assert log.sample(0).time == 1.0 and log.sample(2) is None and log.sample_count() == 2


def test_recorded_samples_are_copies():
    log = v.PyTelemetry(5)
    s = sample(1.0, speed=3.0)
    log.record(s)
    s.speed = 9.0
    log.sample(0).speed = 8.0
    assert log.sample(0).speed == 3.0


def test_lap_stats():
    log = v.PyTelemetry(10)
    assert log.lap_stats() is None
    log.record(sample(4.0))
    assert log.lap_stats().lap_time == 0.0
    log.clear()
    for t, (spd, gl, gt) in enumerate([(10.0, 0.3, -1.1), (20.0, -0.8, 0.9), (30.0, 0.5, 0.0)]):
        log.record(sample(float(t), spd, gl, gt))
    st = log.lap_stats()
    assert (st.max_speed, st.avg_speed, st.max_g_lon_brake, st.max_g_lon_accel, st.max_g_lat) == (
        30.0, 20.0, 0.8, 0.5, 1.1)
    log.clear()
    for t in range(3):
        log.record(sample(float(t), -5.0 - t, 0.2, math.nan))
    st = log.lap_stats()
    assert (st.max_speed, st.max_g_lon_brake, st.max_g_lat, st.avg_speed) == (0.0, 0.0, 0.0, -6.0)
    log.record(sample(9.0, math.nan, math.nan, 0.5))
    st = log.lap_stats()
    assert math.isnan(st.avg_speed) and st.max_speed == 0.0 and st.max_g_lat == 0.5
    st.sample_count = 99
    assert log.lap_stats().sample_count == 4


def test_pause_clear_and_capacity():
    log = v.PyTelemetry(5)
    log.recording = False
    log.record(sample(0.0))
    assert log.sample_count() == 0
    log.recording = True
    for t in range(5):
        log.record(sample(float(t)))
    log.max_samples = 2
    log.record(sample(5.0))
    assert log.sample_count() == 5 and log.sample(0).time == 1.0
    log.clear()
    assert log.sample_count() == 0 and log.max_samples == 2 and log.recording
    with pytest.raises(OverflowError):
        v.PyTelemetry(-1)


def test_zero_capacity():
    log = v.PyTelemetry(0)
    log.recording = False
    log.record(sample(0.0))
    assert log.sample_count() == 0
    log.recording = True
    with pytest.raises(ValueError, match="max_samples must be at least 1"):
        log.record(sample(0.0))
    assert log.sample_count() == 0
    # A log that already holds samples keeps its length at capacity 0.
    full = v.PyTelemetry(3)
    for t in range(3):
        full.record(sample(float(t)))
    full.max_samples = 0
    full.record(sample(3.0))
    assert [s.time for s in full.samples()] == [1.0, 2.0, 3.0]
