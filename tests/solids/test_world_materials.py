import math

import pytest

from kinetra import world as w

MC = w.MaterialClass
INF = math.inf

PRESETS = {
    "steel": ("Steel", MC.Elastic, 2e11, 0.3, 7850.0, None),
    "aluminium": ("Aluminium 6061", MC.Elastic, 6.9e10, 0.33, 2700.0, None),
    "rubber": ("Natural Rubber", MC.Elastic, 5e7, 0.49, 920.0, None),
    "concrete": ("Concrete", MC.Elastic, 3e10, 0.2, 2400.0, None),
    "titanium": ("Titanium Ti-6Al-4V", MC.Elastic, 1.14e11, 0.34, 4430.0, None),
    "water": ("Water (20\u00b0C)", MC.Viscous, 0.0, 0.0, 998.2, 0.001002),
    "air": ("Air (20\u00b0C, 1 atm)", MC.Viscous, 0.0, 0.0, 1.204, 1.81e-5),
}


def fields(mat):
    return (mat.name, getattr(mat, "class"), mat.young_modulus, mat.poisson_ratio, mat.density,
            mat.viscosity)


# ---- MaterialClass and PyMaterial ----------------------------------------------------------------

def test_material_class_enumeration():
    assert [int(MC.Elastic), int(MC.Plastic), int(MC.Viscous)] == [0, 1, 2]
    assert repr(MC.Viscous) == "MaterialClass.Viscous"
    assert MC.Plastic is MC.Plastic and MC.Plastic == 1 and MC.Plastic != MC.Elastic
    with pytest.raises(TypeError):
        MC()
    i = w.__all__.index("MaterialClass")
    assert w.__all__[i + 1] == "PyMaterial"


@pytest.mark.parametrize("preset", PRESETS)
def test_presets(preset):
    mat = getattr(w.PyMaterial, preset)()
    assert fields(mat) == PRESETS[preset]
    assert mat.yield_stress is None and mat.hardening_modulus is None
    other = getattr(w.PyMaterial, preset)()
    assert other is not mat
    other.name = "renamed"
    assert mat.name == PRESETS[preset][0]


def test_derived_moduli_follow_their_formulas():
    s = w.PyMaterial.steel()
    e, nu, rho = 2e11, 0.3, 7850.0
    g, k = e / ((nu + 1) * 2), e / ((1 - 2 * nu) * 3)
    assert s.shear_modulus() == g == 2e11 / 2.6
    assert s.bulk_modulus() == k
    assert s.lame_lambda() == e * nu / ((1 - 2 * nu) * (nu + 1))
    assert s.p_wave_speed() == math.sqrt((g * 1.3333333333333333 + k) / rho)
    assert s.p_wave_speed() == pytest.approx(5.86e3, rel=1e-3)
    assert w.PyMaterial.concrete().shear_modulus() == 1.25e10


@pytest.mark.parametrize("preset", ["water", "air"])
def test_fluids_have_zero_moduli(preset):
    mat = getattr(w.PyMaterial, preset)()
    assert [mat.shear_modulus(), mat.bulk_modulus(), mat.lame_lambda(), mat.p_wave_speed()] == [0.0] * 4


def test_wave_speed_needs_positive_density_and_half_poisson_is_infinite():
    s = w.PyMaterial.steel()
    for rho in (0.0, -5.0, math.nan):
        s.density = rho
        assert s.p_wave_speed() == 0.0
    h = w.PyMaterial.elastic("half", 1e9, 0.5, 1000.0)
    assert h.bulk_modulus() == INF and h.lame_lambda() == INF and h.p_wave_speed() == INF


def test_factories():
    e = w.PyMaterial.elastic(name="E", young=1.0, poisson=0.25, density=3.0)
    assert fields(e) == ("E", MC.Elastic, 1.0, 0.25, 3.0, None)
    p = w.PyMaterial.plastic("P", 2e11, 0.3, 7850.0, 2.5e8, 1e9)
    assert getattr(p, "class") == MC.Plastic
    assert (p.yield_stress, p.hardening_modulus, p.viscosity) == (2.5e8, 1e9, None)
    p.yield_stress = None
    assert p.yield_stress is None and getattr(p, "class") is MC.Plastic
    p.viscosity = 3
    assert p.viscosity == 3.0
    v = w.PyMaterial.viscous_fluid("oil", 2.0, 0.1)
    assert (v.young_modulus, v.poisson_ratio, v.viscosity) == (0.0, 0.0, 0.1)
    assert getattr(v, "class") == MC.Viscous and getattr(v, "class") == 2


def test_refusals():
    with pytest.raises(TypeError):
        w.PyMaterial()
    with pytest.raises(TypeError):
        w.PyMaterial.elastic(1, 1.0, 0.3, 1.0)
    s = w.PyMaterial.steel()
    with pytest.raises(TypeError):
        setattr(s, "class", 1)
    with pytest.raises(TypeError):
        s.name = 3
    with pytest.raises(TypeError):
        s.density = "dense"
    setattr(s, "class", MC.Viscous)
    assert getattr(s, "class") is MC.Viscous


# ---- MaterialProperties and the module functions -------------------------------------------------

TABLE = {
    "steel": [7850.0, 2e11, 0.3, 4e8, 0.0, 2.5e8],
    "aluminium": [2700.0, 6.9e10, 0.33, 3.1e8, 0.0, 2.76e8],
    "concrete": [2400.0, 3e10, 0.2, 3e6, 0.0, 0.0],
    "rubber": [1100.0, 1e7, 0.49, 2e7, 0.0, 0.0],
    "water": [998.0, 0.0, 0.0, 0.0, 0.001002, 0.0],
    "air": [1.204, 0.0, 0.0, 0.0, 0.00001825, 0.0],
    "titanium": [4430.0, 1.14e11, 0.34, 9.5e8, 0.0, 8.8e8],
}
ATTRS = ["density", "youngs_modulus", "poisson_ratio", "tensile_strength", "viscosity",
         "yield_strength"]


@pytest.mark.parametrize("name", TABLE)
def test_property_presets_and_query(name):
    p = getattr(w.MaterialProperties, name)()
    assert p.name == name and [getattr(p, a) for a in ATTRS] == TABLE[name]
    assert w.py_query_material(name) == TABLE[name]
    assert w.py_query_material(name.upper()) == TABLE[name]


@pytest.mark.parametrize("text,expect", [
    ("steel", "steel"), ("STEEL", "steel"), ("StEeL", "steel"), ("Aluminum", "aluminium"),
    ("ALUMINIUM", "aluminium"), (" steel", None), ("steel ", None), ("", None), ("wood", None),
    ("ste\u0130l", None), ("\u212aair", None),
])
def test_lookup(text, expect):
    p = w.MaterialProperties.lookup(text)
    assert (p.name if p else None) == expect
    if expect is None:
        assert w.py_query_material(text) == []
        assert w.py_p_wave_speed(text) == 0.0 and w.py_s_wave_speed(text) == 0.0


def ref_speeds(e, rho, nu):
    return (math.sqrt(e * (1 - nu) / (rho * (1 + nu) * (1 - 2 * nu))),
            math.sqrt(e / (2 * (1 + nu)) / rho))


@pytest.mark.parametrize("name,approx", [
    ("steel", (5.86e3, 3.13e3)), ("aluminium", (6.15e3, 3.10e3)), ("titanium", (6.29e3, 3.10e3)),
    ("concrete", (3.73e3, 2.28e3)), ("rubber", (394, 55.2)),
])
def test_wave_speeds(name, approx):
    p = w.MaterialProperties.lookup(name)
    want = ref_speeds(p.youngs_modulus, p.density, p.poisson_ratio)
    assert (p.p_wave_speed(), p.s_wave_speed()) == want
    assert (w.py_p_wave_speed(name), w.py_s_wave_speed(name)) == want
    assert want == pytest.approx(approx, rel=3e-3)


def test_wave_speeds_undefined_for_fluids_and_edited_records():
    for fluid in ("water", "air"):
        p = w.MaterialProperties.lookup(fluid)
        assert p.p_wave_speed() is None and p.s_wave_speed() is None
        assert w.py_p_wave_speed(fluid) == 0.0 and w.py_s_wave_speed(fluid) == 0.0
    s = w.MaterialProperties.steel()
    s.youngs_modulus = 0.5
    assert s.p_wave_speed() is None and s.s_wave_speed() is None
    s = w.MaterialProperties.steel()
    s.density = 1e-7
    assert s.p_wave_speed() is None
    s = w.MaterialProperties.steel()
    s.poisson_ratio = 0.5
    assert s.p_wave_speed() == INF
    s.poisson_ratio = 0.6
    assert math.isnan(s.p_wave_speed())
    s.youngs_modulus = math.nan
    assert math.isnan(s.s_wave_speed())
    # Edits stay on the object: the module functions use the table.
    assert w.py_p_wave_speed("steel") == ref_speeds(2e11, 7850.0, 0.3)[0]


def test_property_records_are_independent_and_typed():
    a, b = w.MaterialProperties.steel(), w.MaterialProperties.lookup("steel")
    a.name = "mine"
    assert b.name == "steel" and w.MaterialProperties.steel().name == "steel"
    with pytest.raises(TypeError):
        w.MaterialProperties()
    with pytest.raises(TypeError):
        w.MaterialProperties.lookup(1)
    with pytest.raises(TypeError):
        w.py_query_material(None)
    with pytest.raises(TypeError):
        a.density = "x"
