import math

import pytest

from kinetra import rigid

WR = rigid.WakeReason


def test_sleep_manager():
    m = rigid.PySleepManager()
    assert (m.linear_threshold, m.angular_threshold, m.time_before_sleep, m.enabled) == (0.01, 0.01, 0.5, True)
    assert repr(m) == "PySleepManager(lin_thresh=0.01, ang_thresh=0.01, enabled=true)"
    m2 = rigid.PySleepManager(0.05)
    assert (m2.linear_threshold, m2.angular_threshold, m2.time_before_sleep) == (0.05, 0.01, 0.5)
    m.enabled = False
    m.time_before_sleep = 2.0
    assert repr(m) == "PySleepManager(lin_thresh=0.01, ang_thresh=0.01, enabled=false)"
    for _ in range(2):
        assert m.drain_events() == [] and m.pending_event_count() == 0
    with pytest.raises(TypeError):
        m.enabled = 0
    assert rigid.PySleepManager.__text_signature__ == (
        "(linear_threshold=0.01, angular_threshold=0.01, time_before_sleep=0.5)")


def test_wake_event():
    e = rigid.PyWakeEvent(7, 1.5, WR.UserRequest)
    assert (e.handle, e.time) == (7, 1.5)
    assert e.reason is WR.UserRequest and e.reason == 3
    assert repr(e) == "PyWakeEvent(handle=7, time=1.500, reason=UserRequest)"
    with pytest.raises(TypeError, match="reason"):
        rigid.PyWakeEvent(7, 1.5, 3)
    with pytest.raises(AttributeError):
        e.time = 2.0
    with pytest.raises(OverflowError):
        rigid.PyWakeEvent(-1, 1.5, WR.ExternalForce)


def test_body_filter():
    f = rigid.PyBodyFilter()
    assert (f.min_mass, f.max_mass) == (0.0, math.inf)
    assert (f.include_static, f.include_kinematic, f.include_sleeping, f.tag_contains) == (True, True, True, None)
    assert repr(f) == "PyBodyFilter(mass=[0, inf], static=true, kinematic=true)"
    d = rigid.PyBodyFilter.dynamic_only()
    assert (d.include_static, d.include_kinematic, d.include_sleeping) == (False, False, True)
    assert (d.min_mass, d.max_mass, d.tag_contains) == (0.0, math.inf, None)
    assert repr(d) == "PyBodyFilter(mass=[0, inf], static=false, kinematic=false)"
    f.min_mass, f.max_mass = 5, 1
    assert repr(f) == "PyBodyFilter(mass=[5, 1], static=true, kinematic=true)"
    f.tag_contains = "box"
    assert f.tag_contains == "box"
    f.tag_contains = None
    assert f.tag_contains is None
    with pytest.raises(TypeError):
        f.tag_contains = 3
    with pytest.raises(TypeError):
        f.include_sleeping = 1


def test_batch_force():
    b = rigid.PyBatchForce(1, [0, 0, 10])
    assert (b.handle, b.force, b.point, b.is_impulse) == (1, [0.0, 0.0, 10.0], None, False)
    assert repr(b) == "PyBatchForce(handle=1, force=[0.0, 0.0, 10.0], impulse=false)"
    b.point = [1, 2, 3]
    assert b.point == [1.0, 2.0, 3.0]
    b.point = None
    assert b.point is None
    b.is_impulse = True
    b.handle = 4
    assert repr(b) == "PyBatchForce(handle=4, force=[0.0, 0.0, 10.0], impulse=true)"
    c = rigid.PyBatchForce(2, (1, 1, 1), point=(0, 0, 0), is_impulse=True)
    assert c.point == [0.0, 0.0, 0.0] and c.is_impulse is True
    assert rigid.PyBatchForce.__text_signature__ == "(handle, force, point=None, is_impulse=False)"
    with pytest.raises(ValueError):
        b.point = [1, 2]
    with pytest.raises(OverflowError):
        b.handle = 2**32
    with pytest.raises(TypeError):
        rigid.PyBatchForce(1, [0, 0, 1], is_impulse=1)
    assert b.point is None and b.handle == 4


def test_island_stats():
    s = rigid.compute_island_stats(4, [1, 2, 2, 9])
    assert (s.island_id, s.body_count, s.joint_count, s.all_sleeping) == (4, 4, 0, False)
    assert (s.total_kinetic_energy, s.max_linear_speed) == (0.0, 0.0)
    assert repr(s) == "PyIslandStats(id=4, bodies=4, joints=0, sleeping=false)"
    assert rigid.compute_island_stats(0, []).body_count == 0
    assert rigid.compute_island_stats(1, (5, 6)).body_count == 2
    with pytest.raises(OverflowError):
        rigid.compute_island_stats(1, [1, -1])
    with pytest.raises(TypeError):
        rigid.compute_island_stats(1, "ab")
    with pytest.raises(TypeError):
        rigid.compute_island_stats(1, [1.5])
    p = rigid.PyIslandStats(1, 5, 3)
    assert (p.body_count, p.joint_count, p.total_kinetic_energy, p.max_linear_speed) == (5, 3, 0.0, 0.0)
    assert repr(rigid.PyIslandStats(3, 2, 1)) == "PyIslandStats(id=3, bodies=2, joints=1, sleeping=false)"
    with pytest.raises(AttributeError):
        p.body_count = 1
    assert "Statistics for a single sleeping island." in rigid.PyIslandStats.__doc__
    assert rigid.compute_island_stats.__text_signature__ == "(island_id, handles)"
