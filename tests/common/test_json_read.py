"""The JSON reader under its two users: the recording documents (read as a tree, columns in bytes)
and the animation clip (checked while read, columns in characters). Both must read every number
to the same double and decode every escape alike; where they place a fault differs in a few
documented ways, pinned here so that neither drifts."""
import json

import pytest

import kinetra
from kinetra import WorldSnapshot

CLIP = ('{"name":"n","body_animations":[{"body_id":"b","position":{"keyframes":'
        '[{"time":0,"value":[%s,0,0],"ease":"step"}],"looping":false}}]}')


def snapshot_number(text):
    s = WorldSnapshot.from_json('{"step": 1, "sim_time": %s, "bodies": []}' % text)
    return json.loads(s.to_json(), parse_int=float)["sim_time"]


def clip_number(text):
    out = kinetra.AnimationPlayer(CLIP % text).step_json(0.0)
    return json.loads(out, parse_int=float)[0]["position"][0]


def snapshot_label(text):
    s = WorldSnapshot.from_json('{"step": 1, "sim_time": 0, "bodies": [], "label": "%s"}' % text)
    return json.loads(s.to_json())["label"]


def clip_body_id(text):
    out = kinetra.AnimationPlayer('{"name":"n","body_animations":[{"body_id":"%s"}]}' % text)
    return json.loads(out.step_json(0.0))[0]["body_id"]


def message(read, doc):
    with pytest.raises(ValueError) as e:
        read(doc)
    return str(e.value)


@pytest.mark.parametrize("text", [
    "0", "-0", "-0.0", "0e99999", "-0E-99999", "1e-99999", "-1e-99999",
    "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-310",
    "2.2250738585072011e-308", "2.2250738585072012e-308",
    "1.7976931348623157e308", "1.7976931348623158e308",
    "9007199254740993", "9007199254740993.000000000000000000001", "9007199254740995",
    "0.1", "0.1000000000000000055511151231257827021181583404541015625", "1E+2", "1e-7", "-12.5e-1",
    "123456789012345678901234567890", "0." + "0" * 400 + "1e401", "1" + "0" * 400 + "e-400",
])
def test_both_readers_give_the_nearest_double(text):
    # Halfway cases, the edges of the subnormal and finite ranges, long digit runs and the sign of
    # zero; Python's float() is correctly rounded.
    want = float(text).hex()
    assert snapshot_number(text).hex() == want
    assert clip_number(text).hex() == want


@pytest.mark.parametrize("text", ["1e309", "-1e400", "1.7976931348623159e308", "1" + "0" * 309])
def test_numbers_beyond_the_double_range_are_refused(text):
    # The snapshot reader names the value's first character, the clip reader its last.
    assert (message(WorldSnapshot.from_json, '{"sim_time": %s, "step": 1, "bodies": []}' % text)
            == "number out of range at line 1 column 14")
    assert (message(kinetra.AnimationPlayer, '{"x":%s,"name":"n","body_animations":[]}' % text)
            == "number out of range at line 1 column %d" % (5 + len(text)))


@pytest.mark.parametrize("rest, snapshot, clip", [
    ("-", "EOF while parsing a value at line 1 column 7", "invalid number at line 1 column 6"),
    ("-}", "invalid number at line 1 column 7", "invalid number at line 1 column 7"),
    ("-a}", "invalid number at line 1 column 7", "invalid number at line 1 column 7"),
    ("1.}", "invalid number at line 1 column 8", "invalid number at line 1 column 8"),
    ("1e}", "invalid number at line 1 column 8", "invalid number at line 1 column 8"),
    ("1e+}", "invalid number at line 1 column 9", "invalid number at line 1 column 9"),
    ("-\n1}", "invalid number at line 1 column 7", "invalid number at line 2 column 0"),
    ("1.\n5}", "invalid number at line 1 column 8", "invalid number at line 2 column 0"),
    ("01}", "expected `,` or `}` at line 1 column 7", "expected `,` or `}` at line 1 column 7"),
    (".5}", "expected value at line 1 column 6", "expected value at line 1 column 6"),
    ("+1}", "expected value at line 1 column 6", "expected value at line 1 column 6"),
    ("NaN}", "expected value at line 1 column 6", "expected value at line 1 column 6"),
    ("tru}", "expected ident at line 1 column 9", "expected ident at line 1 column 9"),
    ("nul", "EOF while parsing a value at line 1 column 8",
     "EOF while parsing a value at line 1 column 8"),
])
def test_malformed_numbers_and_words(rest, snapshot, clip):
    # An unknown key: both readers still read its value's tokens.
    assert message(WorldSnapshot.from_json, '{"x":' + rest) == snapshot
    assert message(kinetra.AnimationPlayer, '{"x":' + rest) == clip


@pytest.mark.parametrize("text", [
    r"\u00e9", r"\ud83d\ude00", r"\uD83D\uDE00", r"\/\b\f\n\r\t\"\\", r"\u0000", r"a\u0041b",
    "plain \u00e9 \U0001f600 \x7f", r"\\u0041",
])
def test_both_readers_decode_escapes_alike(text):
    want = json.loads('"%s"' % text)
    assert snapshot_label(text) == want
    assert clip_body_id(text) == want


# Both documents put the string's first character at column 11.
@pytest.mark.parametrize("rest, snapshot, clip", [
    (r'\x"}', "invalid escape at line 1 column 12", "invalid escape at line 1 column 12"),
    (r'\u12G4"}', "invalid escape at line 1 column 15", "invalid escape at line 1 column 15"),
    (r"\u12", "EOF while parsing a string at line 1 column 14",
     "EOF while parsing a string at line 1 column 14"),
    ("abc", "EOF while parsing a string at line 1 column 13",
     "EOF while parsing a string at line 1 column 13"),
    ("abc\\", "EOF while parsing a string at line 1 column 14",
     "EOF while parsing a string at line 1 column 14"),
    ('a\tb"}', "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"),
    ('a\nb"}', "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"),
    (r'\ude00"}', "lone leading surrogate in hex escape at line 1 column 16",
     "lone leading surrogate in hex escape at line 1 column 16"),
    (r'\ud83d\u0041"}', "lone leading surrogate in hex escape at line 1 column 22",
     "lone leading surrogate in hex escape at line 1 column 22"),
    # A high surrogate without its "\u": the snapshot reader points past the character that breaks
    # the pair, the clip reader at the surrogate's last digit.
    (r'\ud83d"}', "unexpected end of hex escape at line 1 column 17",
     "unexpected end of hex escape at line 1 column 16"),
    ('\\ud83d\n"}', "unexpected end of hex escape at line 1 column 17",
     "unexpected end of hex escape at line 1 column 16"),
    (r'\ud83d\x"}', "unexpected end of hex escape at line 1 column 18",
     "unexpected end of hex escape at line 1 column 16"),
    (r'\ud83d\\"}', "unexpected end of hex escape at line 1 column 18",
     "unexpected end of hex escape at line 1 column 16"),
    # Columns: bytes in the snapshot reader, characters in the clip reader.
    ('\u00e9\\x"}', "invalid escape at line 1 column 14", "invalid escape at line 1 column 13"),
    ('\U0001f600\\ud83d"}', "unexpected end of hex escape at line 1 column 21",
     "unexpected end of hex escape at line 1 column 17"),
])
def test_malformed_strings(rest, snapshot, clip):
    assert message(WorldSnapshot.from_json, '{"label":"' + rest) == snapshot
    assert message(kinetra.AnimationPlayer, '{"name": "' + rest) == clip
