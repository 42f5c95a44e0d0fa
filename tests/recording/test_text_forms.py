"""The quoted form of a text (replay and scene summaries) and the lowercasing of format names,
checked over the whole Basic Multilingual Plane and the next plane against the interpreter's
Unicode database (code points it does not assign are left out: the tables may be newer)."""
import json
import re
import unicodedata

import pytest

from kinetra import ReplayRecord, SceneBuilder, io

ESCAPED = {"Cc", "Cf", "Co", "Cn", "Zl", "Zp", "Zs"}
TOKEN = re.compile(r'\\u\{([0-9a-f]+)\}|\\(.)|(.)', re.S)
SIMPLE = {"\\": "\\", '"': '"', "t": "\t", "r": "\r", "n": "\n", "0": "\0"}


def assigned():
    for cp in range(0x20000):
        if 0xD800 <= cp <= 0xDFFF:
            continue  # not representable in a str passed as UTF-8
        c = chr(cp)
        if unicodedata.category(c) != "Cn":
            yield c


def decode_quoted(body):
    out = []
    for m in TOKEN.finditer(body):
        if m.group(1) is not None:
            out.append((chr(int(m.group(1), 16)), True))
        elif m.group(2) is not None:
            out.append((SIMPLE[m.group(2)], False))
        else:
            out.append((m.group(3), False))
    return out


def test_quoted_form_over_the_tables():
    chars = list(assigned())
    label = "".join(chars)
    summary = ReplayRecord.from_json(json.dumps(
        {"version": 1, "seed": 0, "label": label, "steps": []}, ensure_ascii=False)).summary()
    body = summary[summary.index("label=") + 7:summary.index(", steps=") - 1]
    tokens = decode_quoted(body)
    assert [c for c, _ in tokens] == chars
    for c, escaped in tokens:
        cat = unicodedata.category(c)
        if cat in ("Mc", "Lm"):
            continue  # a few of these extend graphemes; the interpreter does not say which
        expected = (cat in ESCAPED and c != " ") or cat in ("Mn", "Me")
        if c in '\\"\t\r\n\0':
            expected = False
        assert escaped == expected, (hex(ord(c)), cat)


def test_quoted_form_of_the_scene_name():
    b = SceneBuilder("\u00e9\u0301 \u00ad\u2029\U0001f600\ue000")
    assert b.build().summary().startswith(
        'SceneDescription { name="\u00e9\\u{301} \\u{ad}\\u{2029}\U0001f600\\u{e000}", ')


def test_lowercasing_of_format_names():
    chars = [c for c in assigned() if c not in "\u03a3\0"]  # a NUL would end the message
    name = " ".join(chars)
    with pytest.raises(ValueError) as e:
        io.PyTrajectoryWriter("f", name).write_to_string()
    assert str(e.value) == "Unknown trajectory format: " + name.lower()


@pytest.mark.parametrize("name", ["\u03a3", "A\u03a3", "A\u03a3B", "A\u03a3.", "A'\u03a3", "\u0391\u03a3'\u0392",
                                  "\u0130X", "\u1e9e", "\u212a"])
def test_lowercasing_context(name):
    with pytest.raises(ValueError) as e:
        io.PyTrajectoryWriter("f", name).write_to_string()
    assert str(e.value) == "Unknown trajectory format: " + name.lower()
