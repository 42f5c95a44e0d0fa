import math

import pytest

from kinetra import geometry

HF = geometry.PyHeightfield


def is_panic(e):
    return isinstance(e, BaseException) and not isinstance(e, Exception)


def test_new_field():
    f = HF(3, 2, 1.0, 1.0, 1.0)
    assert f.data == [0.0] * 6 and (f.cols, f.rows) == (3, 2)
    assert f.height_at(0.7, 0.3) == 0.0 and f.height_at(-50, 90) == 0.0
    n = f.normal_at(0.5, 0.5)
    assert n == [0.0, 1.0, 0.0] and math.copysign(1, n[0]) == -1 and math.copysign(1, n[2]) == -1


def test_set_height_and_scale_y():
    f = HF(3, 2, 1.0, 1.0, 2.0)
    f.set_height(2, 1, 5.0)
    assert f.data[5] == 5.0
    assert f.height_at(2.0, 1.0) == 10.0
    f.set_height(3, 0, 1.0)
    assert f.data == [0.0] * 5 + [5.0]
    with pytest.raises(OverflowError):
        f.set_height(-1, 0, 1.0)
    with pytest.raises(AttributeError):
        f.data = []


def test_interpolation_and_clamping():
    f = HF(2, 2, 1.0, 1.0, 1.0)
    f.set_height(1, 0, 1.0)
    f.set_height(1, 1, 1.0)
    assert f.height_at(0.5, 0.5) == 0.5
    assert f.height_at(-3.0, 0.5) == 0.0
    assert f.height_at(7.0, 0.5) == 1.0


def test_slope_normal():
    f = HF(6, 4, 1.0, 1.0, 1.0)
    for i in range(6):
        for j in range(4):
            f.set_height(i, j, 0.5 * i)
    assert f.normal_at(2.3, 1.5) == pytest.approx([-0.5 / math.sqrt(1.25), 1 / math.sqrt(1.25), 0.0])


def test_raycast_running_sum():
    f = HF(10, 10, 1.0, 1.0, 1.0)
    t = f.raycast([0.5, 10.0, 0.5], [0, -2, 0])
    s = 0.0
    for _ in range(251):
        s += 0.04
    assert t == s and t < 251 * 0.04
    assert f.raycast([0.5, -1.0, 0.5], [1, 0, 0]) == 0.0
    assert f.raycast([0.5, 1.0, 0.5], [1, 0, 0]) is None
    assert f.raycast([0.5, 1.0], [1, 0, 0]) is None
    assert f.raycast([0.5, 1.0, 0.5], [0, 0, 0]) is None


def test_empty_field_fails_with_panic():
    f = HF(0, 5, 1.0, 1.0, 1.0)
    assert f.data == [] and f.set_height(0, 0, 1.0) is None
    for call in (lambda: f.height_at(0, 0), lambda: f.normal_at(0, 0),
                 lambda: f.raycast([0, 1, 0], [0, -1, 0])):
        with pytest.raises(BaseException) as e:
            call()
        assert is_panic(e.value)
    assert f.raycast([0, 1], [0, -1, 0]) is None


def test_resized_dimensions_are_checked():
    f = HF(2, 2, 1.0, 1.0, 1.0)
    f.set_height(1, 1, 4.0)
    f.rows = 1  # the same data read as one row
    assert len(f.data) == 4 and f.height_at(0.5, 0.5) == 0.0
    f.cols, f.rows = 4, 1
    assert f.height_at(3.0, 0.0) == 4.0
    f.cols, f.rows = 3, 2  # row 1 would need samples 3 to 5
    with pytest.raises(BaseException) as e:
        f.height_at(0.0, 0.0)
    assert is_panic(e.value)
    f.cols, f.rows = 2**64 - 1, 2**64 - 1
    for call in (lambda: f.height_at(5.0, 5.0), lambda: f.set_height(1, 1, 2.0)):
        with pytest.raises(BaseException) as e:
            call()
        assert is_panic(e.value)
    assert f.data == [0.0, 0.0, 0.0, 4.0]


@pytest.mark.parametrize("cols, rows", [(2**32, 2**32), (2**64 - 1, 2), (2**40, 1)])
def test_too_large_is_memory_error(cols, rows):
    with pytest.raises(MemoryError):
        HF(cols, rows, 1.0, 1.0, 1.0)
