"""The shared number texts ("{}", "{:.N}", the list form, the JSON number form) and the JSON writer,
through probe functions of the binding test module."""
import math
import random
import re

import numpy as np
import pytest

import kinetra_bindtest as bt

NAN, INF = math.nan, math.inf

# value, "{}", "{:.3}", list item, JSON number
FORMS = [
    (-0.0, "-0", "-0.000", "-0.0", "-0.0"),
    (0.0, "0", "0.000", "0.0", "0.0"),
    (1.0, "1", "1.000", "1.0", "1.0"),
    (-9.81, "-9.81", "-9.810", "-9.81", "-9.81"),
    (0.125, "0.125", "0.125", "0.125", "0.125"),
    (1e-7, "0.0000001", "0.000", "1e-7", "1e-7"),
    (-1e-7, "-0.0000001", "-0.000", "-1e-7", "-1e-7"),
    (1.5e-7, "0.00000015", "0.000", "1.5e-7", "1.5e-7"),
    (1e-6, "0.000001", "0.000", "1e-6", "1e-6"),
    (1e-5, "0.00001", "0.000", "1e-5", "0.00001"),
    (9.999e-5, "0.00009999", "0.000", "9.999e-5", "0.00009999"),
    (1e-4, "0.0001", "0.000", "0.0001", "0.0001"),
    (0.1 + 0.2, "0.30000000000000004", "0.300", "0.30000000000000004", "0.30000000000000004"),
    (9999999999999998.0, "9999999999999998", "9999999999999998.000", "9999999999999998.0",
     "9999999999999998.0"),
    (1e16, "10000000000000000", "10000000000000000.000", "1e16", "1e+16"),
    (-1.5e16, "-15000000000000000", "-15000000000000000.000", "-1.5e16", "-1.5e+16"),
    (1e21, "1" + "0" * 21, "1" + "0" * 21 + ".000", "1e21", "1e+21"),
    # Not integers exactly: the shortest digits, then zeros ("{:.3}" is exact by definition).
    (1e23, "1" + "0" * 23, "99999999999999991611392.000", "1e23", "1e+23"),
    (-4.552432834791214e17, "-455243283479121400", "-455243283479121408.000",
     "-4.552432834791214e17", "-4.552432834791214e+17"),
    (NAN, "NaN", "NaN", "NaN", "null"),
    (INF, "inf", "inf", "inf", "null"),
    (-INF, "-inf", "-inf", "-inf", "null"),
]


@pytest.mark.parametrize("x, plain, fixed3, item, json", FORMS)
def test_number_forms(x, plain, fixed3, item, json):
    assert bt.t_display(x) == plain
    assert bt.t_format("{}", x) == plain
    assert bt.t_fixed(x, 3) == fixed3
    assert bt.t_format("{:.3}", x) == fixed3
    assert bt.t_debug(x) == item
    assert bt.t_format("{:?}", x) == item
    assert bt.t_list([x]) == f"[{item}]"
    assert bt.j_number(x) == json


@pytest.mark.parametrize(
    "x, n, text",
    [
        (0.125, 2, "0.12"),  # an exact tie goes to even
        (0.375, 2, "0.38"),
        (2.5, 0, "2"),
        (-0.0004, 3, "-0.000"),  # the sign of a negative value that rounds to zero is kept
        (-0.00004, 4, "-0.0000"),
        (1.0005, 3, "1.000"),  # rounded from the exact binary value (just below the tie)
        (0.0005, 3, "0.001"),  # (just above)
        (1 / 3, 6, "0.333333"),
        (123.456, 4, "123.4560"),
        (1e300, 2, None),
    ],
)
def test_fixed_rounding(x, n, text):
    expected = text if text is not None else f"{x:.{n}f}"
    assert bt.t_fixed(x, n) == expected
    assert bt.t_format(f"{{:.{n}}}", x) == expected


def _python_item(x):
    # Python's repr switches to the exponent at the same magnitudes; only the exponent is spelled
    # differently ("1e-05", "1e+16").
    m = re.fullmatch(r"(-?[\d.]+)e([+-])(\d+)", repr(x))
    if not m:
        return repr(x)
    return f"{m[1]}e{'-' if m[2] == '-' else ''}{int(m[3])}"


def _python_json(x):
    a = abs(x)
    if a == 0 or 1e-5 <= a < 1e16:
        return np.format_float_positional(x, unique=True, trim="0")
    m = re.fullmatch(r"(-?[\d.]+)e([+-])(\d+)", repr(x))
    return f"{m[1]}e{m[2]}{int(m[3])}"


def _samples():
    rng = random.Random(20261221)
    out = []
    for _ in range(300):
        mant = rng.uniform(-10, 10)
        out.append(mant * 10.0 ** rng.randint(-30, 30))
        out.append(float(rng.randint(-10**18, 10**18)))
    return out


def test_forms_agree_with_independent_formatters():
    for x in _samples():
        assert bt.t_display(x) == np.format_float_positional(x, unique=True, trim="-"), x
        assert bt.t_fixed(x, 3) == f"{x:.3f}", x
        assert bt.t_debug(x) == _python_item(x), x
        assert bt.j_number(x) == _python_json(x), x


def test_every_text_reads_back():
    for x in _samples():
        for t in (bt.t_display(x), bt.t_debug(x), bt.j_number(x)):
            assert float(t) == x, (x, t)


def test_list_form():
    assert bt.t_list([0.0, -9.81, 0.0]) == "[0.0, -9.81, 0.0]"
    assert bt.t_list([]) == "[]"
    assert bt.t_list([1e-5, 1e16, 1.5e-7, NAN, INF, -INF, -0.0, 10.0]) == (
        "[1e-5, 1e16, 1.5e-7, NaN, inf, -inf, -0.0, 10.0]"
    )
    assert bt.t_format("{}", 2.0) == "2"


def test_f32_forms():
    # The shortest digits of the 32-bit value, not of its 64-bit widening.
    assert bt.t_display_f32(0.1) == "0.1"
    assert bt.t_format_f32("{}", 0.1) == "0.1"
    assert bt.t_format_f32("{:.3}", 0.1) == "0.100"
    assert bt.t_display_f32(-0.0) == "-0"
    assert bt.t_display_f32(INF) == "inf"
    assert bt.j_number_f32(0.1) == "0.1"
    assert bt.j_number_f32(1.0) == "1.0"
    assert bt.j_number_f32(16777216.0) == "16777216.0"
    assert bt.j_number_f32(1e-7) == "1e-7"
    assert bt.j_number_f32(1e20) == "1e+20"
    assert bt.j_number_f32(3e10) == "30000000000.0"  # not the exact 30000001024
    assert bt.t_display_f32(1e20) == "100000000000000000000"
    assert bt.j_number_f32(NAN) == "null"


def test_format_placeholders():
    fmt = "{} {} {} {} {} {}"
    assert bt.t_format_all(fmt, 1.0, -3, 2**64 - 1, True, "\u00e9", [0.0, -9.81, 1e-5]) == (
        "1 -3 18446744073709551615 true \u00e9 [0.0, -9.81, 1e-5]"
    )
    assert bt.t_format_all("{}{}{}{}{}{}", 0.5, 0, 0, False, "", []) == "0.500false[]"
    # widths: numbers right, text left, unless aligned; widths count code points
    assert bt.t_format_all("{:6}|{:<4}|{:^5}|{:>6}|{:4}|{:8}", 1.5, 1, 2, True, "\u00e9", [1.0]) == (
        "   1.5|1   |  2  |  true|\u00e9   |[1.0]   "
    )
    assert bt.t_format("[{:>8.2}]", 0.125) == "[    0.12]"
    assert bt.t_format("{{{}}}", 1.0) == "{1}"
    assert bt.t_format("no placeholder", 1.0) == "no placeholder"
    assert bt.t_format("{:2}", 123.0) == "123"  # never truncated


@pytest.mark.parametrize(
    "fmt, message",
    [
        ("{} {}", "format: too few arguments"),
        ("{", "format: unclosed placeholder"),
        ("{x}", "format: bad placeholder"),
        ("{:.3f}", "format: bad placeholder"),
    ],
)
def test_format_errors(fmt, message):
    with pytest.raises(ValueError) as e:
        bt.t_format(fmt, 1.0)
    assert str(e.value) == message


def test_pad():
    assert bt.t_pad("\u00e9", 3, "^") == " \u00e9 "
    assert bt.t_pad("ab", 5, ">") == "   ab"
    assert bt.t_pad("a", 4, "^") == " a  "
    assert bt.t_pad("abcdef", 3, "<") == "abcdef"


# ---- JSON writer --------------------------------------------------------------------------------

COMPACT = (
    '{"name":"a \\"b\\"\\n","n":18446744073709551615,"i":-3,"x":0.5,"f":0.1,"ok":true,'
    '"none":null,"empty":[],"obj":{},"rows":[[1.0,1e+16],{"k":null}],"raw":[1,2]}'
)

PRETTY = """{
  "name": "a \\"b\\"\\n",
  "n": 18446744073709551615,
  "i": -3,
  "x": 0.5,
  "f": 0.1,
  "ok": true,
  "none": null,
  "empty": [],
  "obj": {},
  "rows": [
    [
      1.0,
      1e+16
    ],
    {
      "k": null
    }
  ],
  "raw": [1,2]
}"""


def test_json_layouts():
    assert bt.j_doc(False) == COMPACT
    assert bt.j_doc(True) == PRETTY  # two-space indent, ": " after keys, no final newline


def test_json_arrays():
    assert bt.j_array([], False) == "[]"
    assert bt.j_array([], True) == "[]"
    assert bt.j_array([1.0, 1e-7, -0.0, NAN], False) == "[1.0,1e-7,-0.0,null]"
    assert bt.j_array([1.0, 1e-7], True) == "[\n  1.0,\n  1e-7\n]"


def test_json_quote():
    assert bt.j_quote('a"b\\c') == '"a\\"b\\\\c"'
    assert bt.j_quote("\b\f\n\r\t\x01\x1f") == '"\\b\\f\\n\\r\\t\\u0001\\u001f"'
    assert bt.j_quote("\x7f\u00e9\u2713") == '"\x7f\u00e9\u2713"'  # passed through as UTF-8
    assert bt.j_quote("") == '""'
