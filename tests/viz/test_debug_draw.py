import json

import numpy as np
import pytest

import kinetra

RED = [1.0, 0.0, 0.0, 1.0]


def test_new_list_and_session():
    d = kinetra.DrawList()
    assert d.len() == 0 and d.is_empty() is True
    assert d.to_json() == "[]" and d.drain_single_json() == "[]"
    s = kinetra.DebugDrawSession()
    assert s.step() == 0
    assert s.end_step_json() == '{"step":0,"commands":[]}'
    a = s.vertex_buffer_to_numpy()
    assert a.shape == (0, 3) and a.dtype == np.float64
    with pytest.raises(TypeError):
        len(d)


def test_list_json_and_drain():
    d = kinetra.DrawList()
    d.add_line([0, 0, 0], [1, 2, 3], RED)
    d.add_text((1, 1, 1), 'say "hi"\\\n', [0.1, 0.2, 0.3, 1.0])
    d.add_sphere([0, 1, 0], 0.5, RED)
    d.add_aabb(min=[0, 0, 0], max=[1, 1, 1], color=RED)
    d.add_arrow(**{"from": [0, 0, 0], "to": [1e-7, 0, 0], "head_size": 2, "color": RED})
    text = d.to_json()
    assert text.startswith(
        '[{"Line":{"start":[0.0,0.0,0.0],"end":[1.0,2.0,3.0],"color":[1.0,0.0,0.0,1.0],"duration":"Single"}},'
        '{"Text":{"position":[1.0,1.0,1.0],"label":"say \\"hi\\"\\\\\\n","color":[0.1,0.2,0.3,1.0],'
        '"duration":"Single"}},'
    )
    assert '{"Arrow":{"from":[0.0,0.0,0.0],"to":[1e-7,0.0,0.0],"head_size":2.0,' in text
    assert " " not in text.replace("say ", "")
    doc = json.loads(text)
    assert [next(iter(c)) for c in doc] == ["Line", "Text", "Sphere", "Aabb", "Arrow"]
    assert doc[1]["Text"]["label"] == 'say "hi"\\\n'
    assert list(doc[2]["Sphere"]) == ["center", "radius", "color", "duration"]
    assert d.len() == 5 and d.to_json() == text
    assert d.drain_single_json() == text
    assert d.len() == 0 and d.is_empty()
    d.add_line([0, 0, 0], [1, 1, 1], RED)
    d.clear()
    assert d.to_json() == "[]"


def test_colours_are_32_bit():
    d = kinetra.DrawList()
    d.add_sphere([0, 0, 0], float("inf"), [0.1, float("nan"), 1e39, -0.0])
    assert d.to_json() == (
        '[{"Sphere":{"center":[0.0,0.0,0.0],"radius":null,"color":[0.1,null,null,-0.0],"duration":"Single"}}]'
    )
    d.add_text([0, 0, 0], "\u00e9\u4e2d", [1 / 3, 1e-8, 3e20, 1])
    doc = json.loads(d.to_json())
    assert doc[1]["Text"]["label"] == "\u00e9\u4e2d"
    assert "\u00e9\u4e2d" in d.to_json()
    col = doc[1]["Text"]["color"]
    assert np.float32(col[0]) == np.float32(1 / 3) and str(col[0]).startswith("0.33333")


@pytest.mark.parametrize(
    "call,exc",
    [
        (lambda d: d.add_line([0, 0, 0], [1, 1, 1], [1, 0, 0]), ValueError),
        (lambda d: d.add_line([0, 0], [1, 1, 1], RED), ValueError),
        (lambda d: d.add_line("abc", [1, 1, 1], RED), TypeError),
        (lambda d: d.add_text([0, 0, 0], b"x", RED), TypeError),
        (lambda d: d.add_sphere([0, 0, 0], "r", RED), TypeError),
    ],
)
def test_argument_errors_append_nothing(call, exc):
    d = kinetra.DrawList()
    with pytest.raises(exc):
        call(d)
    assert d.len() == 0


def test_session_steps():
    s = kinetra.DebugDrawSession()
    s.add_line([9, 9, 9], [0, 0, 0], RED)
    s.begin_step(5)  # commands added before it belong to the step current at its end
    s.add_sphere([1, 1, 1], 1.0, RED)
    frame = s.end_step_json()
    assert frame.startswith('{"step":5,"commands":[{"Line":')
    assert [next(iter(c)) for c in json.loads(frame)["commands"]] == ["Line", "Sphere"]
    assert s.end_step_json() == '{"step":5,"commands":[]}'
    s.begin_step(2)
    assert s.step() == 2
    s.add_aabb([1, 2, 3], [4, 5, 6], RED)
    s.add_arrow([7, 8, 9], [0, 0, 0], 0.2, RED)
    a = s.vertex_buffer_to_numpy()
    assert a.shape == (2, 3) and a.tolist() == [[1.0, 2.0, 3.0], [7.0, 8.0, 9.0]]
    a[0, 0] = 100.0  # the array is a copy
    assert s.vertex_buffer_to_numpy()[0, 0] == 1.0
    s.end_step_json()
    assert s.vertex_buffer_to_numpy().shape == (0, 3)
    with pytest.raises(OverflowError):
        s.begin_step(-1)
    with pytest.raises(OverflowError):
        s.begin_step(2**64)
    s.begin_step(2**64 - 1)
    assert s.end_step_json() == '{"step":18446744073709551615,"commands":[]}'
    assert not hasattr(s, "add_text") and not hasattr(s, "to_json")


def test_docstrings():
    assert kinetra.DrawList.__text_signature__ == "()"
    assert kinetra.DrawList.add_arrow.__text_signature__ == "($self, from, to, head_size, color)"
    assert kinetra.DebugDrawSession.begin_step.__text_signature__ == "($self, step)"
    i = kinetra.__all__.index("DrawList")
    assert kinetra.__all__[i + 1] == "DebugDrawSession"
