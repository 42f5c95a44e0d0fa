import json

import pytest

from kinetra import analytics

KEYS = ["total_steps", "total_time", "energy", "momentum", "collision", "sleep", "constraint",
        "performance", "anomaly_list"]


def test_new_report_document():
    r = analytics.PySimulationReport()
    text = r.as_json()
    doc = json.loads(text)
    assert list(doc) == KEYS
    assert doc["total_steps"] == 0 and '"total_time": 0.0,' in text
    assert doc["energy"] == {"history": [], "capacity": 1000, "anomaly_threshold": 0.5, "anomalies": []}
    assert doc["momentum"] == {"history": [], "initial_linear": 0.0, "initial_angular": 0.0, "tolerance": 0.01}
    c = doc["collision"]
    assert list(c) == ["total_collisions", "pair_counts", "impulse_histogram", "max_impulse", "depth_min",
                       "depth_max", "depth_mean", "depth_sum", "depth_count"]
    assert c["impulse_histogram"] == [0] * 32 and '"max_impulse": 1000.0' in text
    assert c["depth_min"] is None and c["depth_max"] is None and c["depth_count"] == 0
    assert doc["sleep"] == {"total_wake_events": 0, "total_sleep_events": 0,
                            "sleeping_fraction_history": [], "capacity": 1000}
    assert list(doc["constraint"]) == ["mean_residual", "max_residual", "mean_iterations", "warm_start_rate",
                                       "sample_count", "residual_sum", "iterations_sum"]
    assert doc["performance"] == {"history": [], "capacity": 1000}
    assert doc["anomaly_list"] == []
    # pretty layout: two spaces per level, empty arrays inline, no final line break
    assert text.startswith('{\n  "total_steps": 0,\n  "total_time": 0.0,\n  "energy": {\n    "history": [],\n')
    assert text.endswith('\n  "anomaly_list": []\n}')


def test_filled_report_document():
    r = analytics.PySimulationReport()
    r.total_steps = 2**64 - 1
    r.total_time = 1e-7
    e = analytics.PyEnergyTracker(0, 0.5)
    e.record(0.0, 1.0, 1.0)
    e.record(1.0, 3.0, 1.0)
    m = analytics.PyMomentumTracker(0.5)
    m.record(0.5, 2.0, 1.5e16)
    c = analytics.PyCollisionStats(2, 10.0)
    c.record_collision(3, 1, 7.0, 0.125)
    s = analytics.PySleepStats(5)
    s.record(0.25, 1, 4, 2, 3)
    k = analytics.PyConstraintStats()
    k.record(0.5, 3, 0.75)
    p = analytics.PyPerformanceTracker(7)
    t = analytics.PyStepTimings()
    t.broad_ms = 1.5
    p.record(t)
    r.energy, r.momentum, r.collision, r.sleep, r.constraint, r.performance = e, m, c, s, k, p
    text = r.as_json()
    doc = json.loads(text)
    assert doc["total_steps"] == 2**64 - 1 and '"total_time": 1e-7,' in text
    assert doc["energy"]["history"] == [[0.0, 1.0, 1.0, 2.0], [1.0, 3.0, 1.0, 4.0]]
    assert doc["energy"]["anomalies"] == [[1, 2.0]] and '[\n        1,\n        2.0\n      ]' in text
    assert doc["momentum"]["history"] == [[0.5, 2.0, 1.5e16]] and "1.5e+16" in text
    assert doc["collision"]["pair_counts"] == [[3, 1, 1]] and doc["collision"]["impulse_histogram"] == [0, 1]
    assert (doc["collision"]["depth_sum"], doc["collision"]["depth_count"]) == (0.125, 1)
    assert doc["sleep"]["sleeping_fraction_history"] == [[0.25, 0.25]] and doc["sleep"]["capacity"] == 5
    assert doc["constraint"] == {"mean_residual": 0.5, "max_residual": 0.5, "mean_iterations": 3.0,
                                 "warm_start_rate": 0.75, "sample_count": 1, "residual_sum": 0.5,
                                 "iterations_sum": 3.0}
    assert doc["performance"] == {"history": [{"broad_ms": 1.5, "narrow_ms": 0.0, "solver_ms": 0.0,
                                               "integration_ms": 0.0, "total_ms": 1.5}], "capacity": 7}
    assert '"performance": {\n    "history": [\n      {\n        "broad_ms": 1.5,' in text


def test_statistics_fields_are_copies():
    r = analytics.PySimulationReport()
    r.energy.record(0.0, 1.0, 0.0)
    assert r.energy.history == []
    e = analytics.PyEnergyTracker(3, 0.1)
    e.record(0.0, 1.0, 0.0)
    r.energy = e
    e.record(1.0, 9.0, 0.0)
    assert len(r.energy.history) == 1 and r.energy.capacity == 3
    r.anomaly_list = ("a", "b")
    lst = r.anomaly_list
    lst.append("c")
    assert r.anomaly_list == ["a", "b"]


def test_checks():
    r = analytics.PySimulationReport()
    r.check_energy()
    r.check_momentum()
    assert r.anomaly_list == []
    e = analytics.PyEnergyTracker(0, 0.5)
    for total in (1, 10, 1, 10):
        e.record(0.0, total, 0.0)
    r.energy = e
    r.check_energy()
    r.check_energy()
    assert r.anomaly_list == ["Energy anomalies detected: 3 jumps"] * 2
    m = analytics.PyMomentumTracker(0.01)
    m.record(0.0, 10.0, 0.0)
    m.record(1.0, 10.0, 1e6)  # the angular values take no part
    r.momentum = m
    r.check_momentum()
    assert len(r.anomaly_list) == 2
    m.record(2.0, 10.5, 0.0)
    r.momentum = m
    r.check_momentum()
    assert r.anomaly_list[-1] == "Linear momentum not conserved; max deviation = 0.5000"


def test_messages_escaped_and_round_trip():
    r = analytics.PySimulationReport()
    msgs = ['say "hi"\nthen\tleave \\ now', "", "\u00e9\u2194\U0001f600", "\x01"]
    for msg in msgs:
        r.flag_anomaly(msg)
    r.flag_anomaly(msg="last")
    text = r.as_json()
    assert '"say \\"hi\\"\\nthen\\tleave \\\\ now"' in text
    assert json.loads(text)["anomaly_list"] == msgs + ["last"]


def test_field_errors():
    r = analytics.PySimulationReport()
    with pytest.raises(TypeError):
        r.energy = analytics.PyMomentumTracker(0.1)
    with pytest.raises(TypeError):
        r.anomaly_list = ["a", 1]
    with pytest.raises(TypeError):
        r.anomaly_list = "abc"
    with pytest.raises(TypeError, match="argument 'msg'"):
        r.flag_anomaly(5)
    with pytest.raises(OverflowError):
        r.total_steps = -1
    assert r.anomaly_list == [] and r.energy.capacity == 1000 and r.total_steps == 0
