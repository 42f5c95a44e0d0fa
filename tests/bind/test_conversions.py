"""Argument and result conversions of the binding layer, through the probe module."""
import math

import numpy as np
import pytest

import kinetra_bindtest as bt


class IndexOnly:
    """An int-like object: only __index__."""

    def __init__(self, v):
        self.v = v

    def __index__(self):
        return self.v


class FloatOnly:
    def __float__(self):
        return 2.5


class Err:
    def __init__(self, exc, msg):
        self.exc, self.msg = exc, msg

    def __repr__(self):
        return f"{self.exc.__name__}({self.msg!r})"


def TE(msg):
    """A TypeError, wrapped with the parameter name."""
    return Err(TypeError, "argument 'x': " + msg)


def OE(msg="int too big to convert"):
    return Err(OverflowError, msg)


NEG = OE("can't convert negative int to unsigned")


def VE(msg):
    return Err(ValueError, msg)


def LEN(n, got):
    return VE(f"expected a sequence of length {n} (got {got})")


def SEQ(tname):
    return TE(f"'{tname}' object cannot be converted to 'Sequence'")


STR_SEQ = TE("str is not accepted as a sequence")
NOT_INT = TE("'float' object cannot be interpreted as an integer")
P = bt.Point

# (probe, value, expected result or Err). Results are compared by type and repr, so 1 and 1.0,
# lists and tuples, 0.0 and -0.0 are told apart.
TABLE = [
    # 64-bit float: int, bool, __float__, __index__ and NumPy scalars are accepted
    ("f64", 1.5, 1.5),
    ("f64", 2, 2.0),
    ("f64", True, 1.0),
    ("f64", -0.0, -0.0),
    ("f64", -math.inf, -math.inf),
    ("f64", np.float32(0.5), 0.5),
    ("f64", np.int64(3), 3.0),
    ("f64", IndexOnly(4), 4.0),
    ("f64", FloatOnly(), 2.5),
    ("f64", "1.0", TE("must be real number, not str")),
    ("f64", None, TE("must be real number, not NoneType")),
    ("f64", [1.0], TE("must be real number, not list")),
    ("f64", 10**400, Err(OverflowError, "int too large to convert to float")),
    # 32-bit float: narrowed, beyond range gives infinity
    ("f32", 0.1, 0.10000000149011612),
    ("f32", 1e39, math.inf),
    ("f32", -1e39, -math.inf),
    ("f32", "a", TE("must be real number, not str")),
    # bool: only True, False and NumPy's bool
    ("boolean", True, True),
    ("boolean", False, False),
    ("boolean", np.bool_(True), True),
    ("boolean", np.bool_(False), False),
    ("boolean", 1, TE("expected bool, got int")),
    ("boolean", 0, TE("expected bool, got int")),
    ("boolean", np.int64(1), TE("expected bool, got numpy.int64")),
    ("boolean", None, TE("expected bool, got NoneType")),
    ("boolean", "True", TE("expected bool, got str")),
    # unsigned integers: __index__ first, then the range
    ("u8", 0, 0),
    ("u8", 255, 255),
    ("u8", True, 1),
    ("u8", np.uint8(7), 7),
    ("u8", 256, OE()),
    ("u8", -1, NEG),
    ("u8", 1.0, NOT_INT),
    ("u8", "1", TE("'str' object cannot be interpreted as an integer")),
    ("u32", 2**32 - 1, 2**32 - 1),
    ("u32", IndexOnly(5), 5),
    ("u32", np.int64(5), 5),
    ("u32", 2**32, OE()),
    ("u32", -1, NEG),
    ("u32", np.float64(1.0), TE("'numpy.float64' object cannot be interpreted as an integer")),
    ("u32", None, TE("'NoneType' object cannot be interpreted as an integer")),
    ("u64", 2**64 - 1, 2**64 - 1),
    ("u64", 2**64, OE()),
    ("u64", -1, NEG),
    ("usize", 2**64 - 1, 2**64 - 1),
    ("usize", 2**64, OE()),
    ("usize", -(2**70), NEG),
    ("i32", -(2**31), -(2**31)),
    ("i32", 2**31, OE()),
    ("i64", -(2**63), -(2**63)),
    ("i64", 2**63, OE()),
    ("i64", 2.0, NOT_INT),
    # str: only str; UTF-8 and embedded NUL survive
    ("string", "h\u00e9llo \u2014 \u2713", "h\u00e9llo \u2014 \u2713"),
    ("string", "a\0b", "a\0b"),
    ("string", "", ""),
    ("string", b"x", TE("expected str, got bytes")),
    ("string", 1, TE("expected str, got int")),
    ("string", None, TE("expected str, got NoneType")),
    # vectors: any sequence but str; each element converted
    ("vec_f64", [], []),
    ("vec_f64", (1, 2.5), [1.0, 2.5]),
    ("vec_f64", range(3), [0.0, 1.0, 2.0]),
    ("vec_f64", np.arange(2.0), [0.0, 1.0]),
    ("vec_f64", "ab", STR_SEQ),
    ("vec_f64", {1: 2}, SEQ("dict")),
    ("vec_f64", {1, 2}, SEQ("set")),
    ("vec_f64", (i for i in range(2)), SEQ("generator")),
    ("vec_f64", 1.0, SEQ("float")),
    ("vec_f64", [1, "a"], TE("must be real number, not str")),
    ("vec_u32", [0, 2**32 - 1], [0, 2**32 - 1]),
    ("vec_u32", [1, -1], NEG),
    ("vec_u32", (1, "ab"), TE("'str' object cannot be interpreted as an integer")),
    ("vec_usize", [0, 2**64 - 1], [0, 2**64 - 1]),
    ("vec_u64", [2**64], OE()),
    ("vec_str", ("a", "b"), ["a", "b"]),
    ("vec_str", "ab", STR_SEQ),
    ("vec_str", ["a", 1], TE("expected str, got int")),
    ("vec_vec", [[1], (2, 3), []], [[1.0], [2.0, 3.0], []]),
    ("vec_vec", ((1, 2), (3,)), [[1.0, 2.0], [3.0]]),
    ("vec_vec", ["ab"], STR_SEQ),
    ("vec_vec", [1], SEQ("int")),
    ("vec_arr3", [(1, 2, 3), [4, 5, 6]], [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]]),
    ("vec_arr3", [(1, 2)], LEN(3, 2)),
    ("vec_arr3", ["abc"], STR_SEQ),
    ("vec_tri", [(0, 1, 2)], [[0, 1, 2]]),
    ("vec_tri", [(0, 1, -1)], NEG),
    # fixed length: str refused, then sequence, then the length, then the elements
    ("arr2", (1, 2), [1.0, 2.0]),
    ("arr2", [1], LEN(2, 1)),
    ("arr2", "ab", STR_SEQ),
    ("arr3", [1, 2, 3], [1.0, 2.0, 3.0]),
    ("arr3", range(3), [0.0, 1.0, 2.0]),
    ("arr3", "abc", STR_SEQ),
    ("arr3", [1, 2], LEN(3, 2)),
    ("arr3", [1, 2, 3, 4], LEN(3, 4)),
    ("arr3", ["a", 2], LEN(3, 2)),
    ("arr3", [1, 2, "a"], TE("must be real number, not str")),
    ("arr3", {1, 2, 3}, SEQ("set")),
    ("arr3", None, SEQ("NoneType")),
    ("arr4", (0, 0, 0, 1), [0.0, 0.0, 0.0, 1.0]),
    ("arr4", (0, 0, 0), LEN(4, 3)),
    ("arr6", [0, 1, 2, 3, 4, 5], [0.0, 1.0, 2.0, 3.0, 4.0, 5.0]),
    ("arr6", [0] * 7, LEN(6, 7)),
    ("arr9", range(9), [float(i) for i in range(9)]),
    ("arr9", range(8), LEN(9, 8)),
    ("arr4_f32", [0.1, 1e39, 0, -1], [0.10000000149011612, math.inf, 0.0, -1.0]),
    ("arr3_u32", [1, 2, 3], [1, 2, 3]),
    ("arr3_u32", [1, 2, 2**32], OE()),
    ("arr4_u8", [0, 128, 255, True], [0, 128, 255, 1]),
    ("arr4_u8", [0, 0, 0, 256], OE()),
    ("arr3_usize", (1, 2, 3), [1, 2, 3]),
    ("arr3_usize", (1, 2, -1), NEG),
    ("arr3_usize", (1, 2, 3.0), NOT_INT),
    # tuple parameters: only a tuple, then its length
    ("tup3", (1, 2, 3), (1.0, 2.0, 3.0)),
    ("tup3", [1, 2, 3], TE("expected tuple, got list")),
    ("tup3", "abc", TE("expected tuple, got str")),
    ("tup3", (1, 2), VE("expected tuple of length 3, but got tuple of length 2")),
    ("tup3", (1, 2, 3, 4), VE("expected tuple of length 3, but got tuple of length 4")),
    ("tup3", (1, 2, "a"), TE("must be real number, not str")),
    ("tup_u32_pair", (1, 2), (1, 2)),
    ("tup_u32_pair", (1, -2), NEG),
    ("tup_usize3", (1, 2, 3), (1, 2, 3)),
    ("tup_usize3", [1, 2, 3], TE("expected tuple, got list")),
    ("tup_mixed", (1, [1, 2, 3], 2, True), (1, [1.0, 2.0, 3.0], 2.0, True)),
    ("tup_mixed", (1, (1, 2), 2, True), LEN(3, 2)),
    ("tup_mixed", (1, [1, 2, 3], 2, 1), TE("expected bool, got int")),
    (
        "vec_tup",
        [((0, 0, 0), [1, 1, 1], (2, 2, 2), 0.5)],
        [([0.0, 0.0, 0.0], [1.0, 1.0, 1.0], [2.0, 2.0, 2.0], 0.5)],
    ),
    ("vec_tup", [[(0, 0, 0), (1, 1, 1), (2, 2, 2), 0.5]], TE("expected tuple, got list")),
    # optional: None or the inner kind
    ("opt_f64", None, None),
    ("opt_f64", 2, 2.0),
    ("opt_f64", "a", TE("must be real number, not str")),
    ("opt_str", None, None),
    ("opt_str", "a", "a"),
    ("opt_str", 1, TE("expected str, got int")),
    ("opt_arr3", None, None),
    ("opt_arr3", (1, 2, 3), [1.0, 2.0, 3.0]),
    ("opt_arr3", (1, 2), LEN(3, 2)),
    ("opt_vec", None, None),
    ("opt_vec", (1, 2), [1.0, 2.0]),
    ("opt_vec", "ab", STR_SEQ),
    ("opt_arr4_f32", None, None),
    ("opt_arr4_f32", [1, 0.5, 0, 0.1], [1.0, 0.5, 0.0, 0.10000000149011612]),
    ("opt_arr4_f32", [1, 0.5, 0], LEN(4, 3)),
    ("opt_tup", None, None),
    ("opt_tup", (1, 2), (1, 2)),
    ("opt_tup", [1, 2], TE("expected tuple, got list")),
    ("opt_point", None, None),
    ("opt_point", P(1, 2), P(1, 2)),
    ("opt_point", 1, TE("expected Point, got int")),
    # bytes: bytes-like, or a sequence of ints 0..255
    ("bytes_in", b"ab", b"ab"),
    ("bytes_in", b"", b""),
    ("bytes_in", bytearray(b"\x00\xff"), b"\x00\xff"),
    ("bytes_in", [0, 255], b"\x00\xff"),
    ("bytes_in", (1, 2), b"\x01\x02"),
    ("bytes_in", memoryview(b"xy"), b"xy"),
    ("bytes_in", [256], OE()),
    ("bytes_in", [-1], NEG),
    ("bytes_in", "ab", STR_SEQ),
    ("bytes_in", [1.0], NOT_INT),
    ("bytes_in", np.zeros(2), TE("'numpy.float64' object cannot be interpreted as an integer")),
    ("bytes_in", 5, SEQ("int")),
    # dict of u64 -> bytes
    ("dict_in", {}, []),
    ("dict_in", {1: b"ab", 0: [1, 2]}, [(0, b"\x01\x02"), (1, b"ab")]),
    ("dict_in", {2**64 - 1: bytearray(b"z")}, [(2**64 - 1, b"z")]),
    ("dict_in", {2**64: b""}, OE()),
    ("dict_in", {-1: b""}, NEG),
    ("dict_in", {"a": b""}, TE("'str' object cannot be interpreted as an integer")),
    ("dict_in", {1: "ab"}, STR_SEQ),
    ("dict_in", {1: [300]}, OE()),
    ("dict_in", [(1, b"")], TE("expected dict, got list")),
    # own classes and enumerations: only instances of that class
    ("point_ref", P(1, 2), 1.0),
    ("point_ref", [1, 2], TE("expected Point, got list")),
    ("point_ref", None, TE("expected Point, got NoneType")),
    ("point_mut", bt.Cell(), TE("expected Point, got Cell")),
    ("point_copy", 1.0, TE("expected Point, got float")),
    ("points", [P(1), P(2)], 3.0),
    ("points", [], 0.0),
    ("points", [P(), 1], TE("expected Point, got int")),
    ("points", "ab", STR_SEQ),
    ("color", bt.Color.Blue, bt.Color.Blue),
    ("color", 2, TE("expected Color, got int")),
    ("color", bt.Shade.Dark, TE("expected Color, got Shade")),
]


@pytest.mark.parametrize("probe, value, expected", TABLE)
def test_argument_conversion(probe, value, expected):
    fn = getattr(bt, probe)
    if isinstance(expected, Err):
        with pytest.raises(expected.exc) as e:
            fn(value)
        assert type(e.value) is expected.exc
        assert str(e.value) == expected.msg
    else:
        got = fn(value)
        assert type(got) is type(expected)
        assert repr(got) == repr(expected)


def test_nan_is_stored_unchanged():
    assert math.isnan(bt.f64(math.nan))
    assert math.isnan(bt.f32(math.nan))
    assert math.isnan(bt.vec_f64([math.nan])[0])


def test_keyword_and_setter_names_in_the_wrap():
    with pytest.raises(TypeError, match=r"^argument 'x': must be real number, not str$"):
        bt.f64(x="a")
    with pytest.raises(TypeError, match=r"^argument 'y': 'str' object"):
        bt.Cell().write_two(1, "a")
    h = bt.Holder()
    # The setter's parameter name: the attribute name by default, or the one given.
    with pytest.raises(TypeError, match=r"^argument 'vec': str is not accepted as a sequence$"):
        h.vec = "abc"
    with pytest.raises(TypeError, match=r"^argument 'v': must be real number, not str$"):
        h.gain = "a"
    with pytest.raises(TypeError, match=r"^argument 'point': expected Point, got list$"):
        h.point = [1, 2]
    with pytest.raises(TypeError, match=r"^argument 'color': expected Color, got int$"):
        h.color = 1
    # Only TypeError is wrapped.
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 2\)$"):
        h.vec = [1, 2]
    with pytest.raises(OverflowError):
        bt.Cell().value = -1


def test_failed_setter_leaves_the_value():
    h = bt.Holder()
    h.values = [1, 2]
    with pytest.raises(TypeError):
        h.values = [3, "x"]
    with pytest.raises(ValueError):
        h.vec = [9, 9]
    assert h.values == [1.0, 2.0]
    assert h.vec == [1.0, 2.0, 3.0]


def test_list_of_own_class_objects_attribute():
    h = bt.Holder()
    p = bt.Point(1, 2)
    h.pts = [p, bt.Point(3)]
    p.x = 9.0  # stored as copies
    assert [q.x for q in h.pts] == [1.0, 3.0]
    h.pts[0].x = 7.0  # read as copies
    assert h.pts[0].x == 1.0
    with pytest.raises(TypeError, match=r"^argument 'pts': expected Point, got Cell$"):
        h.pts = [bt.Point(), bt.Cell()]
    with pytest.raises(TypeError, match=r"^argument 'pts': str is not accepted as a sequence$"):
        h.pts = "ab"
    assert [q.x for q in h.pts] == [1.0, 3.0]


def test_optional_attribute_clears_with_none():
    h = bt.Holder()
    assert h.limit is None
    h.limit = 2
    assert h.limit == 2.0
    h.limit = None
    assert h.limit is None


def test_optional_must_be_passed_without_default():
    with pytest.raises(TypeError, match=r"^opt_f64\(\) missing 1 required positional argument: 'x'$"):
        bt.opt_f64()
    assert bt.opt_arr3() is None  # a default of None


def test_own_class_modes():
    p = bt.Point(1, 2)
    assert bt.point_ref(p) == 1.0 and p.x == 1.0  # const&: read in place
    assert bt.point_mut(p) == 2.0 and p.x == 2.0  # &: changed in place
    q = bt.point_copy(p)  # by value: a copy
    assert (q.x, p.x) == (102.0, 2.0) and q is not p
    assert bt.points([p, p]) == 4.0


def test_containers_changed_during_conversion():
    # Conversion may run Python code that changes the container being converted.
    items = [1.0]

    class Shrink:
        def __float__(self):
            items.clear()
            return 2.0

    items[:] = [1.0, Shrink(), 3.0]
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 2\)$"):
        bt.arr3(items)
    items[:] = [1.0, Shrink(), 3.0]
    assert bt.vec_f64(items) == [1.0, 2.0]

    class Grow:
        def __float__(self):
            items.append(5.0)
            return 2.0

    items[:] = [1.0, Grow(), 3.0]
    with pytest.raises(ValueError, match=r"^expected a sequence of length 3 \(got 4\)$"):
        bt.arr3(items)

    d = {}

    class Mutate:
        def __index__(self):
            d.clear()
            d.update({i: b"" for i in range(50)})
            return 7

    d.update({1: [Mutate()], 2: b"x"})
    assert bt.dict_in(d) == [(1, b"\x07"), (2, b"x")]  # converted from a snapshot


# ---- results ------------------------------------------------------------------------------------

RESULTS = [
    ("r_list", (), [1.5, -2.0]),
    ("r_bools", (), [True, False]),
    ("r_arr3", (), [1.0, 2.0, 3.0]),
    ("r_as_tuple", (), (1.0, 2.0, 3.0)),
    ("r_pair", (), (7, 0.25)),
    ("r_triple", (), (1, 2, 0.5)),
    ("r_lists", (), ([1.0], [2, 3])),
    ("r_tuples", (), [(0, 1.5), (3, -1.0)]),
    ("r_f64_list", (), (0.5, [1.0, 2.0])),
    ("r_mesh", (), ([0.0, 1.0], [], [2])),
    ("r_rows", (), [(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0)]),
    ("r_u64_f64", (), (2**64 - 1, -0.0)),
    ("r_opt", (True,), 2.5),
    ("r_opt", (False,), None),
    ("r_opt_tuple", (True,), (1.0, 2.0, 3.0)),
    ("r_opt_tuple", (False,), None),
    ("r_bytes", (0,), b""),
    ("r_bytes", (3,), b"\x00\x01\x02"),
    ("r_u64_max", (), 2**64 - 1),
    ("r_i64_min", (), -(2**63)),
    ("r_str", (), "h\u00e9llo \u2014 \u2713"),
    ("r_point", (1, 2), bt.Point(1, 2)),
    ("r_points", (2,), [bt.Point(0), bt.Point(1)]),
    ("r_points", (0,), []),
    ("r_opt_point", (True,), bt.Point(1, 2)),
    ("r_opt_point", (False,), None),
    ("vec_str", ([],), []),
]


@pytest.mark.parametrize("probe, args, expected", RESULTS)
def test_result_conversion(probe, args, expected):
    got = getattr(bt, probe)(*args)
    assert type(got) is type(expected)
    assert repr(got) == repr(expected)


def test_results_are_copies():
    h = bt.Holder()
    p = h.point
    assert p is not h.point
    p.x = 9.0
    assert h.point.x == 0.0
    v = h.vec
    assert v is not h.vec
    v.append(4.0)
    assert h.vec == [1.0, 2.0, 3.0]
    pts = h.points(2)
    assert pts[0] is not pts[1]


def test_enum_results_are_the_singletons():
    assert [bt.r_color(i) for i in range(3)] == [bt.Color.Red, bt.Color.Green, bt.Color.Blue]
    assert all(bt.r_color(i) is getattr(bt.Color, n) for i, n in enumerate(["Red", "Green", "Blue"]))
    assert [type(c) for c in bt.r_colors()] == [bt.Color, bt.Color]
    assert bt.r_colors()[0] is bt.Color.Blue
    assert bt.Holder().color is bt.Color.Green
    assert bt.color(bt.Color.Red) is bt.Color.Red


def test_enum_result_out_of_range_is_a_panic():
    with pytest.raises(BaseException) as e:
        bt.r_color(3)
    assert type(e.value).__name__ == "PanicException"
    assert str(e.value) == "enumeration value out of range"


@pytest.mark.parametrize(
    "n, shape",
    [
        (5, (5,)),
        (0, (0,)),
        (6, (2, 3)),
        (0, (0, 3)),
        (24, (2, 3, 4)),
        (0, (0, 2, 3)),
        (0, (2, 0, 3)),
    ],
)
def test_ndarray_results(n, shape):
    data = [i * 0.5 - 1.0 for i in range(n)]
    a = bt.nd(data, list(shape))
    assert type(a) is np.ndarray
    assert a.dtype == np.float64
    assert a.shape == shape
    assert a.flags["C_CONTIGUOUS"]
    assert a.ravel().tolist() == data
    if len(shape) == 1:
        assert a.base is None and a.flags["OWNDATA"]
    else:
        assert a.base is not None and a.base.ndim == 1  # a view on the owning 1-D array
    a[...] = 7.0  # writable


def test_ndarray_reshape_failure_is_value_error():
    with pytest.raises(ValueError, match=r"^cannot reshape array of size 6 into shape \(4,\)$"):
        bt.nd([1.0] * 6, [4])
    with pytest.raises(ValueError, match="cannot reshape array of size 6 into shape"):
        bt.nd([1.0] * 6, [4, 2])


@pytest.mark.parametrize(
    "value, expected",
    [(1e39, float("inf")), (-1e39, float("-inf")), (3.5, 3.5), (3.4028235677973362e38, 3.4028234663852886e38),
     (3.4028235677973366e38, float("inf"))],
)
def test_f32_narrowing_beyond_range(value, expected):
    assert bt.f32(value) == expected
