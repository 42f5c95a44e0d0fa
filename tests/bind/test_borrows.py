"""Borrow flags: conflicts through re-entrant conversions and self-arguments, and release on every
exit path."""
import pytest

import kinetra_bindtest as bt

SHARED_CONFLICT = "Already mutably borrowed"  # a shared borrow refused
EXCL_CONFLICT = "Already borrowed"  # an exclusive borrow refused


class Reenter:
    """An int/float whose conversion first runs `fn` (which may touch a borrowed object)."""

    def __init__(self, fn, value=1):
        self.fn, self.value = fn, value

    def __index__(self):
        self.fn()
        return self.value

    def __float__(self):
        self.fn()
        return float(self.value)


def test_exclusive_receiver_refuses_a_reentrant_read():
    c = bt.Cell(5)
    for read in (c.get, lambda: c.value, lambda: c.read(0)):
        with pytest.raises(RuntimeError, match=f"^{SHARED_CONFLICT}$"):
            c.write(Reenter(read, 9))
    assert c.value == 5


def test_shared_receiver_refuses_a_reentrant_write_but_allows_reads():
    c = bt.Cell(5)
    for write in (lambda: c.write(1), lambda: setattr(c, "value", 1), lambda: c.swap(bt.Cell())):
        with pytest.raises(RuntimeError, match=f"^{EXCL_CONFLICT}$"):
            c.read(Reenter(write))
    assert c.value == 5
    assert c.read(Reenter(c.get, 2)) == 7.0  # shared + shared


def test_conflict_caught_inside_the_conversion_lets_the_call_finish():
    c = bt.Cell(5)
    seen = []

    def peek():
        try:
            c.get()
        except RuntimeError as e:
            seen.append(str(e))

    c.write(Reenter(peek, 4))
    assert seen == [SHARED_CONFLICT]
    assert c.value == 4


@pytest.mark.parametrize(
    "method, message",
    [
        ("merge", SHARED_CONFLICT),  # self exclusive, argument held shared
        ("absorb", SHARED_CONFLICT),  # argument copied under a shared borrow
        ("swap", EXCL_CONFLICT),  # argument held exclusive
    ],
)
def test_self_as_argument(method, message):
    c = bt.Cell(3)
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        getattr(c, method)(c)
    assert c.value == 3
    other = bt.Cell(4)
    getattr(c, method)(other)  # a distinct object is fine
    assert c.value in (7, 4)


def test_self_as_shared_argument_of_a_shared_method():
    c = bt.Cell(3)
    assert c.same(c) is True


def test_argument_objects_are_borrowed_during_conversion():
    # A static method: `cell` is borrowed (exclusive, held) before `by` is converted.
    c = bt.Cell(1)
    with pytest.raises(RuntimeError, match=f"^{SHARED_CONFLICT}$"):
        bt.Cell.bump(c, Reenter(c.get, 3))
    assert c.value == 1
    bt.Cell.bump(c, 3)
    assert c.value == 4


def test_setter_converts_before_borrowing():
    c = bt.Cell(1)
    c.value = Reenter(lambda: c.value, 11)  # reading during the conversion is fine
    assert c.value == 11
    c.value = Reenter(lambda: c.write(3), 12)  # the inner write happens first
    assert c.value == 12


def _conversion_error(c):
    c.write_two(1, "a")


def _body_error(c):
    c.fail()


def _conflict(c):
    c.swap(c)


def _reentrant_conflict(c):
    c.write(Reenter(c.get))


def _reentrant_raise(c):
    def boom():
        raise KeyError("from __index__")

    c.read(Reenter(boom))


def _argument_error(c):
    c.merge(bt.Point())


def _setter_error(c):
    c.value = "x"


def _setter_body_error(c):
    c.limited = 101


def _getter_panic(c):
    c.write(13)
    c.limited


@pytest.mark.parametrize(
    "fail, exc",
    [
        (_conversion_error, TypeError),
        (_body_error, ValueError),
        (_conflict, RuntimeError),
        (_reentrant_conflict, RuntimeError),
        (_reentrant_raise, KeyError),
        (_argument_error, TypeError),
        (_setter_error, TypeError),
        (_setter_body_error, ValueError),
        (_getter_panic, BaseException),
    ],
)
def test_borrows_are_released_after_errors(fail, exc):
    c, other = bt.Cell(2), bt.Cell(5)
    with pytest.raises(exc):
        fail(c)
    # An exclusive borrow succeeds only when no borrow of any kind is left behind.
    c.swap(other)
    other.swap(c)
    c.write(6)
    assert c.value == 6 and other.value == 5


def test_failed_conversion_changes_nothing():
    c = bt.Cell(2)
    with pytest.raises(TypeError):
        c.write_two(1, "a")  # x converted, y refused: the body never ran
    assert c.value == 2
