"""World snapshots: body and world records, the snapshot document, the bounded history."""
import json
import math
import time

import pytest

import kinetra
from kinetra import BodySnapshot, SnapshotManager, WorldSnapshot


def body(index=0, v=(0, 0, 0), w=(0, 0, 0), sleeping=False, static=False, **extra):
    d = {"index": index, "position": [1, 2, 3], "rotation": [0, 0, 0, 1], "velocity": list(v),
         "angular_velocity": list(w), "is_sleeping": sleeping, "is_static": static}
    d.update(extra)
    return d


def doc(bodies=(), **extra):
    d = {"step": 7, "sim_time": 0.5, "bodies": list(bodies)}
    d.update(extra)
    return json.dumps(d)


def test_registration_order():
    names = kinetra.__all__
    i = names.index("BodySnapshot")
    assert names[i:i + 3] == ["BodySnapshot", "WorldSnapshot", "SnapshotManager"]
    assert WorldSnapshot.from_json.__text_signature__ == "(json)"


def test_new_world_snapshot():
    before = time.time_ns()
    s = WorldSnapshot(3, 0.25)
    after = time.time_ns()
    assert s.body_count() == 0
    e = s.total_kinetic_energy_unit_mass()
    assert e == 0 and math.copysign(1, e) == -1
    assert s.summary() == "WorldSnapshot { step=3, sim_time=0.2500s, bodies=0, sleeping=0 }"
    d = json.loads(s.to_json())
    assert list(d) == ["step", "sim_time", "label", "bodies", "created_at_ns"]
    assert before <= d["created_at_ns"] <= after
    assert s.to_json().startswith('{\n  "step": 3,\n  "sim_time": 0.25,\n  "label": "",\n  "bodies": [],')


def test_body_snapshot_speeds():
    b = BodySnapshot(0, [0, 0, 0], (0, 0, 0, 1), [3, 4, 0], [0, 0, 2])
    assert (b.speed(), b.angular_speed()) == (5.0, 2.0)
    with pytest.raises(ValueError, match=r"expected a sequence of length 4 \(got 3\)"):
        BodySnapshot(0, [0, 0, 0], [0, 0, 1], [0, 0, 0], [0, 0, 0])
    with pytest.raises(OverflowError):
        BodySnapshot(-1, [0, 0, 0], [0, 0, 0, 1], [0, 0, 0], [0, 0, 0])


@pytest.mark.parametrize("bodies, energy, negative_zero", [
    ([body(static=False)], 0.0, False),
    ([body(static=True, v=(3, 4, 0))], 0.0, True),
    ([body(v=(3, 4, 0), sleeping=True)], 12.5, False),
    ([body(v=(3, 4, 0)), body(w=(0, 0, 2)), body(v=(1, 1, 1), static=True)], 14.5, False),
])
def test_kinetic_energy(bodies, energy, negative_zero):
    e = WorldSnapshot.from_json(doc(bodies)).total_kinetic_energy_unit_mass()
    assert e == energy and (math.copysign(1, e) == -1) == negative_zero


def test_summary_counts_sleeping_bodies():
    s = WorldSnapshot.from_json(doc([body(sleeping=True, static=True), body(), body()]))
    assert s.summary() == "WorldSnapshot { step=7, sim_time=0.5000s, bodies=3, sleeping=1 }"
    assert s.body_count() == 3


def test_defaults_and_array_form():
    s = WorldSnapshot.from_json('{"step": 1, "sim_time": 2, "bodies": [{"index": 4, '
                                '"position": [1, 2, 3], "rotation": [0, 0, 0, 1], "extra": {}}],'
                                ' "author": [1, 2]}')
    d = json.loads(s.to_json())
    assert d["label"] == "" and d["created_at_ns"] == 0 and d["sim_time"] == 2.0
    assert d["bodies"] == [{"index": 4, "label": "", "position": [1.0, 2.0, 3.0],
                            "rotation": [0.0, 0.0, 0.0, 1.0], "velocity": [0.0, 0.0, 0.0],
                            "angular_velocity": [0.0, 0.0, 0.0], "is_sleeping": False,
                            "is_static": False}]
    a = WorldSnapshot.from_json('[1, 2.0, "x", [[4, "b", [1, 2, 3], [0, 0, 0, 1]]]]')
    assert json.loads(a.to_json())["bodies"][0]["label"] == "b"
    assert json.loads(a.to_json())["label"] == "x"


def test_round_trip_keeps_everything():
    src = doc([body(1, v=(0.1, -2.5e-7, 1e20), w=(3, 2, 1), sleeping=True, label="a\"b\n"),
               body(1, static=True)], label="run \u00e9", created_at_ns=2**64 - 1)
    s = WorldSnapshot.from_json(src)
    text = s.to_json()
    again = WorldSnapshot.from_json(text)
    assert again.to_json() == text
    assert json.loads(text)["created_at_ns"] == 2**64 - 1
    assert '"velocity": [\n        0.1,\n        -2.5e-7,\n        1e+20\n      ]' in text


@pytest.mark.parametrize("text, fragment", [
    ("", "EOF"),
    ("{", "EOF"),
    ("not json", "expected"),
    (doc() + " x", "trailing"),
    ('{"step": 1, "sim_time": 0}', "missing field `bodies`"),
    ('{"sim_time": 0}', "missing field `step`"),
    ('{"step": 1, "step": 1, "sim_time": 0, "bodies": []}', "duplicate field `step`"),
    ('{"step": -1, "sim_time": 0, "bodies": []}', "u64"),
    ('{"step": 1.0, "sim_time": 0, "bodies": []}', "u64"),
    ('{"step": 18446744073709551616, "sim_time": 0, "bodies": []}', "u64"),
    ('{"step": 1, "sim_time": null, "bodies": []}', "null"),
    ('{"step": 1, "sim_time": "0", "bodies": []}', "string"),
    ('{"step": 1, "sim_time": 0, "bodies": [{"index": 0, "position": [1, 2]}]}', "length 2"),
    ('{"step": 1, "sim_time": 0, "bodies": [{"index": 0, "position": [1, 2, 3]}]}',
     "missing field `rotation`"),
    ('{"step": 1, "sim_time": 0, "bodies": [], "created_at_ns": -5}', "u64"),
    ("[1, 2, \"\"]", "invalid length 3"),
    ("[1, 2, \"\", [], 0, 0]", "invalid length 6"),
    ("[" * 200 + "]" * 200, "recursion limit"),
])
def test_refused_documents(text, fragment):
    with pytest.raises(ValueError) as e:
        WorldSnapshot.from_json(text)
    assert fragment in str(e.value) and " at line " in str(e.value)


def test_error_names_line_and_column():
    with pytest.raises(ValueError, match=r"expected u64 at line 3 column 10$"):
        WorldSnapshot.from_json('{\n "sim_time": 0,\n "step": true, "bodies": []}')



@pytest.mark.parametrize("text, problem", [
    ('{"label": 1}', "expected a string at line 1 column 11"),
    ('{"bodies": [{"index": -1}]}', "expected u64 at line 1 column 23"),
    ('{"step": 1, "sim_time": 0, "bodies": [{"rotation": [0, 0, 0], "index": 0}]}', "length 3"),
])
def test_reading_reports_the_first_problem_in_the_text(text, problem):
    with pytest.raises(ValueError) as e:
        WorldSnapshot.from_json(text)
    assert problem in str(e.value)


def test_non_finite_is_written_null_and_refused():
    s = WorldSnapshot(1, math.nan)
    assert '"sim_time": null' in s.to_json()
    with pytest.raises(ValueError):
        WorldSnapshot.from_json(s.to_json())
    assert s.summary() == "WorldSnapshot { step=1, sim_time=NaNs, bodies=0, sleeping=0 }"


def test_manager_history():
    m = SnapshotManager(2)
    assert (m.len(), m.is_empty(), m.max_count(), m.latest_json(), m.steps()) == (0, True, 2, None, [])
    m.clear()
    for step in (5, 3, 9):
        m.push(WorldSnapshot(step, 0.0))
    assert (m.steps(), m.len()) == ([3, 9], 2)
    latest = m.latest_json()
    assert "\n" not in latest and json.loads(latest)["step"] == 9
    big = SnapshotManager(10)
    for step in (5, 3, 9, 3):
        big.push(WorldSnapshot(step, 0.0))
    assert big.steps() == [3, 3, 5, 9]
    big.clear()
    assert big.is_empty() and big.max_count() == 10


def test_manager_stores_a_copy_with_its_time():
    s = WorldSnapshot.from_json(doc([body()], created_at_ns=42, label="x"))
    m = SnapshotManager(1)
    m.push(s)
    del s
    assert json.loads(m.latest_json())["created_at_ns"] == 42
    with pytest.raises(TypeError):
        m.push(BodySnapshot(0, [0, 0, 0], [0, 0, 0, 1], [0, 0, 0], [0, 0, 0]))
    assert m.len() == 1


def test_manager_bounds():
    m = SnapshotManager(0)
    m.push(WorldSnapshot(1, 0.0))
    assert m.len() == 0 and m.latest_json() is None
    with pytest.raises(MemoryError):
        SnapshotManager(2**64 - 1)


def test_escaped_keys_and_texts():
    s = WorldSnapshot.from_json('{"\\u0073tep": 4, "sim_time": 0, "bodies": [], '
                                '"label": "a\\nb\\u00e9\\ud83d\\ude00\\/"}')
    assert json.loads(s.to_json())["label"] == "a\nb\u00e9\U0001f600/"
    with pytest.raises(ValueError, match="duplicate field `step`"):
        WorldSnapshot.from_json('{"step": 1, "\\u0073tep": 4, "sim_time": 0, "bodies": []}')
    for bad in ['"\\ud83d"', '"\\ude00"', '"\\x"', '"a\nb"', '"\\u12"']:
        with pytest.raises(ValueError):
            WorldSnapshot.from_json('{"step": 1, "sim_time": 0, "bodies": [], "label": %s}' % bad)
