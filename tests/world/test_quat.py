import math

import pytest

from kinetra import world


def test_mul():
    assert world.quat_mul([0, 0, 0, 1], [0.1, 0.2, 0.3, 0.9]) == [0.1, 0.2, 0.3, 0.9]
    assert world.quat_mul((1, 0, 0, 0), (0, 1, 0, 0)) == [0, 0, 1, 0]


def test_conjugate_flips_signs():
    q = world.quat_conjugate([0, 0, 0, 1])
    assert q == [0, 0, 0, 1] and [math.copysign(1, x) for x in q] == [-1, -1, -1, 1]


@pytest.mark.parametrize(
    "q, expected",
    [([0, 0, 0, 0], [0, 0, 0, 1]), ([0, 0, 0, 2], [0, 0, 0, 1]), ([1e-13, 0, 0, 0], [0, 0, 0, 1]),
     ([3, 0, 4, 0], [0.6, 0, 0.8, 0])],
)
def test_normalize(q, expected):
    assert world.quat_normalize(q) == expected


def test_axis_angle_and_rotation():
    assert world.quat_from_axis_angle([0, 0, 0], 1.0) == [0, 0, 0, 1]
    assert world.quat_from_axis_angle([0, 0, 2], math.pi) == pytest.approx([0, 0, 1, 0])
    quarter = world.quat_from_axis_angle([0, 0, 1], math.pi / 2)
    assert world.quat_rotate_vec(quarter, [1, 0, 0]) == pytest.approx([0, 1, 0])
    assert world.quat_rotate_vec([0, 0, 0, 2], [1, 2, 3]) == [1, 2, 3]


def test_argument_errors():
    with pytest.raises(ValueError):
        world.quat_mul([0, 0, 1], [0, 0, 0, 1])
    with pytest.raises(TypeError):
        world.quat_normalize("abcd")
    with pytest.raises(TypeError):
        world.quat_from_axis_angle([0, 0, 1], "1")
