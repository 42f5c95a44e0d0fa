"""Replay recording and playback: the recorder, the record document, the replayer."""
import json
import math

import pytest

import kinetra
from kinetra import ReplayRecord, SimRecorder, SimReplayer


def record_doc(steps=(), version=1, seed=0, label=""):
    return json.dumps({"version": version, "seed": seed, "label": label, "steps": list(steps)})


def step(index=0, dt=0.1, commands=()):
    return {"step_index": index, "dt": dt, "commands": list(commands)}


def test_registration_and_docstrings():
    names = kinetra.__all__
    i = names.index("SimRecorder")
    assert names[i:i + 3] == ["SimRecorder", "ReplayRecord", "SimReplayer"]
    assert names.index("RollbackBuffer") == i + 3
    assert SimRecorder.__text_signature__ == "(start_tick)"
    assert SimRecorder.record_force.__text_signature__ == "($self, body, force)"
    assert SimReplayer.__text_signature__ == "(record)"
    assert ReplayRecord.__text_signature__ is None and ReplayRecord.__doc__
    with pytest.raises(TypeError):
        ReplayRecord()


def test_recorder_document_layout():
    r = SimRecorder(5)
    r.begin_step(0.5)
    r.record_force(1, [1, 2, 3])
    r.record_impulse(2, (0.0, -0.0, 1e-7))
    r.record_torque(3, [1e16, 0.1, -9.81])
    text = r.finish_to_json()
    assert text.startswith('{\n  "version": 1,\n  "seed": 5,\n  "label": "",\n  "steps": [\n    {\n'
                           '      "step_index": 0,\n      "dt": 0.5,\n      "commands": [\n')
    assert ('        {\n          "ApplyForce": {\n            "body_index": 1,\n'
            '            "force": [\n              1.0,\n              2.0,\n              3.0\n'
            '            ]\n          }\n        },\n') in text
    assert '"impulse": [\n              0.0,\n              -0.0,\n              1e-7\n' in text
    assert '"torque": [\n              1e+16,\n              0.1,\n              -9.81\n' in text
    assert text.endswith("  ]\n}")
    assert SimRecorder(0).finish_to_json() == (
        '{\n  "version": 1,\n  "seed": 0,\n  "label": "",\n  "steps": []\n}')


def test_recorder_lifecycle():
    r = SimRecorder(0)
    r.record_torque(0, [1, 1, 1])  # no step open: nothing recorded
    r.end_step()
    assert r.recorded_steps() == 0
    r.begin_step(0.1)
    r.record_force(1, [1, 0, 0])
    r.begin_step(0.2)  # drops the open step with its command
    assert r.recorded_steps() == 0
    r.end_step()
    assert r.recorded_steps() == 1
    r.begin_step(0.3)
    r.record_force(7, [0, 1, 0])
    rec = ReplayRecord.from_json(r.finish_to_json())  # the open step goes in
    assert json.loads(rec.to_json())["steps"] == [
        {"step_index": 0, "dt": 0.2, "commands": []},
        {"step_index": 1, "dt": 0.3, "commands": [{"ApplyForce": {"body_index": 7, "force": [0, 1, 0]}}]}]
    with pytest.raises(ValueError, match="^recorder already finished$"):
        r.finish_to_json()
    r.begin_step(1.0)
    r.record_force(1, [1, 1, 1])
    r.end_step()
    assert r.recorded_steps() == 0
    with pytest.raises(ValueError, match="already finished"):
        r.finish_to_json()


def test_recorder_argument_errors():
    r = SimRecorder(0)
    r.begin_step(0.1)
    with pytest.raises(OverflowError):
        SimRecorder(-1)
    with pytest.raises(OverflowError):
        r.record_force(2**64, [0, 0, 0])
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)"):
        r.record_force(0, [1, 2])
    with pytest.raises(TypeError):
        r.record_force(0, "abc")
    assert ReplayRecord.from_json(r.finish_to_json()).total_commands() == 0


def test_empty_record_totals_and_summary():
    rec = ReplayRecord.from_json(SimRecorder(5).finish_to_json())
    assert (rec.step_count(), rec.total_commands()) == (0, 0)
    t = rec.total_sim_time()
    assert t == 0 and math.copysign(1, t) == -1
    assert rec.summary() == ('ReplayRecord { version=1, seed=5, label="", steps=0, '
                             'total_time=-0.0000s, total_commands=0 }')
    zero = ReplayRecord.from_json(record_doc([step(dt=0.0)]))
    assert math.copysign(1, zero.total_sim_time()) == 1


@pytest.mark.parametrize("label, shown", [
    ('say "hi"\nnow', r'"say \"hi\"\nnow"'),
    ("tab\t\r\0\\", r'"tab\t\r\0\\"'),
    ("caf\u00e9 \u65e5\u672c", '"caf\u00e9 \u65e5\u672c"'),
    ("\x07\x7f\u00a0\u200b\u2028\u3000 ", r'"\u{7}\u{7f}\u{a0}\u{200b}\u{2028}\u{3000} "'),
    ("e\u0301\ue000\U000e0001\U0010ffff", r'"e\u{301}\u{e000}\u{e0001}\u{10ffff}"'),
    ("\u0378\U0001f600'", "\"\\u{378}\U0001f600'\""),
])
def test_summary_quotes_the_label(label, shown):
    rec = ReplayRecord.from_json(record_doc(label=label, steps=[step(dt=0.25), step(dt=0.5)]))
    assert rec.summary() == ("ReplayRecord { version=1, seed=0, label=" + shown +
                             ", steps=2, total_time=0.7500s, total_commands=0 }")


def test_reading_accepts_and_keeps():
    text = json.dumps({
        "steps": [[9, 1, [{"Wake": {"body_index": 4}},
                          {"SetVelocity": [2, [1, 2, 3]]},
                          {"SetAngularVelocity": {"angular_velocity": [0, 0, 1], "body_index": 1}},
                          {"SetPosition": {"body_index": 2**64 - 1, "position": [1.5, 2, 3], "x": 1}},
                          {"ApplyForce": [1, [0, 0, 0]]}]],
                  [9, 0.5, []]],
        "author": {"nested": [1, 2]}, "label": "L", "seed": 2**64 - 1, "version": 2**32 - 1})
    rec = ReplayRecord.from_json(text)
    assert (rec.step_count(), rec.total_commands(), rec.total_sim_time()) == (2, 5, 1.5)
    out = rec.to_json()
    d = json.loads(out)
    assert list(d) == ["version", "seed", "label", "steps"] and "author" not in out
    assert d["steps"][0]["dt"] == 1.0 and '"dt": 1.0' in out
    assert d["steps"][0]["commands"][0] == {"Wake": {"body_index": 4}}
    assert d["steps"][0]["commands"][3] == {
        "SetPosition": {"body_index": 2**64 - 1, "position": [1.5, 2.0, 3.0]}}
    assert ReplayRecord.from_json(out).to_json() == out


@pytest.mark.parametrize("mutate, fragment", [
    (lambda d: d.update(version=-1), "u32"),
    (lambda d: d.update(version=1.0), "u32"),
    (lambda d: d.update(version=2**32), "u32"),
    (lambda d: d.update(seed=2**64), "u64"),
    (lambda d: d.update(label=None), "string"),
    (lambda d: d.pop("version"), "missing field `version`"),
    (lambda d: d.update(steps={}), "sequence"),
    (lambda d: d.update(steps=[step(dt=None)]), "null"),
    (lambda d: d.update(steps=[step(index=1.5)]), "u64"),
    (lambda d: d.update(steps=[{"step_index": 0, "dt": 1}]), "missing field `commands`"),
    (lambda d: d.update(steps=[[0, 1]]), "invalid length 2"),
    (lambda d: d.update(steps=[[0, 1, [], 4]]), "invalid length 4"),
    (lambda d: d.update(steps=[step(commands=["Wake"])]), "command object"),
    (lambda d: d.update(steps=[step(commands=[{}])]), "command object"),
    (lambda d: d.update(steps=[step(commands=[{"wake": {"body_index": 1}}])]),
     "unknown variant `wake`, expected one of `ApplyForce`, `ApplyImpulse`, `ApplyTorque`, "
     "`SetVelocity`, `SetAngularVelocity`, `SetPosition`, `Wake`"),
    (lambda d: d.update(steps=[step(commands=[{"Wake": [1], "ApplyForce": [1, [0, 0, 0]]}])]),
     "second member"),
    (lambda d: d.update(steps=[step(commands=[{"ApplyForce": {"force": [1, 2, 3]}}])]),
     "missing field `body_index`"),
    (lambda d: d.update(steps=[step(commands=[{"ApplyForce": {"body_index": 1}}])]),
     "missing field `force`"),
    (lambda d: d.update(steps=[step(commands=[{"ApplyTorque": [1, [1, 2]]}])]), "length 2"),
    (lambda d: d.update(steps=[step(commands=[{"Wake": [1, [1, 2, 3]]}])]), "invalid length 2"),
])
def test_reading_refuses(mutate, fragment):
    d = {"version": 1, "seed": 0, "label": "", "steps": []}
    mutate(d)
    with pytest.raises(ValueError) as e:
        ReplayRecord.from_json(json.dumps(d))
    assert fragment in str(e.value) and " at line " in str(e.value)


@pytest.mark.parametrize("text", [
    "", "   ", "[1, 0, \"\", []] x", '{"version": 1, "version": 1, "seed": 0, "label": "", "steps": []}',
    '{"version": 1, "seed": 0, "label": "", "steps": [],}', "{'version': 1}",
    "[" * 129 + "]" * 129,
])
def test_reading_refuses_malformed_text(text):
    with pytest.raises(ValueError):
        ReplayRecord.from_json(text)



@pytest.mark.parametrize("text, problem", [
    # a wrong value met before the object closes comes before the fields it lacks
    ('{"seed": 1, "label": 5}', "expected a string at line 1 column 22"),
    ('{"steps": [{"dt": 1}], "version": "x"}', "missing field `step_index` at line 1 column 20"),
    ('{"label": 5, "version": "x"}', "expected a string at line 1 column 11"),
    ('{"version": 1, "seed": 0, "label": "", "steps": [{"commands": [{"Wake": {}}], "dt": null}]}',
     "missing field `body_index`"),
])
def test_reading_reports_the_first_problem_in_the_text(text, problem):
    with pytest.raises(ValueError) as e:
        ReplayRecord.from_json(text)
    assert problem in str(e.value)


def test_nesting_bound_allows_128_levels():
    inner = "[" * 120 + "]" * 120
    rec = ReplayRecord.from_json('{"version": 1, "seed": 0, "label": "", "steps": [], "x": %s}' % inner)
    assert rec.step_count() == 0


def test_non_finite_written_null_and_refused():
    r = SimRecorder(0)
    r.begin_step(math.inf)
    r.record_force(0, [math.nan, 0, 0])
    text = r.finish_to_json()
    assert '"dt": null' in text and '"force": [\n              null,' in text
    with pytest.raises(ValueError, match="null"):
        ReplayRecord.from_json(text)


def test_replayer_walks_its_copy():
    steps = [step(7, 0.5, [{"Wake": {"body_index": 1}}]), step(3, 0.25)]
    rec = ReplayRecord.from_json(record_doc(steps))
    p = SimReplayer(rec)
    del rec
    assert (p.total_steps(), p.steps_remaining(), p.is_done()) == (2, 2, False)
    first = p.advance_json()
    assert first == '{"step_index":7,"dt":0.5,"commands":[{"Wake":{"body_index":1}}]}'
    assert p.advance_json() == '{"step_index":3,"dt":0.25,"commands":[]}'
    assert (p.advance_json(), p.advance_json(), p.steps_remaining(), p.is_done()) == (None, None, 0, True)
    p.reset()
    assert p.steps_remaining() == 2 and p.advance_json() == first
    empty = SimReplayer(ReplayRecord.from_json(record_doc()))
    assert empty.is_done() and empty.advance_json() is None
    with pytest.raises(TypeError):
        SimReplayer(SimRecorder(0))
