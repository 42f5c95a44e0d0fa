import pytest

import kinetra

MT = kinetra.MaterialTable

PRESETS = ["concrete", "rubber", "metal", "ice", "wood", "glass"]


@pytest.fixture
def table():
    return MT()


def test_new_table(table):
    assert table.material_count() == 6 and table.pair_count() == 0
    assert [table.id_for_name(n) for n in PRESETS] == list(range(6))
    assert table.id_for_name("Ice") is None and table.id_for_name("stone") is None
    with pytest.raises(TypeError):
        table.id_for_name(3)


@pytest.mark.parametrize(
    "method, a, b, want",
    [
        ("contact_restitution", 0, 1, (0.2 + 0.65) * 0.5),
        ("contact_static_friction", 0, 1, (0.7 + 0.85) * 0.5),
        ("contact_dynamic_friction", 1, 0, (0.6 + 0.75) * 0.5),
        ("contact_restitution", 3, 3, 0.1),
        ("contact_restitution", 0, 99, 0.1),
        ("contact_static_friction", 0, 99, 0.6),
        ("contact_dynamic_friction", 99, 100, 0.4),
    ],
)
def test_combined_values(table, method, a, b, want):
    assert getattr(table, method)(a, b) == want


def test_pair_overrides(table):
    table.set_pair_restitution(1, 0, 0.9)
    assert table.contact_restitution(0, 1) == 0.9 and table.contact_restitution(1, 0) == 0.9
    assert table.pair_count() == 1
    table.set_pair_static_friction(0, 1, 1.2)
    assert table.pair_count() == 1
    assert table.contact_static_friction(1, 0) == 1.2 and table.contact_restitution(0, 1) == 0.9
    assert table.contact_dynamic_friction(0, 1) == (0.6 + 0.75) * 0.5
    table.set_pair_restitution(500, 700, -2.0)
    assert table.pair_count() == 2 and table.contact_restitution(700, 500) == -2.0
    table.set_pair_static_friction(4, 4, 0.0)
    assert table.contact_static_friction(4, 4) == 0.0 and table.pair_count() == 3


def test_register(table):
    assert table.register_named("rubber", 1.0, 0.0, 0.1, 0.2, 0.0, 0.0) == 1
    assert table.material_count() == 6
    assert table.contact_restitution(1, 1) == 0.0 and table.contact_static_friction(1, 1) == 0.1
    assert table.register_named("stone", 2600, 0.25, 0.6, 0.5, 0, 0) == 6
    assert table.material_count() == 7 and table.id_for_name("stone") == 6
    assert table.summary().splitlines()[-1].startswith("  [ 6] stone        |")


def test_summary(table):
    lines = table.summary().split("\n")
    assert lines[0] == "MaterialTable: 6 materials, 0 pair overrides"
    assert lines[1] == "  [ 0] concrete     | density=  2300 kg/m\u00b3 | rest=0.20 | sf=0.70 df=0.60"
    assert lines[4] == "  [ 3] ice          | density=   917 kg/m\u00b3 | rest=0.10 | sf=0.05 df=0.03"
    assert len(lines) == 8 and lines[7] == ""
    table.set_pair_restitution(0, 1, 0.5)
    table.register_named("very-long-material-name", 1234.5, float("nan"), float("inf"), -0.001, 0, 0)
    table.register_named("\u00e9t\u00e9", 0.5, 0.125, 0.135, 1, 0, 0)
    lines = table.summary().split("\n")
    assert lines[0] == "MaterialTable: 8 materials, 1 pair overrides"
    assert lines[7] == ("  [ 6] very-long-material-name | density=  1234 kg/m\u00b3 | rest=NaN | sf=inf df=-0.00")
    # Padding counts characters, not bytes; 0.125 is a tie and rounds to even.
    assert lines[8] == "  [ 7] \u00e9t\u00e9          | density=     0 kg/m\u00b3 | rest=0.12 | sf=0.14 df=1.00"


def test_argument_errors_leave_table_unchanged(table):
    with pytest.raises(OverflowError):
        table.set_pair_restitution(-1, 0, 0.5)
    with pytest.raises(OverflowError):
        table.contact_restitution(0, 2**32)
    with pytest.raises(TypeError):
        table.set_pair_static_friction(0, 1, "x")
    with pytest.raises(TypeError):
        table.register_named(5, 1, 1, 1, 1, 1, 1)
    assert table.pair_count() == 0 and table.material_count() == 6


def test_docs():
    assert MT.__text_signature__ == "()"
    assert "Runtime material interaction table with built-in presets." in MT.__doc__
    assert MT.register_named.__text_signature__ == (
        "($self, name, density, restitution, static_friction, dynamic_friction, linear_damping, angular_damping)")
    assert MT.id_for_name.__doc__.endswith("Look up a material ID by name. Returns None if not found.")
