import math

import pytest

import kinetra


def test_rope_layout():
    r = kinetra.Rope([0, 10, 0], 5, 0.5, 1.0)
    assert r.link_count() == 5
    segs = r.segments()
    assert len(segs) == 4
    assert segs[0] == ([0.0, 10.0, 0.0], [0.0, 9.5, 0.0])
    assert segs[-1] == ([0.0, 8.5, 0.0], [0.0, 8.0, 0.0])
    assert r.total_length() == 2.0
    assert kinetra.Rope((1, 2, 3), 2, 1.0, 1.0).segments() == [([1.0, 2.0, 3.0], [1.0, 1.0, 3.0])]
    z = kinetra.Rope([0, 0, 0], 3, 0.0, 1.0)
    assert z.total_length() == 0.0 and all(a == b for a, b in z.segments())
    assert kinetra.Rope([0, 0, 0], 3, -1.0, 1.0).segments()[1][1] == [0.0, 2.0, 0.0]
    assert kinetra.Rope([0, 0, 0], 3, 1.0, float("nan")).link_count() == 3


@pytest.mark.parametrize("links, mass, msg", [
    (1, 1.0, "rope requires at least 2 links"),
    (0, -1.0, "rope requires at least 2 links"),
    (3, 0.0, "link 0 has non-positive mass"),
    (3, -1.0, "link 0 has non-positive mass"),
])
def test_rope_refused(links, mass, msg):
    with pytest.raises(ValueError) as e:
        kinetra.Rope([0, 0, 0], links, 1.0, mass)
    assert str(e.value) == msg


def test_rope_huge_link_count():
    with pytest.raises(MemoryError):
        kinetra.Rope([0, 0, 0], 2**62, 1.0, 1.0)
    with pytest.raises(OverflowError):
        kinetra.Rope([0, 0, 0], -2, 1.0, 1.0)


def test_free_fall():
    s = kinetra.XpbdSolver()
    assert s.add_particle([0, 0, 0], 1.0) == 0
    s.step(0.1)
    h2 = 0.01 * 0.01
    # Ten substeps of Verlet from rest reproduce the triangular sum.
    y = 0.0
    prev = 0.0
    for _ in range(10):
        y, prev = 2 * y - prev + -9.81 * h2, y
    assert s.particle_position(0) == [0.0, y, 0.0]
    assert y == pytest.approx(-9.81 * h2 * 55)
    v = s.particle_velocity(0, 0.1)
    assert v == [0.0, (y - prev) * (1 / 0.1), 0.0]
    assert s.all_positions() == [0.0, y, 0.0]


def test_pins_and_distance():
    s = kinetra.XpbdSolver()
    s.add_particle([0, 0, 0], 0.0)
    s.add_particle([1.5, 0, 0], 1.0)
    assert s.add_distance_constraint(0, 1, 1.0, 0.0) == 0
    for _ in range(5):
        s.step(1 / 60)
        assert s.particle_position(0) == [0.0, 0.0, 0.0]
        p = s.particle_position(1)
        assert math.hypot(*p) == pytest.approx(1.0, abs=1e-12)


def test_equal_masses_share_the_correction():
    s = kinetra.XpbdSolver()
    s.set_gravity(0, 0, 0)
    s.set_substeps(1)
    s.add_particle([0, 0, 0], 1.0)
    s.add_particle([2, 0, 0], 1.0)
    s.add_distance_constraint(0, 1, 1.0, 0.0)
    s.step(0.1)
    assert s.particle_position(0) == pytest.approx([0.5, 0, 0], abs=1e-15)
    assert s.particle_position(1) == pytest.approx([1.5, 0, 0], abs=1e-15)


def test_angle_constraint_moves_toward_rest():
    s = kinetra.XpbdSolver()
    s.set_gravity(0, 0, 0)
    s.add_particle([1, 0, 0], 1.0)
    s.add_particle([0, 0, 0], 0.0)
    s.add_particle([0, 1, 0], 1.0)
    s.add_angle_constraint(0, 1, 2, math.pi * 0.75, 0.0)
    s.step(0.01)
    a, c = s.particle_position(0), s.particle_position(2)
    ang = math.acos((a[0] * c[0] + a[1] * c[1]) / (math.hypot(*a) * math.hypot(*c)))
    assert ang == pytest.approx(math.pi * 0.75, abs=1e-3)


def test_no_op_steps_and_out_of_range():
    s = kinetra.XpbdSolver()
    s.add_particle([0, 1, 0], 1.0)
    s.add_particle([0, 2, 0], 1.0)
    s.add_particle([0, 3, 0], 1.0)
    assert s.add_distance_constraint(0, 5, 1.0, 0.0) == 0
    assert s.add_angle_constraint(0, 1, 9, 1.0, 0.0) == 1
    assert s.constraint_count() == 2
    before = s.all_positions()
    s.step(0.0)
    s.step(-1.0)
    assert s.all_positions() == before
    s.set_substeps(0)
    s.step(0.1)
    assert s.all_positions() == before
    s.set_substeps(10)
    s.pin_particle(99)
    s.step(0.1)
    # The out-of-range constraints are skipped; every particle falls freely.
    assert len(set(s.all_positions()[1::3])) == 3
    assert s.particle_position(3) is None
    assert s.particle_velocity(3, 0.1) == [0.0, 0.0, 0.0]
    assert s.particle_velocity(0, 0.0) == [0.0, 0.0, 0.0]
    assert s.particle_count() == 3
    with pytest.raises(OverflowError):
        s.pin_particle(-1)
    with pytest.raises(ValueError):
        s.add_particle([0, 0], 1.0)
