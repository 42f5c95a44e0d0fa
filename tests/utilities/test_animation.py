import json
import math

import pytest

import kinetra


def test_registration_order():
    a = kinetra.__all__
    i = a.index("Vec3Track")
    assert a[i:i + 3] == ["Vec3Track", "QuatTrack", "AnimationPlayer"]


def track(keys, looping=False):
    t = kinetra.Vec3Track(looping)
    for time, value, ease in keys:
        t.add_keyframe(time, value, ease)
    return t


def test_empty_and_single():
    v, q = kinetra.Vec3Track(True), kinetra.QuatTrack(False)
    for t in (-1.0, 0.0, 3.0):
        assert v.sample(t) == [0.0, 0.0, 0.0]
        assert q.sample(t) == [0.0, 0.0, 0.0, 1.0]
    assert v.duration() == 0.0 and q.duration() == 0.0 and v.is_empty() and v.len() == 0
    for looping in (False, True):
        one = track([(5.0, [1, 2, 3], "Linear")], looping)
        assert [one.sample(t) for t in (0, 5, 10)] == [[1.0, 2.0, 3.0]] * 3


def test_linear_and_looping():
    keys = [(0.0, [0, 0, 0], "Linear"), (2.0, [2, 4, 6], "Linear")]
    t = track(keys)
    assert t.sample(1.0) == [1.0, 2.0, 3.0]
    assert t.sample(-1.0) == [0.0, 0.0, 0.0]
    assert t.sample(3.0) == [2.0, 4.0, 6.0]
    lt = track(keys, True)
    assert lt.sample(3.0) == t.sample(1.0)
    assert lt.sample(4.0) == [0.0, 0.0, 0.0]
    assert lt.sample(-0.5) == t.sample(1.5)
    assert lt.len() == 2 and not lt.is_empty()


@pytest.mark.parametrize("ease, e", [("Linear", 0.5), ("EaseIn", 0.125), ("EaseOut", 0.875), ("EaseInOut", 0.5), ("Step", 0.0)])
def test_easing_by_start_keyframe(ease, e):
    for end_ease in ("Linear", "Step", "EaseIn"):
        t = track([(0.0, [0, 0, 0], ease), (1.0, [8, 0, 0], end_ease)])
        assert t.sample(0.5) == [8 * e, 0.0, 0.0]
    t = track([(0.0, [0, 0, 0], "EaseInOut"), (1.0, [1, 0, 0], "Linear")])
    assert t.sample(0.25)[0] == 4 * 0.25 ** 3
    u = 7.603748589108994e-107  # the cube is subnormal: 4 * (u * u * u) differs from ((4 * u) * u) * u
    assert t.sample(u)[0] == 4.0 * (u * u * u)
    assert t.sample(0.75)[0] == 1 - 0.5 * (2 - 1.5) ** 3


def test_step_holds_and_equal_times():
    t = track([(0.0, [0, 0, 0], "Step"), (1.0, [1, 0, 0], "Step"), (2.0, [2, 0, 0], "Linear")])
    assert t.sample(0.999)[0] == 0.0
    assert t.sample(1.0)[0] == 1.0
    assert t.sample(1.5)[0] == 1.0
    j = track([(0.0, [0, 0, 0], "Linear"), (1.0, [1, 0, 0], "Linear"), (1.0, [5, 0, 0], "Linear"), (2.0, [6, 0, 0], "Linear")])
    assert j.sample(1.0)[0] == 5.0
    assert j.sample(1.0 - 1e-9)[0] == pytest.approx(1.0)


def test_duration_is_last_added_and_unsorted_lists():
    t = track([(5.0, [0, 0, 0], "Linear"), (1.0, [1, 1, 1], "Linear"), (3.0, [2, 2, 2], "Linear")])
    assert t.duration() == 3.0
    for x in (-1.0, 0.5, 2.0, 4.0, 7.0):
        assert len(t.sample(x)) == 3


def test_ease_names():
    t = kinetra.Vec3Track(False)
    with pytest.raises(ValueError) as e:
        t.add_keyframe(0.0, [0, 0, 0], "linear")
    assert str(e.value) == "Unknown ease kind: linear. Use one of: Linear, EaseIn, EaseOut, EaseInOut, Step"
    with pytest.raises(ValueError):
        t.add_keyframe(0.0, [0, 0], "Linear")
    with pytest.raises(TypeError):
        t.add_keyframe("0", [0, 0, 0], "Linear")
    assert t.len() == 0
    q = kinetra.QuatTrack(False)
    with pytest.raises(ValueError, match=r"length 4 \(got 3\)"):
        q.add_keyframe(0.0, [0, 0, 1], "Linear")
    assert not hasattr(q, "len") and not hasattr(q, "is_empty")


def test_quaternions():
    q = kinetra.QuatTrack(False)
    q.add_keyframe(0.0, [0, 0, 0, 1], "Linear")
    q.add_keyframe(1.0, [0, 0, 1, 0], "Linear")
    h = math.sqrt(0.5)
    assert q.sample(0.5) == pytest.approx([0, 0, h, h], abs=1e-15)
    s = kinetra.QuatTrack(False)
    s.add_keyframe(0.0, [0, 0, 0, 2], "Linear")
    s.add_keyframe(1.0, [0, 0, 2, 0], "Linear")
    assert s.sample(0.0) == [0.0, 0.0, 0.0, 2.0]
    assert math.fsum(c * c for c in s.sample(0.3)) == pytest.approx(1.0)
    n = kinetra.QuatTrack(False)
    u = [0.0, h, 0.0, h]
    n.add_keyframe(0.0, u, "Linear")
    n.add_keyframe(1.0, [-c for c in u], "Linear")
    for t in (0.25, 0.5, 0.75):
        assert n.sample(t) == pytest.approx(u, abs=1e-15)
    z = kinetra.QuatTrack(False)
    z.add_keyframe(0.0, [0, 0, 0, 0], "Linear")
    z.add_keyframe(1.0, [0, 0, 0, 0], "Linear")
    assert z.sample(0.5) == [0.0, 0.0, 0.0, 1.0]


CLIP = {"name": "wave", "body_animations": [{"body_id": "arm", "position": {"keyframes": [
    {"time": 0, "value": [0, 0, 0], "ease": "linear"}, {"time": 2, "value": [2, 4, 6], "ease": "linear"}], "looping": False}}]}


def test_player_clock():
    p = kinetra.AnimationPlayer(json.dumps(CLIP))
    assert p.is_playing() is False and p.progress() == 0.0
    assert p.step_json(0.5) == '[{"body_id":"arm","position":[0,0,0],"rotation":null,"scale":null}]'
    p.play()
    assert p.step_json(1.5) == '[{"body_id":"arm","position":[1.5,3,4.5],"rotation":null,"scale":null}]'
    assert p.is_playing() and not p.is_finished() and p.progress() == 0.75
    p.step_json(1.0)
    assert not p.is_playing() and p.is_finished() and p.progress() == 1.0
    p.play()
    p.step_json(0.1)
    assert not p.is_playing() and p.progress() == 1.0
    p.stop()
    assert not p.is_finished() and p.progress() == 0.0
    p.play()
    p.step_json(-1.0)  # no lower bound
    assert p.progress() == 0.0 and not p.is_finished()
    p.pause()
    p.step_json(5.0)
    assert p.progress() == 0.0
    p.play()
    p.step_json(float("nan"))
    assert p.is_finished() and not p.is_playing()


def test_player_empty_clip_and_number_forms():
    p = kinetra.AnimationPlayer('{"name":"","body_animations":[]}')
    assert p.step_json(1.0) == "[]" and p.progress() == 1.0 and p.is_finished()
    doc = {"name": "n", "body_animations": [{"body_id": 'a"b\\c\n', "scale": {"keyframes": [
        {"time": 0, "value": [1e-7, 1e21, -0.0], "ease": "step"}], "looping": True}}, {"body_id": "only"}]}
    s = kinetra.AnimationPlayer(json.dumps(doc)).step_json(0.0)
    assert s == ('[{"body_id":"a\\"b\\\\c\\n","position":null,"rotation":null,'
                 '"scale":[0.0000001,1000000000000000000000,-0]},'
                 '{"body_id":"only","position":null,"rotation":null,"scale":null}]')
    assert json.loads(s)[0]["body_id"] == 'a"b\\c\n'
    big = {"name": "n", "body_animations": [{"body_id": "o", "position": {"keyframes": [
        {"time": 0, "value": [-1.7e308, 0, 0], "ease": "linear"}, {"time": 1, "value": [1.7e308, 0, 0], "ease": "linear"}], "looping": False}}]}
    p = kinetra.AnimationPlayer(json.dumps(big))
    p.play()
    assert json.loads(p.step_json(0.5))[0]["position"][0] is None  # overflow has no JSON form


def test_clip_forms():
    arr = '["n",[["b",[[[0.5,[1,2,3],"step"]],true],null,null]]]'
    obj = '{"name":"n","body_animations":[{"body_id":"b","position":{"keyframes":[{"time":0.5,"value":[1,2,3],"ease":"step"}],"looping":true}}]}'
    assert kinetra.AnimationPlayer(arr).step_json(0) == kinetra.AnimationPlayer(obj).step_json(0)
    doc = ' \n{"zz":{"deep":[1,{"x":null}],"s":"\\u00e9"},"body_animations":[{"body_id":"r","extra":1e5,'\
          '"position":null,"rotation":{"looping":false,"keyframes":[{"ease":{"linear":null},"value":[0,0,0,1],"time":-1}]}}],"name":"x"}\t'
    assert kinetra.AnimationPlayer(doc).step_json(0) == '[{"body_id":"r","position":null,"rotation":[0,0,0,1],"scale":null}]'


def err(doc):
    with pytest.raises(ValueError) as e:
        kinetra.AnimationPlayer(doc)
    return str(e.value)


KF = '{"name":"a","body_animations":[{"body_id":"b","position":{"keyframes":[%s],"looping":false}}]}'


@pytest.mark.parametrize("doc, msg", [
    ("", "EOF while parsing a value at line 1 column 0"),
    ('{"name":"a"', "EOF while parsing an object at line 1 column 11"),
    ('{"name":"a"}', "missing field `body_animations` at line 1 column 12"),
    ('{"body_animations":[]}', "missing field `name` at line 1 column 22"),
    ('{"name":"a","body_animations":[],"name":null}', "duplicate field `name` at line 1 column 39"),
    ('{"name":"a","body_animations":[{"body_id":"b","position":null,"position":null}]}',
     "duplicate field `position` at line 1 column 72"),
    (KF % '{"time":0,"value":[1,2,3]}', "missing field `ease` at line 1 column 97"),
    (KF % '{"time":0}', "missing field `value` at line 1 column 81"),
    (KF % '{"time":0,"value":[1,2],"ease":"step"}', "invalid length 2, expected an array of length 3 at line 1 column 94"),
    (KF % '{"time":0,"value":[1,2,3,4],"ease":"step"}', "trailing characters at line 1 column 97"),
    (KF % '{"time":0,"value":[1,2,3],"ease":"Linear"}',
     "unknown variant `Linear`, expected one of `linear`, `ease_in`, `ease_out`, `ease_in_out`, `step` at line 1 column 112"),
    (KF % '{"time":0,"value":[1,2,3],"ease":5}', "expected value at line 1 column 105"),
    (KF % '{"time":"0","value":[1,2,3],"ease":"step"}', 'invalid type: string "0", expected f64 at line 1 column 82'),
    (KF % '[0,[1,2,3]]', "invalid length 2, expected struct Vec3Keyframe with 3 elements at line 1 column 82"),
    ('{"name":"a","body_animations":[{"body_id":"b","scale":{"keyframes":[],"looping":1}}]}',
     "invalid type: integer `1`, expected a boolean at line 1 column 81"),
    ('{"name":"a","body_animations":{}}', "invalid type: map, expected a sequence at line 1 column 30"),
    ('{"name":"a","body_animations":[5]}', "invalid type: integer `5`, expected struct BodyAnimation at line 1 column 32"),
    ('{"name":"a","body_animations":[{"body_id":"b","rotation":2.5}]}',
     "invalid type: floating point `2.5`, expected struct QuatTrack at line 1 column 60"),
    ('{"name":"a","body_animations":[]} x', "trailing characters at line 1 column 35"),
    ('{"name":"a",\n"body_animations":[]\n,}', "trailing comma at line 3 column 2"),
    ('{"name":"a" "body_animations":[]}', "expected `,` or `}` at line 1 column 13"),
    ('{"name" "a"}', "expected `:` at line 1 column 9"),
    ('{"name":"a","body_animations":[],"x":[1,2}', "expected `,` or `]` at line 1 column 42"),
    ('{"name":"a","body_animations":[],"x":1e999}', "number out of range at line 1 column 42"),
    ('{"name":"a","body_animations":[],"x":tru}', "expected ident at line 1 column 41"),
    ('{"name":"a\u00e9","body_animations":[]}x', "trailing characters at line 1 column 35"),
    ('{"name":"a","body_animations":[]}\x00', "trailing characters at line 1 column 34"),
    ('["a"]', "invalid length 1, expected struct AnimationClip with 2 elements at line 1 column 5"),
    ('["a",[],3]', "trailing characters at line 1 column 9"),
    ('null', "invalid type: null, expected struct AnimationClip at line 1 column 4"),
])
def test_clip_errors(doc, msg):
    # Columns count characters up to and including the one where reading stopped.
    assert err(doc) == msg


def test_deep_unknown_values_are_bounded():
    deep = '{"name":"a","body_animations":[],"x":' + "[" * 100000 + "]" * 100000 + "}"
    assert err(deep).startswith("recursion limit exceeded at line 1 column")
    ok = '{"name":"a","body_animations":[],"x":' + "[" * 100 + "]" * 100 + "}"
    assert kinetra.AnimationPlayer(ok).step_json(0) == "[]"
