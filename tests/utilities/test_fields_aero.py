import json
import math

import pytest

import kinetra

IDENT = [1, 0, 0, 0, 1, 0, 0, 0, 1]


def test_registration_order():
    a = kinetra.__all__
    assert a.index("ForceFieldSystem") == a.index("ForceFieldAabbRegion") + 1
    assert a.index("WingParams") == a.index("AeroCoefficients") + 1
    assert a.index("AeroSystem") == a.index("WingParams") + 1


def test_empty_system():
    f = kinetra.ForceFieldSystem()
    assert f.force_at([1, 2, 3], 0.5) == [0.0, 0.0, 0.0]
    assert (f.len(), f.is_empty(), f.active_count()) == (0, True, 0)


def test_switching_and_removal():
    f = kinetra.ForceFieldSystem()
    assert f.add_uniform([0, -9.81, 0]) == 0
    assert f.add_wind([2, 0, 0], 3.0) == 1
    assert f.force_at([5, 5, 5], 1.0) == [3.0, -9.81, 0.0]
    f.disable(1)
    assert f.force_at([0, 0, 0], 0.0) == [0.0, -9.81, 0.0]
    assert f.active_count() == 1
    f.enable(1)
    assert f.force_at([0, 0, 0], 0.0) == [3.0, -9.81, 0.0]
    f.remove(0)
    f.enable(0)
    f.enable(99)
    f.disable(99)
    f.remove(99)
    assert (f.len(), f.active_count()) == (2, 1)
    assert f.force_at([0, 0, 0], 0.0) == [3.0, 0.0, 0.0]


def test_removed_field_adds_nothing_even_when_not_finite():
    f = kinetra.ForceFieldSystem()
    i = f.add_explosion([0, 0, 0], 10.0, 1.0, 0.0, 0.0)  # thickness 0: NaN on the shell
    assert all(math.isnan(c) for c in f.force_at([1, 0, 0], 1.0)[:1])
    f.remove(i)
    f.enable(i)
    assert f.force_at([1, 0, 0], 1.0) == [0.0, 0.0, 0.0]


def test_kinds():
    f = kinetra.ForceFieldSystem()
    a = f.add_radial_attract([0, 0, 0], 2.0, 2.0)
    assert f.force_at([2, 0, 0], 0) == [-0.5, 0.0, 0.0]
    assert f.force_at([1e-7, 0, 0], 0) == [0.0, 0.0, 0.0]
    f.disable(a)
    r = f.add_radial_repel([0, 0, 0], 2.0, 2.0)
    assert f.force_at([2, 0, 0], 0) == [0.5, 0.0, 0.0]
    f.disable(r)
    v = f.add_vortex([0, 0, 0], [0, 1, 0], 1.0, 0.0)
    assert f.force_at([2, 0, 0], 0) == [0.0, 0.0, -2.0]
    f.disable(v)
    v2 = f.add_vortex([0, 0, 0], [0, 5, 0], 1.0, 3.0)
    assert f.force_at([0, 7, 0], 0) == [0.0, 0.0, 0.0]  # on the axis: nothing, axial part too
    f.disable(v2)
    f.add_wind([0, 0, 0], 2.0)  # zero direction falls back to +Y
    assert f.force_at([9, 9, 9], 3) == [0.0, 2.0, 0.0]


def test_explosion_and_turbulence():
    f = kinetra.ForceFieldSystem()
    f.add_explosion([0, 0, 0], 10.0, 1.0, 0.5, 1.0)
    assert f.force_at([2, 0, 0], 0.5) == [0.0, 0.0, 0.0]
    assert f.force_at([2, 0, 0], 3.0) == [10.0, 0.0, 0.0]
    assert f.force_at([0, 0, 0], 3.0) == [0.0, 0.0, 0.0]
    t = kinetra.ForceFieldSystem()
    t.add_turbulent([1, 2, 3], 0.0, 5.0)
    assert t.force_at([0.123, 4.5, -6.7], 2.0) == [1.0, 2.0, 3.0]
    t = kinetra.ForceFieldSystem()
    t.add_turbulent([0, 0, 0], 1.0, 0.7)
    assert t.force_at([0.0011, 0.0029, -0.0031], 0.3) == t.force_at([0.0019, 0.0021, -0.0039], 0.3)
    # Saturated and NaN cells are fine.
    assert all(math.isfinite(c) for c in t.force_at([1e300, -1e300, float("nan")], 0.3))


def test_turbulent_matches_formula():
    f = kinetra.ForceFieldSystem()
    f.add_turbulent([0.5, -0.5, 0.25], 2.0, 1.5)
    p, t = (1.2345, -0.5, 3.0), 0.75
    m64 = (1 << 64) - 1
    q = [int(c * 1000) & m64 for c in p]
    e = ((q[0] * 2654435761) & m64) ^ ((q[1] * 1234567891) & m64) ^ ((q[2] * 9876543211) & m64)
    mag = (1 << 64) - e if e >> 63 else e
    phi = 2.0 * math.pi * (mag % 1000000) / 1000000.0
    s = 2.0 * math.sin(2.0 * math.pi * 1.5 * t + phi)
    want = [0.5 + s * math.sin(0.123 * phi), -0.5 + s * math.cos(0.456 * phi), 0.25 + s * math.sin(0.789 * phi)]
    assert f.force_at(list(p), t) == want


def test_region():
    r = kinetra.ForceFieldAabbRegion([0, 0, 0], [1, 1, 1])
    assert r.contains([1, 0.5, 0]) is True
    assert r.contains([1.01, 0, 0]) is False
    assert r.contains([float("nan"), 0, 0]) is False


def test_aero_drag_body():
    a = kinetra.AeroSystem()
    assert a.apply_json() == "[]" and a.entry_count() == 0
    a.add_drag_body([5, 5, 5], [10, 0, 0], 1.0, 2.0, 1.2, IDENT)
    assert a.apply_json() == '[{"force":[-120.0,0.0,0.0],"torque":[0.0,0.0,0.0]}]'
    a.set_wind(10, 0, 0)
    assert json.loads(a.apply_json())[0]["force"] == [0.0, 0.0, 0.0]
    a.clear()
    assert a.apply_json() == "[]"
    a.add_drag_body([0, 0, 0], [0, 0, 0], 1.0, 2.0, 1.2, IDENT)
    assert json.loads(a.apply_json())[0]["force"] == [12 * 10 * 1.0, 0.0, 0.0]  # the wind stayed
    with pytest.raises(ValueError, match=r"length 9 \(got 3\)"):
        a.add_drag_body([0, 0, 0], [0, 0, 0], 1.0, 2.0, 1.2, [1, 0, 0])


def wing(center=(0, 0, 0), normal=(0, 1, 0), velocity=(10, 0, 0), rot=IDENT):
    co = kinetra.AeroCoefficients(0.5, 5.0, 0.1, 1.2)
    return kinetra.WingParams([0, 0, 0], list(velocity), list(center), list(normal), 1.0, 2.0, co, rot)


def test_aero_wing():
    a = kinetra.AeroSystem()
    a.add_wing_body(wing())
    assert a.apply_json() == '[{"force":[-12.0,60.0,0.0],"torque":[0.0,0.0,0.0]}]'
    a.clear()
    a.add_wing_body(wing(center=(0, 0, 1)))
    assert a.apply_json() == '[{"force":[-12.0,60.0,0.0],"torque":[-60.0,-12.0,0.0]}]'
    a.clear()
    a.add_wing_body(wing(velocity=(0, -10, 0)))  # along the normal: drag only
    f = json.loads(a.apply_json())[0]["force"]
    assert f == [0.0, 12.0, 0.0]
    a.clear()
    a.set_wind(10, 0, 0)
    a.add_wing_body(wing())
    assert json.loads(a.apply_json()) == [{"force": [0.0, 0.0, 0.0], "torque": [0.0, 0.0, 0.0]}]
    # A rotated body turns its normal: a quarter turn about z sends the normal to -x.
    a.set_wind(0, 0, 0)
    a.clear()
    a.add_wing_body(wing(velocity=(0, 10, 0), rot=[0, 1, 0, -1, 0, 0, 0, 0, 1]))
    assert json.loads(a.apply_json())[0]["force"] == pytest.approx([-60.0, -12.0, 0.0])
    with pytest.raises(TypeError):
        kinetra.WingParams([0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 1, 0], 1.0, 1.0, object(), IDENT)
    with pytest.raises(TypeError):
        a.add_wing_body(kinetra.AeroCoefficients(0, 0, 0, 0))
