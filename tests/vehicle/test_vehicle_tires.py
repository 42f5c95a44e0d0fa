import math

import pytest

from kinetra import vehicle as v


def test_pacejka_presets_and_record():
    assert [(p.b, p.c, p.d, p.e) for p in (v.PacejkaCoeffs.road_lateral(), v.PacejkaCoeffs.road_longitudinal(),
                                           v.PacejkaCoeffs.slick_lateral())] == [
        (10.0, 1.9, 1.0, 0.97), (11.0, 1.65, 1.0, 0.0), (12.0, 2.0, 1.4, 0.95)]
    p = v.PacejkaCoeffs(1.0, 2.0, 3.0, 4.0)
    p.e = -1.5
    assert (p.b, p.c, p.d, p.e) == (1.0, 2.0, 3.0, -1.5)


def magic(x, b, c, d, e):
    phi = (1.0 - e) * x + (e / b) * math.atan(b * x)
    return math.sin(c * math.atan(b * phi)) * d


def test_magic_formula_functions():
    assert v.pacejka_fy(0.05, 10, 1.9, 1.0, 0.97) == pytest.approx(0.797, abs=5e-4)
    assert v.pacejka_fy(-0.05, 10, 1.9, 1.0, 0.97) == -v.pacejka_fy(0.05, 10, 1.9, 1.0, 0.97)
    assert v.pacejka_fx(0.1, 11, 1.65, 1.0, 0.0) == pytest.approx(0.535, abs=5e-4)
    assert math.isnan(v.pacejka_fx(0.1, 0.0, 1.65, 1.0, 0.0))
    for x in (0.013, -0.2, 0.31):
        assert v.pacejka_fy(x, 12, 2.0, 1.4, 0.95) == magic(x * 57.29577951308232, 12, 2.0, 1.4, 0.95)
        assert v.pacejka_fx(x, 11, 1.65, 1.0, 0.3) == magic(x * 100.0, 11, 1.65, 1.0, 0.3)


def test_preset_tyres():
    t = v.PyTireModel.road_pacejka(0.31)
    assert (t.radius, t.width, t.unloaded_radius) == (0.31, 0.225, 0.31)
    assert t.compute_forces(0.0, 0.0, 400.0) == (0.0, 0.0)
    fx, fy = t.compute_forces(0.05, 0.1, 400.0)
    assert fx == pytest.approx(214, abs=1) and fy == pytest.approx(319, abs=1)
    assert fx == v.pacejka_fx(0.1, 11, 1.65, 1.0, 0.0) * 400.0
    assert fy == v.pacejka_fy(0.05, 10, 1.9, 1.0, 0.97) * 400.0
    s = v.PyTireModel.slick_pacejka(0.28)
    s.width = 9.0
    s2 = v.PyTireModel.slick_pacejka(0.28)
    assert (s2.width, s2.unloaded_radius) == (0.3, 0.28)
    assert s2.compute_forces(0.05, 0.0, 1.0)[1] == v.pacejka_fy(0.05, 12, 2.0, 1.4, 0.95)


@pytest.mark.parametrize("alpha, fz, expected", [
    (0.01, 400.0, -80.0), (0.1, 400.0, -400.0), (-0.1, 400.0, 400.0), (0.0, 400.0, -0.0),
])
def test_fiala_lateral_force(alpha, fz, expected):
    f = v.FialaParams(8000.0, 1.0).lateral_force(alpha, fz)
    assert f == expected and math.copysign(1, f) == math.copysign(1, expected)


def test_fiala_clip_sign_of_negative_zero():
    # A raw force of -0.0 beyond a negative limit takes the negative sign.
    assert v.FialaParams(0.0, 1.0).lateral_force(1.0, -10.0) == 10.0


def test_tire_model_kind_variants():
    K = v.TireModelKind
    assert [K.Pacejka.__qualname__, K.Fiala.__qualname__, K.Linear.__qualname__] == [
        "TireModelKind.Pacejka", "TireModelKind.Fiala", "TireModelKind.Linear"]
    assert K.Pacejka.__match_args__ == ("lateral", "longitudinal")
    assert K.Fiala.__match_args__ == ("_0",)
    assert K.Linear.__match_args__ == ("cornering_stiffness", "longitudinal_stiffness")
    lat = v.PacejkaCoeffs(1.0, 2.0, 3.0, 4.0)
    p = K.Pacejka(lat, v.PacejkaCoeffs.road_longitudinal())
    lat.b = 99.0
    assert isinstance(p, K) and p.lateral.b == 1.0 and p.longitudinal.c == 1.65
    assert p.lateral is not p.lateral
    fp = v.FialaParams(5000.0, 2.0)
    f = K.Fiala(fp)
    assert len(f) == 1 and f[0].mu == 2.0 and f._0.cornering_stiffness == 5000.0
    f._0.mu = 7.0
    f[0].mu = 7.0
    assert f._0.mu == 2.0
    with pytest.raises(IndexError, match="^tuple index out of range$"):
        f[1]
    with pytest.raises(OverflowError):
        f[-1]
    with pytest.raises(TypeError):
        f["a"]
    lin = K.Linear(100.0, 20.0)
    assert isinstance(lin, K) and (lin.cornering_stiffness, lin.longitudinal_stiffness) == (100.0, 20.0)
    with pytest.raises(AttributeError):
        lin.cornering_stiffness = 1.0
    with pytest.raises(TypeError):
        K.Pacejka(lat, 3.0)
    with pytest.raises(TypeError):
        K.Fiala(lat)
    with pytest.raises(TypeError):
        len(lin)
    match p:
        case K.Pacejka(a, b):
            assert a.b == 1.0 and b.b == 11.0


@pytest.mark.parametrize("vy, vx, expected", [
    (1.0, 0.0, 0.0), (1.0, 5e-5, 0.0), (1.0, 1.0, -math.pi / 4), (1.0, -1.0, math.pi / 4),
    (0.0, 1e-4, -0.0),
])
def test_slip_angle(vy, vx, expected):
    assert v.compute_slip_angle(vy, vx) == pytest.approx(expected, abs=1e-15)


@pytest.mark.parametrize("w, s, expected", [
    (0.0, 0.0, 0.0), (11.0, 10.0, 1 / 11), (1.0, -1.0, 2.0), (0.0, 5.0, -1.0), (-3.0, -2.0, -1 / 3),
])
def test_slip_ratio(w, s, expected):
    assert v.compute_slip_ratio(w, s) == pytest.approx(expected, rel=1e-15)
