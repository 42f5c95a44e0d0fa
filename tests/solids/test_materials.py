import math

import pytest

import kinetra
from kinetra import materials as m

INF = math.inf


def test_submodule_lists_the_ten_classes_in_order():
    assert m.__all__ == [
        "PyElasticMaterial", "PyHyperelasticMaterial", "PyPlasticMaterial", "PyFatigueMaterial",
        "PyThermalMaterial", "PyViscoelasticMaterial", "PyDamageMaterial", "PyCreepMaterial",
        "PyAcousticMaterial", "PyCompositeMaterial",
    ]
    assert kinetra.materials is m


# ---- elastic -----------------------------------------------------------------------------------

def ref_stress(e, nu, strain):
    s = list(strain[:3]) + [0.0] * (3 - min(3, len(strain)))
    exx, eyy, gxy = s
    c = e / (1.0 - nu * nu)
    return [c * (exx + nu * eyy), c * (eyy + nu * exx), (1.0 - nu) * c * 0.5 * gxy], s


@pytest.mark.parametrize("strain", [
    [], [1e-3], [1e-3, -2e-4], [1e-3, -2e-4, 5e-4], [1e-3, -2e-4, 5e-4, 99.0], (3e-4, 1e-4, -7e-5),
])
def test_elastic_stress_and_energy_match_their_formulas_exactly(strain):
    e, nu = 2.1e11, 0.29
    mat = m.PyElasticMaterial(e, nu, 7800.0)
    want, (exx, eyy, gxy) = ref_stress(e, nu, list(strain))
    assert mat.stress_from_strain(strain) == want
    assert mat.strain_energy_density(strain) == (gxy * want[2] + (eyy * want[1] + exx * want[0])) * 0.5


def test_elastic_edge_values():
    mat = m.PyElasticMaterial(youngs_modulus=3.0, poisson_ratio=0.0, density=1.0)
    assert mat.stress_from_strain([]) == [0.0, 0.0, 0.0]
    assert mat.strain_energy_density([]) == 0.0
    assert mat.bulk_modulus() == 1.0 and mat.shear_modulus() == 1.5
    mat.poisson_ratio = 0.5
    assert mat.bulk_modulus() == INF
    one = m.PyElasticMaterial(2e11, 0.3, 0.0).stress_from_strain([1e-3])
    c = 2e11 / (1.0 - 0.09)
    assert one == [c * 1e-3, c * (0.3 * 1e-3), 0.0]


def test_strain_must_be_a_sequence_of_numbers():
    mat = m.PyElasticMaterial(1.0, 0.3, 1.0)
    for bad in ("abc", 3.0, None, [1.0, "x"]):
        with pytest.raises(TypeError):
            mat.stress_from_strain(bad)


# ---- hyperelastic, plastic, fatigue, thermal -----------------------------------------------------

def test_hyperelastic_formulas():
    h = m.PyHyperelasticMaterial(c1=0.3e6, c2=0.1e6, bulk_modulus=2e9)
    assert h.strain_energy_neo_hookean(3.0, 1.0) == 0.0
    assert h.strain_energy_mooney_rivlin(3.0, 3.0, 1.0) == 0.0
    i1, i2, j = 3.2, 3.1, 1.01
    assert h.strain_energy_neo_hookean(i1, j) == (j - 1) * (j - 1) * (2e9 * 0.5) + (i1 - 3) * 0.3e6
    assert h.strain_energy_mooney_rivlin(i1, i2, j) == (
        (j - 1) * (j - 1) * (2e9 * 0.5) + ((i2 - 3) * 0.1e6 + (i1 - 3) * 0.3e6))
    assert h.initial_shear_modulus() == (0.3e6 + 0.1e6) * 2


def test_plastic_yield():
    p = m.PyPlasticMaterial(250e6, 1e9, 2e11)
    assert p.current_yield_stress(0.01) == 0.01 * 1e9 + 250e6
    assert p.yield_function(300e6, 0.01) == 300e6 - (0.01 * 1e9 + 250e6)
    assert p.yield_function(100e6, 0.0) < 0.0


def test_fatigue_life_and_damage():
    f = m.PyFatigueMaterial(900e6, -0.1, 200e6)
    assert f.cycles_to_failure(200e6) == INF
    assert f.miner_damage(1e9, 200e6) == 0.0
    nf = (900e6 / 300e6) ** (1.0 / -0.1)
    assert f.cycles_to_failure(300e6) == nf
    assert f.miner_damage(10.0, 300e6) == 10.0 / nf
    # The exponent is taken as stored: a positive one gives a life that grows with stress.
    g = m.PyFatigueMaterial(900e6, 0.1, 0.0)
    assert g.cycles_to_failure(300e6) == 3.0 ** 10.0
    assert math.isnan(f.cycles_to_failure(math.nan))


def test_thermal():
    t = m.PyThermalMaterial(50.0, 500.0, 8000.0)
    assert t.thermal_diffusivity() == 50.0 / (8000.0 * 500.0)
    assert t.heat_flux(-2.0) == -100.0 and t.heat_flux(3.0) == 150.0


# ---- viscoelastic --------------------------------------------------------------------------------

def test_viscoelastic_prony_series():
    v = m.PyViscoelasticMaterial(1e6, [2e6, 3e6, 4e6], [0.5, 2.0])
    assert v.relaxation_modulus(0.0) == 6e6  # the unpaired 4e6 takes no part
    t = 0.7
    want = -0.0
    for e, tau in zip([2e6, 3e6], [0.5, 2.0]):
        want += e * math.exp(-t / tau)
    assert v.relaxation_modulus(t) == want + 1e6
    assert v.glassy_modulus() == 1e6 + (2e6 + 3e6 + 4e6)
    empty = m.PyViscoelasticMaterial(5.0, [], [])
    assert empty.relaxation_modulus(1.0) == 5.0 and empty.glassy_modulus() == 5.0


def test_viscoelastic_zero_time_constant_and_list_attributes():
    v = m.PyViscoelasticMaterial(1.0, [2.0], [0.0])
    assert v.relaxation_modulus(1.0) == 1.0
    assert math.isnan(v.relaxation_modulus(0.0))
    v.prony_times = (1.0, 2.0)
    got = v.prony_times
    assert got == [1.0, 2.0] and isinstance(got, list)
    got.append(3.0)
    assert v.prony_times == [1.0, 2.0]
    with pytest.raises(TypeError):
        v.prony_moduli = "12"
    with pytest.raises(TypeError):
        m.PyViscoelasticMaterial(1.0, 2.0, [])


# ---- damage, creep -------------------------------------------------------------------------------

@pytest.mark.parametrize("w,expect", [
    (-1.0, 0.0), (0.0, 0.0), (10.0, 0.0), (5.0, 0.0), (20.0, (20.0 - 10.0) / (4.0 + 20.0)),
    (1e300, 1.0),
])
def test_damage_variable(w, expect):
    d = m.PyDamageMaterial(10.0, -4.0, 7.0)
    assert d.damage_variable(w) == expect
    assert d.effective_modulus(w) == (1.0 - expect) * 7.0


def test_damage_extremes_and_nan():
    d = m.PyDamageMaterial(0.0, 0.0, 7.0)
    for w in (1e-300, 1.0, 1e300):
        assert d.damage_variable(w) == 1.0
        assert d.effective_modulus(w) == 0.0
    assert d.effective_modulus(-1.0) == 7.0
    assert math.isnan(d.damage_variable(math.nan))


def test_creep_rates():
    c = m.PyCreepMaterial(1e-20, 4.5, 30000.0)
    s = 100e6
    assert c.creep_rate(s, 293.0) == c.reference_creep_rate(s)
    assert c.creep_rate(s, 800.0) == s ** 4.5 * 1e-20 * math.exp(-30000.0 / 800.0)
    assert c.creep_rate(s, 0.0) == 0.0
    assert math.isnan(c.creep_rate(-s, 800.0))


# ---- acoustic, composite -------------------------------------------------------------------------

def test_acoustic():
    water = m.PyAcousticMaterial(2.2e9, 1000.0)
    assert water.speed_of_sound() == math.sqrt(2.2e9 / 1000.0)
    assert water.impedance() == math.sqrt(2.2e9 / 1000.0) * 1000.0
    assert water.reflection_coefficient(water) == 0.0
    # Four times the bulk modulus at the same density doubles the impedance.
    stiff = m.PyAcousticMaterial(8.8e9, 1000.0)
    assert stiff.impedance() == 2 * water.impedance()
    assert water.reflection_coefficient(stiff) == pytest.approx(1 / 3, rel=1e-15)
    assert stiff.reflection_coefficient(water) == -water.reflection_coefficient(stiff)
    with pytest.raises(TypeError):
        water.reflection_coefficient(m.PyCompositeMaterial(1.0, 2.0, 0.5))


def test_composite_bounds():
    eq = m.PyCompositeMaterial(2.0, 2.0, 0.5)
    assert eq.hill_modulus() == 2.0 and eq.hashin_shtrikman_lower() == 2.0
    assert eq.voigt_modulus(0.5, 2.0, 2.0) == 2.0 and eq.reuss_modulus(0.5, 2.0, 2.0) == 2.0
    assert eq.reuss_modulus(0.5, 0.0, 1.0) == 0.0
    c = m.PyCompositeMaterial(modulus1=3e9, modulus2=70e9, volume_fraction1=0.6)
    f, e1, e2 = 0.6, 3e9, 70e9
    # The two static-like bounds ignore the object's attributes.
    assert c.voigt_modulus(0.3, 1.0, 5.0) == 1.0 * 0.3 + (1 - 0.3) * 5.0
    assert c.reuss_modulus(0.3, 1.0, 5.0) == 1.0 / ((1 - 0.3) / 5.0 + 0.3 / 1.0)
    assert c.hill_modulus() == (c.voigt_modulus(f, e1, e2) + c.reuss_modulus(f, e1, e2)) * 0.5
    lo, hi = e1, e2
    assert c.hashin_shtrikman_lower() == lo + (1 - f) / (f / (3 * lo) + 1 / (hi - lo))
    swapped = m.PyCompositeMaterial(70e9, 3e9, 0.6)
    assert swapped.hashin_shtrikman_lower() == lo + (1 - f) / (f / (3 * lo) + 1 / (hi - lo))


def test_composite_nan_modulus_is_passed_over_in_the_bounds():
    c = m.PyCompositeMaterial(math.nan, 4.0, 0.5)
    # lo = hi = 4.0: 1 / 0 is infinite and the correction vanishes.
    assert c.hashin_shtrikman_lower() == 4.0
    assert m.PyCompositeMaterial(4.0, math.nan, 0.5).hashin_shtrikman_lower() == 4.0


# ---- the shared record shape ---------------------------------------------------------------------

CLASSES = [
    (m.PyElasticMaterial, ["youngs_modulus", "poisson_ratio", "density"]),
    (m.PyHyperelasticMaterial, ["c1", "c2", "bulk_modulus"]),
    (m.PyPlasticMaterial, ["yield_stress", "hardening_modulus", "youngs_modulus"]),
    (m.PyFatigueMaterial, ["basquin_coefficient", "basquin_exponent", "endurance_limit"]),
    (m.PyThermalMaterial, ["conductivity", "specific_heat", "density"]),
    (m.PyDamageMaterial, ["critical_energy_release", "softening_slope", "undamaged_modulus"]),
    (m.PyCreepMaterial, ["norton_coefficient", "norton_exponent", "activation_temperature"]),
    (m.PyAcousticMaterial, ["bulk_modulus", "density"]),
    (m.PyCompositeMaterial, ["modulus1", "modulus2", "volume_fraction1"]),
]


@pytest.mark.parametrize("cls,fields", CLASSES)
def test_fields_by_keyword_read_write_unvalidated(cls, fields):
    values = [-1.5 - i for i in range(len(fields))]
    obj = cls(**dict(zip(fields, values)))
    assert [getattr(obj, f) for f in fields] == values
    setattr(obj, fields[0], 7)
    assert getattr(obj, fields[0]) == 7.0
    with pytest.raises(TypeError):
        setattr(obj, fields[0], "x")
    with pytest.raises(TypeError):
        cls(*values[:-1])
    assert obj != cls(*values) and repr(obj).startswith("<")


def test_signatures():
    assert m.PyElasticMaterial.stress_from_strain.__text_signature__ == "($self, strain)"
    assert m.PyCompositeMaterial.voigt_modulus.__text_signature__ == "($self, vf1, e1, e2)"
