import math

import pytest

from kinetra import md
from kinetra import world as w

ATOMS = [
    ((1.0, 1.0, 1.0), (0.3, -0.1, 0.2)),
    ((2.1, 1.2, 0.9), (-0.2, 0.4, 0.0)),
    ((1.4, 2.3, 1.6), (0.1, 0.1, -0.5)),
    ((9.8, 0.2, 5.0), (0.0, -0.3, 0.3)),  # interacts with the others across the periodic edge
]


def pair(config=None, atoms=ATOMS):
    cfg = config or md.PyMdConfig()
    b = w.PyMdBinding(cfg) if config else w.PyMdBinding.new_default()
    s = md.PyMdSimulation(cfg)
    for i, (p, v) in enumerate(atoms):
        assert b.add_atom(*p, *v, i % 2) == i
        s.add_atom(list(p), i % 2)
        s.set_velocity(i, list(v))
    return b, s


def test_new_default():
    b = w.PyMdBinding.new_default()
    assert b.get_energies() == [-0.0, 0.0, 0.0]
    assert math.copysign(1.0, b.get_energies()[0]) == -1.0
    assert (b.get_temperature(), b.atom_count(), b.elapsed_time(), b.step_count()) == (0.0, 0, 0.0, 0)
    assert b.get_positions_flat() == [] and b.get_velocities_flat() == []


def test_steps_without_atoms_only_count():
    b = w.PyMdBinding.new_default()
    b.step(0.01)
    assert (b.elapsed_time(), b.step_count()) == (0.01, 1)
    b.run_steps(0, 0.5)
    assert (b.elapsed_time(), b.step_count()) == (0.01, 1)
    b.run_steps(5, 0.01)
    t = 0.01
    for _ in range(5):
        t += 0.01
    assert (b.elapsed_time(), b.step_count()) == (t, 6)
    assert b.get_energies() == [-0.0, 0.0, 0.0]


def test_kinetic_energy_and_temperature():
    b = w.PyMdBinding.new_default()
    b.add_atom(0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0)
    b.add_atom(5.0, 5.0, 5.0, 0.0, 2.0, 0.0, 3)
    assert b.get_energies() == [2.5, 0.0, 2.5]
    assert b.get_temperature() == 2 * 2.5 / 6
    assert b.get_positions_flat() == [0.0, 0.0, 0.0, 5.0, 5.0, 5.0]
    assert b.get_velocities_flat() == [1.0, 0.0, 0.0, 0.0, 2.0, 0.0]


def test_positions_are_stored_unwrapped_until_a_step():
    b = w.PyMdBinding.new_default()
    b.set_thermostat_enabled(False)
    b.add_atom(12.5, -1.0, 3.0, 0.0, 0.0, 0.0, 0)
    assert b.get_positions_flat() == [12.5, -1.0, 3.0]
    b.step(0.001)
    assert b.get_positions_flat() == [12.5 - 10.0, -1.0 + 10.0, 3.0]


@pytest.mark.parametrize("thermostat", [True, False])
def test_steps_match_the_md_simulation_exactly(thermostat):
    b, s = pair()
    b.set_thermostat_enabled(thermostat)
    s.set_thermostat(thermostat)
    b.step(0.002)
    s.step(0.002)
    b.run_steps(20, 0.002)
    for _ in range(20):
        s.step(0.002)
    assert b.get_positions_flat() == s.all_positions()
    assert b.get_velocities_flat() == s.all_velocities()
    k = b.get_energies()[0]
    assert b.get_energies() == [k, s.potential_energy(), k + s.potential_energy()]
    assert s.potential_energy() != 0.0
    assert (b.elapsed_time(), b.step_count()) == (s.time(), s.step_count())
    assert b.get_temperature() == 2 * k / (3 * 4)
    if thermostat:
        assert b.get_temperature() == pytest.approx(1.2, rel=1e-12)


def test_config_is_copied():
    cfg = md.PyMdConfig()
    cfg.target_temperature = None
    cfg.particle_mass = 2.0
    b = w.PyMdBinding(config=cfg)
    cfg.particle_mass = 100.0
    b.add_atom(1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0)
    assert b.get_energies()[0] == 1.0  # 0.5 * 2 * 1


def test_thermostat_needs_a_target():
    cfg = md.PyMdConfig()
    cfg.target_temperature = None
    b = w.PyMdBinding(cfg)
    b.add_atom(1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0)
    b.step(0.01)
    assert b.get_velocities_flat() == [1.0, 0.0, 0.0]  # active but without a target
    b.set_target_temperature(-3.0)
    b.step(0.01)
    assert b.get_velocities_flat() == [0.0, 0.0, 0.0]
    b.set_target_temperature(math.nan)
    b.add_atom(5.0, 5.0, 5.0, 0.0, 1.0, 0.0, 0)
    b.step(0.01)
    assert b.get_velocities_flat() == [0.0] * 6


def test_disabled_thermostat_leaves_velocities():
    b = w.PyMdBinding.new_default()
    b.set_target_temperature(0.0)
    b.set_thermostat_enabled(False)
    b.add_atom(1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0)
    b.step(0.01)
    assert b.get_velocities_flat() == [1.0, 0.0, 0.0]


def test_argument_refusals():
    b = w.PyMdBinding.new_default()
    with pytest.raises(OverflowError):
        b.add_atom(0, 0, 0, 0, 0, 0, -1)
    with pytest.raises(OverflowError):
        b.add_atom(0, 0, 0, 0, 0, 0, 2**32)
    with pytest.raises(OverflowError):
        b.run_steps(-1, 0.1)
    with pytest.raises(TypeError):
        b.set_thermostat_enabled(1)
    with pytest.raises(TypeError):
        w.PyMdBinding(w.PyFemBinding())
    assert b.atom_count() == 0 and b.step_count() == 0
