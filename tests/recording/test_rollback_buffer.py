"""RollbackBuffer: the bounded ring of frames, frame and desync JSON, the snapshot hash."""
import json

import pytest

import kinetra
from kinetra import RollbackBuffer

U64 = 2**64 - 1


def reference_hash(data):
    h = 0xCBF29CE484222325
    for b in data:
        h = ((h ^ b) * 0x100000003D811) % 2**64
    return h


def test_registration():
    names = kinetra.__all__
    assert names.index("ROLLBACK_LOCAL_PEER_ID") == names.index("RollbackBuffer") + 1
    assert kinetra.ROLLBACK_LOCAL_PEER_ID == U64
    assert RollbackBuffer.__text_signature__ == "(capacity)"
    assert RollbackBuffer.check_desync_json.__text_signature__ == "($self, tick, remote_hash)"


def test_fresh_buffer():
    b = RollbackBuffer(4)
    assert (b.len(), b.is_empty(), b.head_tick(), b.tail_tick()) == (0, True, 0, None)
    assert b.get_frame_json(0) is None and b.snapshot_hash(0) is None
    assert b.check_desync_json(0, 1) is None
    with pytest.raises(TypeError):
        len(b)


def test_ring_drops_oldest():
    b = RollbackBuffer(3)
    for t in (1, 2, 3, 4):
        b.push_frame(t, bytes([t]), {})
    assert (b.len(), b.tail_tick(), b.head_tick()) == (3, 2, 4)
    assert b.get_frame_json(1) is None
    assert [json.loads(b.get_frame_json(t))["snapshot"] for t in (2, 3, 4)] == [[2], [3], [4]]
    for t in range(5, 12):  # wrap around several times
        b.push_frame(t, bytes([t]), {})
    assert (b.len(), b.tail_tick(), b.head_tick()) == (3, 9, 11)


def test_capacity_zero_keeps_one_frame():
    b = RollbackBuffer(0)
    b.push_frame(1, b"a", {})
    b.push_frame(2, b"b", {})
    assert b.len() == 1 and b.get_frame_json(1) is None
    assert b.snapshot_hash(2) == reference_hash(b"b")


def test_ticks_need_not_increase_and_repeat():
    b = RollbackBuffer(5)
    b.push_frame(5, b"", {})
    b.push_frame(3, b"", {})
    assert (b.head_tick(), b.tail_tick()) == (3, 5)
    b.push_frame(7, b"old", {})
    b.push_frame(7, b"new", {})
    assert b.snapshot_hash(7) == reference_hash(b"old")


def test_frame_json():
    b = RollbackBuffer(2)
    b.push_frame(9, [1, 2], {})
    assert b.get_frame_json(9) == '{"tick":9,"snapshot":[1,2],"inputs":{}}'
    b.push_frame(U64, bytearray(b"\x00\xff"), {kinetra.ROLLBACK_LOCAL_PEER_ID: b"\x07", 3: [4, 5]})
    text = b.get_frame_json(U64)
    assert " " not in text and '"18446744073709551615":[7]' in text
    assert json.loads(text) == {"tick": U64, "snapshot": [0, 255],
                                "inputs": {"18446744073709551615": [7], "3": [4, 5]}}


@pytest.mark.parametrize("data", [b"", b"abc", bytes(range(256)) * 3])
def test_snapshot_hash(data):
    b = RollbackBuffer(1)
    b.push_frame(0, data, {})
    assert b.snapshot_hash(0) == reference_hash(data)
    if data == b"":
        assert b.snapshot_hash(0) == 14695981039346656037
    if data == b"abc":
        assert b.snapshot_hash(0) == 11906201621337202805


def test_desync_report():
    b = RollbackBuffer(2)
    b.push_frame(4, b"state", {})
    local = b.snapshot_hash(4)
    assert local > 2**53
    assert b.check_desync_json(4, local) is None
    assert b.check_desync_json(4, U64) == (
        '{"tick":4,"local_hash":%d,"remote_hash":18446744073709551615}' % local)
    assert b.check_desync_json(5, 1) is None


@pytest.mark.parametrize("args, exc", [
    ((-1, b"", {}), OverflowError),
    ((1, "abc", {}), TypeError),
    ((1, [256], {}), OverflowError),
    ((1, [1.0], {}), TypeError),
    ((1, b"", [(1, b"")]), TypeError),
    ((1, b"", {"1": b""}), TypeError),
    ((1, b"", {-1: b""}), OverflowError),
    ((1, b"", {2**64: b""}), OverflowError),
    ((1, b"", {1: "x"}), TypeError),
])
def test_push_conversion_errors_store_nothing(args, exc):
    b = RollbackBuffer(2)
    with pytest.raises(exc):
        b.push_frame(*args)
    assert b.is_empty() and b.head_tick() == 0


def test_huge_capacity_is_refused():
    with pytest.raises(MemoryError):
        RollbackBuffer(U64)
    with pytest.raises(OverflowError):
        RollbackBuffer(-1)
