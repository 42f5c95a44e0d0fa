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


def finite_pose(c):
    return all(math.isfinite(x) for q in c.joint_world_positions() for x in q)


@pytest.mark.parametrize("target", [(0.0, 0.0, 0.0), (1e-300, 0.0, 0.0), (0.0, -3e-300, 1e-300)])
def test_two_bone_target_on_the_root_of_equal_bones(target):
    # The triangle folds flat: the tip comes back to the root and the elbow takes the bend of a
    # target too close to have a direction (+Z from the +X fallback).
    c = chain((1, 3.2, 0), (1, 3.2, 0))
    r = json.loads(c.solve_two_bone_json(list(target)))
    assert r["converged"] is True and r["iterations"] == 1
    assert r["positions"][1] == [0.0, 0.0, 1.0]
    assert r["positions"][2] == pytest.approx([0.0, 0.0, 0.0], abs=1e-15)
    # The pose left behind is a normal starting point for the next solve.
    r = json.loads(c.solve_two_bone_json([1.0, 1.0, 0.0]))
    assert r["converged"] is True and finite_pose(c)


SCALE = 2.0**600  # squares of lengths this long overflow


@pytest.mark.parametrize("target", [(1.0, 0.5, 0.25), (0.3, -1.2, 0.8), (0.0, 0.0, 2.4), (0.0, 0.2, 0.0)])
def test_two_bone_on_long_bones_is_the_scaled_unit_solve(target):
    unit = json.loads(chain((1, 3.2, 0), (1.5, 3.2, 0)).solve_two_bone_json(list(target)))
    big = chain((SCALE, 3.2, 0), (1.5 * SCALE, 3.2, 0))
    r = json.loads(big.solve_two_bone_json([x * SCALE for x in target]))
    assert r["iterations"] == 1
    for q, u in zip(r["positions"], unit["positions"]):
        assert [x / SCALE for x in q] == pytest.approx(u, rel=1e-12, abs=1e-12)
    assert r["residual"] / SCALE == pytest.approx(unit["residual"], rel=1e-9, abs=1e-12)


def test_fabrik_on_long_bones_keeps_their_lengths():
    c = chain((SCALE, 3.2, 0), (SCALE, 3.2, 0), (SCALE, 3.2, 0))
    r = json.loads(c.solve_fabrik_json([10 * SCALE, 0.0, 0.0]))  # out of reach: a straight stretch
    assert [[x / SCALE for x in q] for q in r["positions"]] == [[0, 0, 0], [1, 0, 0], [2, 0, 0], [3, 0, 0]]
    assert r["residual"] == 7 * SCALE
    r = json.loads(c.solve_fabrik_json([1.5 * SCALE, SCALE, 0.5 * SCALE]))
    p = r["positions"]
    for a, b in zip(p, p[1:]):
        assert math.dist([x / SCALE for x in a], [x / SCALE for x in b]) == pytest.approx(1.0, rel=1e-12)
    assert math.dist([x / SCALE for x in p[-1]], [1.5, 1.0, 0.5]) < 1e-4


@pytest.mark.parametrize(
    "segs, root, target",
    [
        # zero-length bones: joints coincide
        (((0, 3.2, 0), (0, 3.2, 0), (1, 3.2, 0)), (0, 0, 0), (0.5, 0.5, 0)),
        (((1, 0.3, 0), (0, 0.3, 0), (1, 0.3, 0)), (0, 0, 0), (1.0, 0.5, 0)),
        (((0, 0.0, 0),), (0, 0, 0), (0, 0, 0)),
        # targets on the root and on joints of the hanging pose
        (((1, 0.5, 0), (1, 0.5, 0)), (0, 0, 0), (0, 0, 0)),
        (((1, 0.5, 0), (1, 0.5, 0)), (0, 0, 0), (0, -1, 0)),
        (((1, 0.0, 0), (1, 0.0, 0), (1, 0.0, 0)), (0, 0, 0), (0, -2, 0)),
        # negative lengths are accepted by the constructor
        (((-1, 3.2, 0), (2, 3.2, 0)), (0, 0, 0), (0.1, 0, 0)),
        # far and tiny scales
        (((1e200, 1.0, 0), (1e200, 1.0, 0)), (1e150, 0, 0), (0, 1e200, 0)),
        (((1e-200, 3.2, 0), (1e-200, 3.2, 0)), (0, 0, 0), (1e-200, 0, 0)),
        (((1e300, 3.2, 0), (1e300, 3.2, 0)), (0, 0, 0), (1e308, 1e308, 0)),
    ],
)
def test_every_solve_of_finite_input_leaves_a_finite_pose(segs, root, target):
    c = chain(*segs, root=root)
    for solve in [c.solve_fabrik_json, c.solve_two_bone_json] * 2:
        try:
            r = json.loads(solve(list(target)))
        except ValueError:  # two-bone solve of bones it cannot hold
            continue
        assert r["positions"] == c.joint_world_positions()
        assert finite_pose(c), solve


@pytest.mark.parametrize(
    "method, segs, root, target",
    [
        # elbow bent toward +Y from a root near the largest double
        ("two_bone", ((1e308, 3.2, 0), (1e308, 3.2, 0)), (0.0, 1.7e308, 0.0), (0.0, 1.7e308, 1e308)),
        # a straight reach upward whose passes overshoot past the largest double
        ("fabrik", ((5e307, 3.2, 0), (5e307, 3.2, 0)), (0.0, 1e308, 0.0), (0.0, 1.7e308, 0.0)),
    ],
)
def test_a_pose_beyond_the_range_of_doubles_is_refused_unchanged(method, segs, root, target):
    c = chain(*segs, root=root)
    before = c.joint_world_positions()
    r = json.loads(getattr(c, f"solve_{method}_json")(list(target)))
    assert r == {"converged": False, "iterations": 0, "positions": before, "residual": None}
    assert c.joint_world_positions() == before
