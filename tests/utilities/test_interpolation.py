import math

import pytest

import kinetra


def test_registration_order():
    names = ["SpringFollower", "SpringFollower3", "lerp", "lerp3", "exp_decay", "exp_decay3", "remap", "smoothstep"]
    idx = [kinetra.__all__.index(n) for n in names]
    assert idx == sorted(idx) and idx[-1] - idx[0] == len(names) - 1


def test_spring_steps():
    s = kinetra.SpringFollower(0.0, 100.0)
    s.set_target(1.0)
    assert s.step(0.01) == 0.01
    assert s.step(0.01) == 0.01 + 0.01 * ((1.0 + (-100 * (0.01 - 1.0) - 20 * 1.0) * 0.01))
    # set_value keeps the velocity, so the follower moves on.
    s.set_value(1.0)
    assert s.step(0.01) != 1.0


def test_spring_clamps_and_damping():
    s = kinetra.SpringFollower(3.0, -5.0)
    s.set_target(10.0)
    assert s.step(0.1) == 3.0
    s = kinetra.SpringFollower.with_damping(0.0, 1.0, -2.0)  # stored as 0: undamped
    s.set_target(1.0)
    xs = [s.step(0.05) for _ in range(400)]
    assert max(xs) > 1.5 and min(xs[200:]) < 0.5
    n = kinetra.SpringFollower(0.0, float("nan"))
    n.set_target(1.0)
    assert n.step(1.0) == 0.0


def test_spring3():
    s = kinetra.SpringFollower3([0.0, 1.0, 2.0], 100.0)
    assert s.step(0.01) == [0.0, 1.0, 2.0]
    s.set_target([1.0, 1.0, 2.0])
    assert s.step(0.01) == [0.01, 1.0, 2.0]
    s.set_value([5.0, 5.0, 5.0])
    with pytest.raises(ValueError, match=r"expected a sequence of length 3 \(got 2\)"):
        s.set_target([1.0, 2.0])


def test_functions():
    assert kinetra.lerp(0, 10, 1.5) == 15.0
    assert kinetra.lerp3([0, 0, 0], [2, 4, 6], 0.5) == [1.0, 2.0, 3.0]
    assert kinetra.remap(5, 0, 10, 100, 200) == 150.0
    assert kinetra.remap(5, 3, 3, 7, 9) == 7.0
    assert kinetra.remap(20, 0, 10, 0, 1) == 2.0
    assert math.isnan(kinetra.remap(5, float("nan"), 3, 7, 9))
    assert kinetra.exp_decay(10, 0, 1, 0) == 10.0
    assert kinetra.exp_decay(10, 0, math.log(2), 1) == pytest.approx(5.0, rel=1e-15)
    f = math.exp(-0.5 * 2.0)
    assert kinetra.exp_decay3([1, 2, 3], [0, 0, 1], 0.5, 2.0) == [1 * f, 2 * f, 2 * f + 1]
    assert kinetra.smoothstep(0, 1, 0.5) == 0.5
    assert kinetra.smoothstep(0, 1, 2) == 1.0
    assert kinetra.smoothstep(1, 0, 0.25) == 27 / 32
    assert kinetra.smoothstep(1, 1, 2) == 1.0
    assert kinetra.smoothstep(1, 1, 0) == 0.0
    assert math.isnan(kinetra.smoothstep(1, 1, 1))
