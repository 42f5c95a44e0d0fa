import math
import os
import random

import pytest

from kinetra import md
import support
from md_reference import RefSim, kinetic

Cfg = md.PyMdConfig


def config(**kw):
    c = Cfg()
    for k, v in kw.items():
        setattr(c, k, v)
    return c


def sim_with(cfg, atoms):
    s = md.PyMdSimulation(cfg)
    for p in atoms:
        s.add_atom(list(p), 0)
    return s


FIELDS = ["box_size", "lj_epsilon", "lj_sigma", "cutoff", "particle_mass", "target_temperature", "thermostat_tau"]


def test_config_defaults_presets_and_copies():
    a, b = Cfg(), Cfg.argon_reduced()
    assert [getattr(a, f) for f in FIELDS] == [10.0, 1.0, 1.0, 2.5, 1.0, 1.2, 0.1]
    assert [getattr(b, f) for f in FIELDS] == [getattr(a, f) for f in FIELDS]
    a.target_temperature = None
    assert a.target_temperature is None
    a.target_temperature = 0.0
    assert a.target_temperature == 0.0
    a.box_size, a.cutoff, a.particle_mass = 0.0, -1.0, -2.0
    assert (a.box_size, a.cutoff, a.particle_mass) == (0.0, -1.0, -2.0)
    with pytest.raises(TypeError, match="cutoff"):
        a.cutoff = "x"
    with pytest.raises(TypeError, match="target_temperature"):
        a.target_temperature = "hot"
    # A simulation keeps its own copy of the configuration.
    c = Cfg()
    s = sim_with(c, [(0.5, 0, 0), (9.5, 0, 0)])
    c.box_size = 100.0
    s.step(0.0)
    assert s.potential_energy() != 0.0


def test_atom_types():
    na, cl, ar = md.AtomTypeDesc.sodium_ion(), md.AtomTypeDesc.chloride_ion(), md.AtomTypeDesc.argon()
    assert (na.name, na.mass, na.charge, na.lj_epsilon, na.lj_sigma) == ("Na+", 22.99, 1.0, 0.35, 2.35)
    assert (cl.name, cl.mass, cl.charge, cl.lj_epsilon, cl.lj_sigma) == ("Cl-", 35.45, -1.0, 0.71, 4.4)
    assert (ar.name, ar.mass, ar.charge, ar.lj_epsilon, ar.lj_sigma) == ("Ar", 1.0, 0.0, 1.0, 1.0)
    t = md.AtomTypeDesc("X", 2, 0.5, 1, 1)
    t.name = "Y"
    assert (t.name, t.mass) == ("Y", 2.0)
    with pytest.raises(TypeError, match="name"):
        t.name = 3
    with pytest.raises(TypeError, match="mass"):
        md.AtomTypeDesc("X", "heavy", 0, 1, 1)


def test_simulation_without_atoms_and_accessors():
    s = md.PyMdSimulation(Cfg())
    s.step(0.25)
    assert (s.time(), s.step_count(), s.potential_energy(), s.kinetic_energy(), s.temperature()) == (0.25, 1, 0.0, 0.0, 0.0)
    assert s.add_atom([1, 2], 7) == 0  # too short: the origin
    assert s.add_atom([1, 2, 3, 4], 0) == 1
    assert s.all_positions() == [0.0, 0.0, 0.0, 1.0, 2.0, 3.0]
    assert s.position(1) == [1.0, 2.0, 3.0] and s.position(2) is None and s.velocity(2) is None
    s.set_velocity(1, [1.0, 2.0, 2.0])
    s.set_velocity(0, [5.0])  # too short: unchanged
    s.set_velocity(9, [1.0, 1.0, 1.0])  # no such atom
    assert s.all_velocities() == [0.0, 0.0, 0.0, 1.0, 2.0, 2.0]
    assert s.kinetic_energy() == 4.5 and s.total_energy() == 4.5
    assert s.temperature() == 2 * 4.5 / 6
    assert s.atom_count() == 2
    with pytest.raises(OverflowError):
        s.position(-1)
    with pytest.raises(OverflowError):
        s.add_atom([0, 0, 0], -1)
    with pytest.raises(TypeError):
        md.PyMdSimulation(md.AtomTypeDesc.argon())


def pair_energy(r, eps=1.0, sigma=1.0, rc=2.5):
    q2 = (sigma / rc) ** 2
    c6 = q2 * q2 * q2
    s2 = sigma * sigma / (r * r)
    s6 = s2 * s2 * s2
    return 4 * eps * s6 * (s6 - 1) - 4 * eps * c6 * (c6 - 1)


@pytest.mark.parametrize(
    "a, b, interacts",
    [
        ((1.0, 1.0, 1.0), (3.5, 1.0, 1.0), False),  # exactly at the cut-off
        ((1.0, 1.0, 1.0), (1.0 + 5e-11, 1.0, 1.0), False),  # r2 < 1e-20
        ((0.5, 5.0, 5.0), (9.5, 5.0, 5.0), True),  # across the boundary at distance 1
    ],
)
def test_pair_range(a, b, interacts):
    s = sim_with(config(thermostat_tau=0.1), [a, b])
    s.set_thermostat(False)
    s.step(0.0)
    assert (s.potential_energy() != 0.0) == interacts
    if interacts:
        assert s.potential_energy() == pytest.approx(pair_energy(1.0), rel=1e-12)
        v = s.all_velocities()
        assert v == [0.0] * 6  # dt 0: no kick


def test_minimum_of_the_potential():
    r = 2 ** (1 / 6)
    s = sim_with(Cfg(), [(1, 1, 1), (1 + r, 1, 1)])
    s.step(1e-3)
    c6 = 2.5 ** -6
    assert s.potential_energy() == pytest.approx(-1.0 - 4 * c6 * (c6 - 1), abs=1e-9)
    assert max(abs(v) for v in s.all_velocities()) < 1e-9  # force zero up to rounding


@pytest.mark.parametrize("x, dt, vx, expect", [(0.0, 1.0, -0.1, 9.9), (9.0, 1.0, 1.0, 0.0)])
def test_wrapping(x, dt, vx, expect):
    s = sim_with(config(target_temperature=None), [(x, 5, 5)])
    s.set_velocity(0, [vx, 0, 0])
    s.step(dt)
    assert s.position(0)[0] == pytest.approx(expect, abs=1e-12)
    assert 0.0 <= s.position(0)[0] < 10.0


def test_box_zero_and_mass_zero():
    s = sim_with(config(box_size=0.0, target_temperature=None), [(-3, 0, 0), (12, 0, 0), (12.5, 0, 0)])
    s.set_velocity(0, [-1, 0, 0])
    s.step(1.0)
    p = s.all_positions()
    assert p[0] == -4.0 and p[3] == 12.0
    assert s.potential_energy() == pytest.approx(pair_energy(0.5), rel=1e-12)  # no image shift
    m = sim_with(config(particle_mass=0.0), [(1, 1, 1), (2, 1, 1)])
    m.set_velocity(0, [1.0, 0, 0])
    m.run(0.01, 3)
    assert m.velocity(0) == [1.0, 0.0, 0.0] and m.velocity(1) == [0.0, 0.0, 0.0]
    assert m.kinetic_energy() == 0.0 and m.temperature() == 0.0


def gas(n_side=3, spacing=2.0, seed=1, speed=1.0):
    rng = random.Random(seed)
    pos, vel = [], []
    for i in range(n_side):
        for j in range(n_side):
            for k in range(n_side):
                pos.append((0.3 + spacing * i + rng.uniform(-0.2, 0.2), 0.4 + spacing * j, 0.5 + spacing * k))
                vel.append(tuple(rng.uniform(-speed, speed) for _ in range(3)))
    return pos, vel


def test_thermostat_and_target():
    pos, vel = gas()
    s = sim_with(Cfg(), pos)
    for i, v in enumerate(vel):
        s.set_velocity(i, list(v))
    s.step(0.005)
    assert s.thermostat_active() and s.temperature() == pytest.approx(1.2, rel=1e-12)
    s.set_thermostat(False)
    ke = s.kinetic_energy()
    s.step(0.005)
    assert not s.thermostat_active() and s.kinetic_energy() != ke
    s.set_thermostat(True)
    s.set_target_temperature(-3.0)
    s.step(0.005)
    assert s.all_velocities() == [0.0] * (3 * len(pos))
    s.step(0.005)  # all at rest: the thermostat leaves them
    assert s.temperature() < 1e-6
    n = sim_with(config(target_temperature=None), pos)
    n.set_velocity(0, [3.0, 0, 0])
    n.step(0.005)
    assert n.temperature() != pytest.approx(1.2)
    n.set_target_temperature(float("nan"))
    n.step(0.005)
    assert n.all_velocities() == [0.0] * (3 * len(pos))


def test_run_equals_steps():
    pos, vel = gas(seed=3)
    a, b = sim_with(Cfg(), pos), sim_with(Cfg(), pos)
    for s in (a, b):
        for i, v in enumerate(vel):
            s.set_velocity(i, list(v))
    a.run(0.004, 0)
    assert a.step_count() == 0 and a.time() == 0.0
    a.run(0.004, 5)
    for _ in range(5):
        b.step(0.004)
    assert a.all_positions() == b.all_positions() and a.all_velocities() == b.all_velocities()
    assert (a.potential_energy(), a.time(), a.step_count()) == (b.potential_energy(), b.time(), 5)


# The neighbour list (box of at least three cut-offs) and the all-pairs fallback (smaller box, a
# coordinate at infinity) must both give exactly the plain all-pairs result.
@pytest.mark.parametrize(
    "box, n_side, spacing, extra",
    [
        (10.0, 4, 2.5, None),
        (12.0, 4, 3.0, None),
        (7.0, 3, 2.3, None),
        (10.0, 4, 2.5, (math.inf, 1.0, 1.0)),
    ],
)
def test_identical_to_all_pairs_reference(box, n_side, spacing, extra):
    pos, vel = gas(n_side, spacing, seed=7, speed=2.5)
    cfg = config(box_size=box, target_temperature=4.0)
    s = md.PyMdSimulation(cfg)
    ref = RefSim(box=box, target=4.0)
    for p, v in zip(pos, vel):
        s.set_velocity(s.add_atom(list(p), 0), list(v))
        ref.add(p, v)
    if extra is not None:
        s.add_atom(list(extra), 0)
        ref.add(extra)
    for step in range(60):
        if step == 30:
            s.set_thermostat(False)
            ref.thermostat = False
        s.step(0.01)
        ref.step(0.01)
        assert s.potential_energy() == ref.pe
    assert s.all_positions() == ref.pos
    assert s.all_velocities() == ref.vel
    assert s.kinetic_energy() == kinetic(ref.vel, 1.0)


def test_atoms_added_between_steps_join_the_pair_pass():
    pos, vel = gas(4, 2.5, seed=11)
    s, ref = md.PyMdSimulation(Cfg()), RefSim()
    for p in pos[:40]:
        s.add_atom(list(p), 0)
        ref.add(p)
    for _ in range(3):
        s.step(0.01)
        ref.step(0.01)
    for p in pos[40:]:
        s.add_atom(list(p), 0)
        ref.add(p)
    for _ in range(3):
        s.step(0.01)
        ref.step(0.01)
    assert s.all_positions() == ref.pos and s.potential_energy() == ref.pe


def test_nose_hoover_thermostat():
    t = md.NoseHooverThermostat(2.0, 100, 0.5)
    assert (t.n_dof, t.thermostat_mass, t.xi, t.eta, t.target_temperature) == (300, 150.0, 0.0, 0.0, 2.0)
    assert md.NoseHooverThermostat(2.0, 0, 7.0).thermostat_mass == 1.0
    assert md.NoseHooverThermostat(1.0, 1, 1e-6).thermostat_mass == 1e-10
    assert md.NoseHooverThermostat(float("nan"), 1, 1.0).thermostat_mass == 1e-10
    assert t.half_step_xi(300.0, 0.01) == 1.0 and not t.is_active()
    t.full_step_eta(0.01)
    assert t.eta == 0.0
    hot = md.NoseHooverThermostat(2.0, 100, 0.5)
    assert hot.half_step_xi(400.0, 0.01) < 1.0 and hot.xi > 0 and hot.is_active()
    hot.full_step_eta(0.5)
    assert hot.eta == 0.5 * hot.xi
    cold = md.NoseHooverThermostat(2.0, 100, 0.5)
    assert cold.half_step_xi(100.0, 0.01) > 1.0 and cold.xi < 0
    assert cold.half_step_xi(300.0, 0.01) == math.exp(-0.5 * cold.xi * 0.01)
    t.n_dof, t.thermostat_mass = 6, 0.0
    t.half_step_xi(1.0, 0.1)
    assert t.xi == -math.inf
    with pytest.raises(OverflowError):
        md.NoseHooverThermostat(1.0, -1, 1.0)
    with pytest.raises(OverflowError):
        md.NoseHooverThermostat(1.0, 2**63, 1.0)  # 3 * n_atoms does not fit
    with pytest.raises(OverflowError):
        t.n_dof = -1


def nvt_reference(pos, dt, steps, target):
    """Emulates the NVT step with the reference step and a stand-alone thermostat."""
    ref = RefSim(target=target)
    for p in pos:
        ref.add(p)
    th = md.NoseHooverThermostat(1.2 if target is None else target, 0, 1.0)
    th.n_dof = 3 * len(pos)
    for _ in range(steps):
        scale = th.half_step_xi(kinetic(ref.vel, 1.0), dt)
        ref.vel = [v * scale for v in ref.vel]
        ref.step(dt)
        th.half_step_xi(kinetic(ref.vel, 1.0), dt)
    return ref


@pytest.mark.parametrize("target", [None, 1.5])
def test_nvt_simulation_matches_its_definition(target):
    pos = [(1.0, 1.0, 1.0), (2.1, 1.0, 1.0), (1.0, 2.2, 1.0)]
    cfg = config(target_temperature=target)
    a, b = md.PyNvtSimulation(cfg, 0.1), md.PyNvtSimulation(cfg, 50.0)
    for s in (a, b):
        for p in pos:
            s.add_atom(list(p), 0)
        for _ in range(20):
            s.step(0.005)
    ref = nvt_reference(pos, 0.005, 20, target)
    assert a.kinetic_energy() == kinetic(ref.vel, 1.0) == b.kinetic_energy()
    assert (a.atom_count(), a.step_count()) == (3, 20)
    if target is not None:
        assert a.temperature() == pytest.approx(target, rel=1e-12)


def test_nvt_without_atoms():
    s = md.PyNvtSimulation(Cfg(), 0.1)
    s.step(0.01)
    s.step(0.01)
    assert (s.step_count(), s.temperature(), s.kinetic_energy(), s.atom_count()) == (2, 0.0, 0.0, 0)


def test_atom_set():
    s = md.AtomSet(10.0)
    assert s.is_empty() and s.len() == 0 and s.net_charge() == 0.0 and s.temperature() == 0.0
    na = md.AtomTypeDesc.sodium_ion()
    assert s.register_type(na) == 0
    na.charge = 5.0  # the set keeps its own copy
    assert s.register_type(md.AtomTypeDesc.chloride_ion()) == 1
    assert s.add_atom([1, 2, 3], 0) == 0
    assert s.add_atom([4, 5, 6], 1) == 1
    assert s.add_atom([7, 8, 9], 7) == 2
    assert s.add_atom([1], 0) == 3
    assert (s.mass(0), s.mass(1), s.mass(2), s.mass(99)) == (22.99, 35.45, 1.0, 1.0)
    assert (s.charge(0), s.charge(1), s.charge(2), s.charge(99)) == (1.0, -1.0, 0.0, 0.0)
    assert s.net_charge() == 1.0
    assert s.positions_of_type(7) == [7.0, 8.0, 9.0]
    assert s.positions_of_type(0) == [1.0, 2.0, 3.0, 0.0, 0.0, 0.0]
    assert s.positions_of_type(5) == []
    assert s.all_positions()[:6] == [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    assert s.all_velocities() == [0.0] * 12 and s.kinetic_energy() == 0.0 and s.temperature() == 0.0
    s.box_size = 3.0
    assert s.box_size == 3.0 and s.len() == 4 and not s.is_empty()
    with pytest.raises(TypeError):
        len(s)
    with pytest.raises(TypeError, match="desc"):
        s.register_type(md.PyMdConfig())


def ion_pair(a, b, box=1000.0):
    s = md.AtomSet(box)
    s.register_type(md.AtomTypeDesc.sodium_ion())
    s.register_type(md.AtomTypeDesc.chloride_ion())
    s.register_type(md.AtomTypeDesc.argon())
    s.add_atom(list(a), 0)
    s.add_atom(list(b), 1)
    return s


COEFFS = [0.254829592, -0.284496736, 1.421413741, -1.453152027, 1.061405429]


def test_ewald_real_space_energy():
    s = ion_pair((1, 1, 1), (2, 1, 1))
    assert md.ewald_real_space_energy(s, 0.0, 2.0) == pytest.approx(-sum(COEFFS), abs=1e-15)
    assert abs(md.ewald_real_space_energy(s, 0.0, 2.0) + 1.0) == pytest.approx(1e-9, rel=1e-6)
    assert md.ewald_real_space_energy(s, 0.0, 1.0) == 0.0
    assert md.ewald_real_space_energy(s, 0.0, 0.5) == 0.0
    s.add_atom([1.5, 1, 1], 7)  # no registered type: no charge, left out
    s.add_atom([1.5, 1.2, 1], 2)  # neutral argon
    assert md.ewald_real_space_energy(s, 0.0, 2.0) == pytest.approx(-sum(COEFFS), abs=1e-15)
    wrap = ion_pair((0.5, 5, 5), (9.5, 5, 5), box=10.0)
    assert md.ewald_real_space_energy(wrap, 0.0, 2.0) == pytest.approx(-sum(COEFFS), abs=1e-15)
    # erfc(0.5) is about 0.4795; a negative alpha gives 2 - erfc(0.5).
    e = md.ewald_real_space_energy(s, 0.5, 2.0)
    assert e == pytest.approx(-math.erfc(0.5), abs=2e-7)
    assert md.ewald_real_space_energy(s, -0.5, 2.0) == pytest.approx(-(2 - math.erfc(0.5)), abs=2e-7)
    neutral = md.AtomSet(10.0)
    neutral.register_type(md.AtomTypeDesc.argon())
    neutral.add_atom([1, 1, 1], 0)
    neutral.add_atom([1.5, 1, 1], 0)
    assert md.ewald_real_space_energy(neutral, 1.0, 5.0) == 0.0
    with pytest.raises(TypeError, match="set"):
        md.ewald_real_space_energy([1, 2], 1.0, 1.0)


def test_md_atom():
    a = md.PyMdAtom([1, 2, 3, 4], 5)
    assert (a.position, a.velocity, a.force, a.atom_type) == ([1.0, 2.0, 3.0], [0.0] * 3, [0.0] * 3, 5)
    assert md.PyMdAtom([1], 0).position == [0.0, 0.0, 0.0]
    a.position = [9, 9]
    assert a.position == [1.0, 2.0, 3.0]
    a.velocity = [1, 2, 2]
    assert a.kinetic_energy(2.0) == 9.0
    a.atom_type = 4294967295
    with pytest.raises(OverflowError):
        a.atom_type = 2**32
    with pytest.raises(AttributeError):
        a.force = [1, 1, 1]
    with pytest.raises(TypeError, match="argument 'v'"):
        a.position = "abc"


def test_md_module_shape():
    assert md.__all__ == ["PyMdConfig", "PyMdAtom", "PyMdSimulation", "AtomTypeDesc", "AtomSet",
                          "NoseHooverThermostat", "PyNvtSimulation", "ewald_real_space_energy"]
    assert md.PyMdSimulation.step.__text_signature__ == "($self, dt)"
    assert md.ewald_real_space_energy.__text_signature__ == "(set, alpha, r_cut)"


def test_coincident_atoms_interact_once_they_separate():
    # The first step sees two atoms at one place (skipped as closer than 1e-10); afterwards one
    # of them is given a velocity, and the pair must interact at the next step.
    s, ref = md.PyMdSimulation(config(target_temperature=None)), RefSim(target=None)
    for p in [(5.0, 5.0, 5.0), (5.0, 5.0, 5.0), (6.5, 5.0, 5.0)]:
        s.add_atom(list(p), 0)
        ref.add(p)
    s.step(0.01)
    ref.step(0.01)
    assert s.potential_energy() == ref.pe and -1.0 < s.potential_energy() < 0.0
    v = s.velocity(1)
    s.set_velocity(1, [v[0], 1.0, v[2]])
    ref.vel[4] = 1.0
    s.step(0.01)
    ref.step(0.01)
    assert s.potential_energy() == ref.pe > 1e10  # the pair at distance 0.01
    for _ in range(3):
        s.step(0.01)
        ref.step(0.01)
        assert s.potential_energy() == ref.pe and s.all_positions() == ref.pos


LIQUID_RUN = """
import random
from kinetra import md
from kinetra import world as w

rng = random.Random(5)
n, a = 5, (4 / 0.8442) ** (1 / 3)
cfg = md.PyMdConfig()
cfg.box_size, cfg.target_temperature = n * a, None
s = md.PyMdSimulation(cfg)
b = w.PyMdBinding(cfg)
for i in range(n):
    for j in range(n):
        for k in range(n):
            for bx, by, bz in ((0, 0, 0), (0.5, 0.5, 0), (0.5, 0, 0.5), (0, 0.5, 0.5)):
                p = [(i + bx) * a, (j + by) * a, (k + bz) * a]
                v = [rng.uniform(-2.0, 2.0) for _ in range(3)]
                s.set_velocity(s.add_atom(p, 0), v)
                b.add_atom(*p, *v, 0)
s.add_atom([1.0, 1.0, 1.0], 0)  # an interstitial, close to its neighbours
b.add_atom(1.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0)
energies = []
for _ in range(80):
    s.step(0.005)
    energies.append(s.potential_energy())
b.run_steps(80, 0.005)
print([x.hex() for x in s.all_positions() + s.all_velocities() + energies])
print([x.hex() for x in b.get_positions_flat() + b.get_velocities_flat() + b.get_energies()])
"""


def test_every_vector_level_gives_the_same_bits():
    out = support.outputs_per_simd_level(LIQUID_RUN)
    first = next(iter(out.values()))
    assert len(first.splitlines()) == 2
    for level, text in out.items():
        assert text == first, level


# The neighbour list against the engine's all-pairs loop on larger scenes: the same atoms once
# more with one extra atom at infinity (it interacts with nothing and makes every step take the
# all-pairs loop). Run at every vector level, so each kernel of the list meets the reference.
LIST_AGAINST_ALL_PAIRS = """
import math
import random
from kinetra import md

rng = random.Random(9)
kind = {kind!r}
if kind == "liquid":
    n, a = 6, (4 / 0.8442) ** (1 / 3)
    box = n * a
    pos = [((i + bx) * a, (j + by) * a, (k + bz) * a) for i in range(n) for j in range(n)
           for k in range(n) for bx, by, bz in ((0, 0, 0), (0.5, 0.5, 0), (0.5, 0, 0.5), (0, 0.5, 0.5))]
    speed = 2.0
elif kind == "edges":
    # The smallest box the list serves, atoms on its faces and one rounding short of them.
    box = 7.6
    low = [1.25 * i for i in range(6)]
    high = [math.nextafter(box, 0.0) - 1.25 * i for i in range(6)]
    pos = [(x, y, z) for x in low for y in high for z in low]
    speed = 3.0
elif kind == "explosion":
    # Atoms on both faces, each a rounding away from its periodic image: the pairs fly apart
    # so fast that wrapping their coordinates into the box loses all precision, and some land
    # outside it.
    box = 7.6
    edge = [0.0, 1.2, 2.5, 3.8, 5.1, 6.4, math.nextafter(box, 0.0)]
    pos = [(x, y, z) for x in edge for y in edge for z in edge]
    speed = 3.0
else:
    # Tight clusters in a wide box, some across the periodic boundary.
    box = 30.0
    pos = []
    for _ in range(30):
        c = [rng.uniform(0.0, box) for _ in range(3)]
        pos += [tuple((c[d] + 1.1 * (q >> d & 1)) % box for d in range(3)) for q in range(5)]
    speed = 1.0
vel = [[rng.uniform(-speed, speed) for _ in range(3)] for _ in pos]
sims = []
for extra in (False, True):
    cfg = md.PyMdConfig()
    cfg.box_size, cfg.target_temperature = box, None
    s = md.PyMdSimulation(cfg)
    for p, v in zip(pos, vel):
        s.set_velocity(s.add_atom(list(p), 0), v)
    if extra:
        s.add_atom([math.inf] * 3, 0)
    sims.append(s)
listed, plain = sims
n3 = 3 * len(pos)
for step in range(60):
    listed.step(0.005)
    plain.step(0.005)
    if (listed.potential_energy() != plain.potential_energy()
            or listed.all_positions() != plain.all_positions()[:n3]
            or listed.all_velocities() != plain.all_velocities()[:n3]):
        print("differs at step", step)
        break
else:
    print("same", listed.potential_energy() != 0.0)
"""


@pytest.mark.parametrize("kind", ["liquid", "edges", "clusters", "explosion"])
def test_list_gives_the_all_pairs_bits_at_every_level(kind):
    for level, out in support.outputs_per_simd_level(LIST_AGAINST_ALL_PAIRS.format(kind=kind)).items():
        assert out.strip() == "same True", level


# The potential energy is formed when asked for, from the last step's positions: asked after some
# steps only, after several list builds, through run() and the world's binding, and once more
# after an atom was added, it must give the bits of a simulation asked after every step and of
# the all-pairs loop (an extra atom at infinity).
ENERGY_ON_DEMAND = """
import math
import random
from kinetra import md
from kinetra import world as w

rng = random.Random(4)
n, a = 6, (4 / 0.8442) ** (1 / 3)
box = n * a
pos = [((i + bx) * a, (j + by) * a, (k + bz) * a) for i in range(n) for j in range(n)
       for k in range(n) for bx, by, bz in ((0, 0, 0), (0.5, 0.5, 0), (0.5, 0, 0.5), (0, 0.5, 0.5))]
vel = [[rng.uniform(-2.0, 2.0) for _ in range(3)] for _ in pos]
cfg = md.PyMdConfig()
cfg.box_size, cfg.target_temperature = box, None


def make(extra=False):
    s = md.PyMdSimulation(cfg)
    for p, v in zip(pos, vel):
        s.set_velocity(s.add_atom(list(p), 0), v)
    if extra:
        s.add_atom([math.inf] * 3, 0)
    return s


eager, lazy, plain, runs = make(), make(), make(True), make()
binding = w.PyMdBinding(cfg)
for p, v in zip(pos, vel):
    binding.add_atom(*p, *v, 0)
asked = {0, 1, 2, 9, 10, 23, 24, 39, 47}
bad, seen, done = [], [], 0
for step in range(48):
    for s in (eager, lazy, plain):
        s.step(0.005)
    e = eager.potential_energy()
    if step < 30 and e != plain.potential_energy():
        bad.append(("all pairs", step))
    if step in asked:
        if lazy.potential_energy() != e or lazy.total_energy() != eager.total_energy():
            bad.append(("asked", step))
        if step < 30:
            binding.run_steps(step + 1 - binding.step_count(), 0.005)
            if binding.get_energies()[1] != e:
                bad.append(("binding", step))
            runs.run(0.005, step + 1 - done)
            done = step + 1
            if runs.potential_energy() != e:
                bad.append(("run", step))
        seen.append(e.hex())
    if step == 30:  # not asked yet: the energy due is still that of the step's atoms
        for s in (eager, lazy):
            s.add_atom([box / 2 + 0.3, box / 2, box / 2], 0)
        if lazy.potential_energy() != e:
            bad.append(("added", step))
print(bad or "same", seen)
"""


def test_energy_formed_on_demand_gives_the_eager_bits():
    out = support.outputs_per_simd_level(ENERGY_ON_DEMAND)
    first = next(iter(out.values()))
    assert first.startswith("same ['-0x"), first
    for level, text in out.items():
        assert text == first, level


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("level", support.simd_levels())
def test_energy_on_demand_in_copies_at_every_level(level):
    # Copies are not reachable from Python: the engine check program makes them.
    run = support.run_engine_check("md_engine", KINETRA_SIMD=level)
    assert run.returncode == 0 and run.stdout.strip().endswith("ok"), run.stdout + run.stderr
