"""Where the binding layer copies a record and where it only borrows: counts of the copies, moves
and destructions of a probe record. An argument taken by reference is the Python object's own
record; one taken by value is copied once from it; a result is moved into its new object; an
attribute read or written is one copy."""
import pytest

import kinetra_bindtest as bt


def _set(obj, name, value):
    setattr(obj, name, value)


# (call on a Counted x, a Counted y and a CountedBox box, (copies, moves, destructions) during the
# call, records that the result keeps alive)
CASES = {
    "shared argument": (lambda x, y, box: bt.counted_shared(x), (0, 0, 0), 0),
    "exclusive argument": (lambda x, y, box: bt.counted_exclusive(x), (0, 0, 0), 0),
    "receiver": (lambda x, y, box: x.value, (0, 0, 0), 0),
    "argument by value": (lambda x, y, box: bt.counted_copy(x), (1, 1, 2), 0),
    "method argument by value": (lambda x, y, box: x.absorb(y), (1, 1, 2), 0),
    "argument by rvalue reference": (lambda x, y, box: bt.counted_consume(x), (1, 1, 2), 0),
    "optional argument": (lambda x, y, box: bt.counted_optional(x), (1, 2, 3), 0),
    "optional argument None": (lambda x, y, box: bt.counted_optional(None), (0, 0, 0), 0),
    "list argument": (lambda x, y, box: bt.counted_list([x, y, x]), (3, 3, 6), 0),
    "constructor": (lambda x, y, box: bt.Counted(1.0), (0, 1, 1), 1),
    "result": (lambda x, y, box: bt.make_counted(1.0), (0, 1, 1), 1),
    "method result": (lambda x, y, box: x.clone(), (0, 1, 1), 1),
    "optional result": (lambda x, y, box: bt.make_counted_optional(1.0), (0, 1, 1), 1),
    "list result": (lambda x, y, box: bt.make_counted_list(3), (0, 3, 3), 3),
    "field read": (lambda x, y, box: box.item, (1, 0, 0), 1),
    "field write": (lambda x, y, box: _set(box, "item", y), (1, 1, 1), 0),
    "getter": (lambda x, y, box: box.held, (1, 1, 1), 1),
    "setter": (lambda x, y, box: _set(box, "held", y), (1, 2, 2), 0),
}


@pytest.mark.parametrize("call, during, kept", CASES.values(), ids=CASES.keys())
def test_copies_moves_and_destructions(call, during, kept):
    x, y, box = bt.Counted(2.0), bt.Counted(3.0), bt.CountedBox()
    bt.reset_counts()
    result = call(x, y, box)
    assert bt.counts() == during
    del result  # the result's records go with it, once each
    assert bt.counts() == (*during[:2], during[2] + kept)


def test_arguments_by_reference_are_the_callers_records():
    x = bt.Counted(2.0)
    bt.counted_exclusive(x)
    assert x.value == 4.0
    assert bt.counted_shared(x) == 4.0
    y = bt.Counted(1.0)
    x.absorb(y)  # a copy of y: y itself is unchanged
    assert (x.value, y.value) == (5.0, 1.0)
    # A parameter that consumes its argument consumes a copy, never the caller's record.
    assert bt.counted_consume(y) == 1.0 and y.value == 1.0


def test_a_failed_conversion_destroys_what_it_copied():
    x = bt.Counted(2.0)
    bt.reset_counts()
    with pytest.raises(TypeError, match="expected Counted, got int"):
        bt.counted_list([x, x, 1])
    copies, moves, destructions = bt.counts()
    assert (copies, moves) == (2, 2)
    assert destructions == copies + moves


def test_dropping_objects_destroys_each_record_once():
    items = [bt.Counted(float(i)) for i in range(4)] + bt.make_counted_list(3)
    bt.reset_counts()
    del items
    assert bt.counts() == (0, 0, 7)
