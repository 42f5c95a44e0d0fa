import json
import time

import pytest

from kinetra import ProfilerSession

CSV = "name,call_count,total_ns,max_ns\nframe,1,0,0\n"


def root_only(frame_ns):
    return {"frame_ns": frame_ns,
            "root": {"name": "frame", "call_count": 1, "total_ns": 0, "max_ns": 0, "children": []}}


@pytest.mark.parametrize("begun", [False, True])
def test_fixed_texts(begun):
    p = ProfilerSession()
    if begun:
        p.begin_frame()
    assert p.end_frame_csv() == CSV
    if begun:
        p.begin_frame()
    assert p.end_frame_folded_stacks() == "frame 0\n"


def test_json_measures_the_frame():
    p = ProfilerSession()
    assert p.end_frame_json() == json.dumps(root_only(0), separators=(",", ":"))
    p.begin_frame()
    time.sleep(0.002)
    t0 = time.monotonic_ns()
    text = p.end_frame_json()
    doc = json.loads(text)
    assert doc["frame_ns"] >= 2_000_000
    assert text == json.dumps(root_only(doc["frame_ns"]), separators=(",", ":"))
    # ended: the next report has no frame
    assert json.loads(p.end_frame_json())["frame_ns"] == 0
    # begin_frame again restarts the frame
    p.begin_frame()
    time.sleep(0.002)
    p.begin_frame()
    assert json.loads(p.end_frame_json())["frame_ns"] < time.monotonic_ns() - t0


def test_node_count_and_signatures():
    p = ProfilerSession()
    assert p.node_count() == 0
    p.begin_frame()
    assert p.node_count() == 0
    p.end_frame_csv()
    assert p.node_count() == 0
    assert ProfilerSession.__text_signature__ == "()"
    for m in ("begin_frame", "end_frame_json", "end_frame_csv", "end_frame_folded_stacks", "node_count"):
        assert getattr(ProfilerSession, m).__text_signature__ == "($self)"
    with pytest.raises(TypeError):
        ProfilerSession(1)
