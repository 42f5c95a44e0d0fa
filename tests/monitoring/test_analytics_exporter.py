import json
import math

import pytest

from kinetra import analytics

HEADER = "time,body_id,px,py,pz,vx,vy,vz,ke\n"


def test_new_exporter():
    e = analytics.PyDataExporter()
    assert e.row_count() == 0 and e.to_csv() == HEADER and e.to_json() == "[]" and e.rows == []


def test_one_row_forms():
    e = analytics.PyDataExporter()
    e.record(0.5, 7, (1, 2, 3), [0.25, 0, -1], 4.5)
    assert e.to_csv() == HEADER + "0.500000,7,1.000000,2.000000,3.000000,0.250000,0.000000,-1.000000,4.500000\n"
    assert e.to_json() == "[\n  [\n    0.5,\n    7,\n    1.0,\n    2.0,\n    3.0,\n    0.25,\n    0.0,\n    -1.0,\n    4.5\n  ]\n]"
    assert e.rows == [(0.5, 7, 1.0, 2.0, 3.0, 0.25, 0.0, -1.0, 4.5)]
    assert isinstance(e.rows[0][1], int)


def test_order_non_finite_and_clear():
    e = analytics.PyDataExporter()
    e.record(time=1.0, body_id=2**32 - 1, position=[math.nan, math.inf, -math.inf], velocity=(1e-7, 0.0000005, -0.0000005), ke=1e20)
    e.record(2.0, 3, [0, 0, 0], [0, 0, 0], 0.0)
    e.record(3.0, 2**32 - 1, [0, 0, 0], [0, 0, 0], 0.0)
    lines = e.to_csv().splitlines()
    assert lines[1] == "1.000000,4294967295,NaN,inf,-inf,0.000000,0.000000,-0.000000,100000000000000000000.000000"
    assert [r[0] for r in e.rows] == [1.0, 2.0, 3.0] and e.row_count() == 3
    doc = json.loads(e.to_json())
    assert doc[0][:5] == [1.0, 4294967295, None, None, None] and doc[0][8] == 1e20
    assert "1e-7" in e.to_json() and "1e+20" in e.to_json()
    e.rows.clear()
    assert e.row_count() == 3
    e.clear()
    assert e.row_count() == 0 and e.to_json() == "[]"
    e.record(9.0, 1, [1, 1, 1], [2, 2, 2], 3.0)
    assert e.to_csv() == HEADER + "9.000000,1,1.000000,1.000000,1.000000,2.000000,2.000000,2.000000,3.000000\n"


@pytest.mark.parametrize("args,exc", [
    ((0.0, 1, [1, 2], [0, 0, 0], 0.0), ValueError),
    ((0.0, 1, [1, 2, 3], (0, 0, 0, 0), 0.0), ValueError),
    ((0.0, 1, "abc", [0, 0, 0], 0.0), TypeError),
    ((0.0, 1, [1, "2", 3], [0, 0, 0], 0.0), TypeError),
    ((0.0, 2**32, [1, 2, 3], [0, 0, 0], 0.0), OverflowError),
    ((0.0, -1, [1, 2, 3], [0, 0, 0], 0.0), OverflowError),
    ((0.0, 1.0, [1, 2, 3], [0, 0, 0], 0.0), TypeError),
    ((0.0, 1, [1, 2, 3], [0, 0, 0], None), TypeError),
])
def test_record_errors_append_nothing(args, exc):
    e = analytics.PyDataExporter()
    with pytest.raises(exc):
        e.record(*args)
    assert e.row_count() == 0


def test_rows_read_only():
    e = analytics.PyDataExporter()
    with pytest.raises(AttributeError):
        e.rows = []
