import json
import math

import pytest

import kinetra


def chain(*segs, root=(0.0, 0.0, 0.0)):
    return kinetra.IkChain(root, [tuple(map(float, s)) for s in segs])


def test_construction():
    c = chain((1.0, 3.2, 0.0), (1.0, 3.2, 0.0))
    assert c.joint_world_positions() == [[0.0, 0.0, 0.0], [0.0, -1.0, 0.0], [0.0, -2.0, 0.0]]
    assert c.total_reach() == 2.0 and c.segment_count() == 2
    with pytest.raises(TypeError):
        kinetra.IkChain((0, 0, 0), [[1.0, 3.2, 0.0]])
    with pytest.raises(TypeError):
        kinetra.IkChain((0, 0, 0), "abc")
    with pytest.raises(ValueError):
        kinetra.IkChain((0, 0, 0), [(1.0, 3.2)])


def test_empty_chain():
    c = kinetra.IkChain([0, 0, 0], [])
    assert math.copysign(1.0, c.total_reach()) == -1.0
    assert c.solve_fabrik_json([3, 4, 0]) == '{"converged":false,"iterations":0,"positions":[[0.0,0.0,0.0]],"residual":5.0}'


def test_out_of_reach_stretches():
    c = chain((1, 3.2, 0), (2, 3.2, 0))
    r = json.loads(c.solve_fabrik_json([10, 0, 0]))
    assert r["iterations"] == 0 and r["converged"] is False
    assert r["positions"] == [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [3.0, 0.0, 0.0]]
    assert r["residual"] == 7.0


def test_fabrik_converges_and_keeps_the_pose():
    c = chain((1, 3.2, 0), (1, 3.2, 0), (1, 3.2, 0))
    r = json.loads(c.solve_fabrik_json([1.5, 1.0, 0.5]))
    assert r["converged"] is True and 1 <= r["iterations"] <= 20 and r["residual"] < 1e-4
    tip = r["positions"][-1]
    assert math.dist(tip, [1.5, 1.0, 0.5]) == r["residual"]
    assert c.joint_world_positions() == r["positions"]
    for a, b in zip(r["positions"], r["positions"][1:]):
        assert math.dist(a, b) == pytest.approx(1.0, abs=1e-12)
    # The next solve starts from this pose: at the same target it converges at once.
    r2 = json.loads(c.solve_fabrik_json([1.5, 1.0, 0.5]))
    assert r2["iterations"] == 1


def test_fabrik_exhausts_iterations():
    # A zero cone limit holds the chain straight, so a bent target is never met.
    c = chain((1, 0.0, 0), (1, 0.0, 0), (1, 0.0, 0))
    r = json.loads(c.solve_fabrik_json([1.0, 1.0, 0.0]))
    assert r["iterations"] == 20 and r["converged"] is False
    p = r["positions"]
    d1 = [p[1][i] - p[0][i] for i in range(3)]
    d2 = [p[2][i] - p[1][i] for i in range(3)]
    cos = sum(a * b for a, b in zip(d1, d2)) / (math.hypot(*d1) * math.hypot(*d2))
    assert cos == pytest.approx(1.0, abs=1e-9)


def test_two_bone():
    c = chain((2, 3.2, 0), (1, 3.2, 0))
    r = json.loads(c.solve_two_bone_json([0.5, 0, 0]))
    assert r["iterations"] == 1 and r["converged"] is False
    assert math.hypot(*r["positions"][2]) == pytest.approx(1.0)
    assert r["residual"] == pytest.approx(0.5)
    c = chain((1, 3.2, 0), (1, 3.2, 0))
    r = json.loads(c.solve_two_bone_json([1.0, 0.0, 0.0]))
    assert r["converged"] is True and r["positions"][1][2] > 0  # elbow toward +Z
    c = chain((1, 3.2, 0), (1, 3.2, 0))
    r = json.loads(c.solve_two_bone_json([0.0, -1.5, 0.0]))
    assert r["converged"] is True and r["positions"][1][2] > 0
    c = chain((1, 3.2, 0), (1, 3.2, 0))
    r = json.loads(c.solve_two_bone_json([5.0, 0.0, 0.0]))
    assert r["converged"] is False and r["residual"] == pytest.approx(3.0, abs=1e-6)


def test_two_bone_refusals():
    c = chain((1, 3.2, 0), (1, 3.2, 0), (1, 3.2, 0))
    before = c.joint_world_positions()
    r = c.solve_two_bone_json([1, 1, 1])
    assert json.loads(r) == {"converged": False, "iterations": 0, "positions": before, "residual": None}
    for segs in [((0.0, 3.2, 0), (0.0, 3.2, 0)), ((float("nan"), 3.2, 0), (1, 3.2, 0))]:
        c = chain(*segs)
        with pytest.raises(ValueError, match="two-bone solve needs bone lengths"):
            c.solve_two_bone_json([1, 0, 0])
