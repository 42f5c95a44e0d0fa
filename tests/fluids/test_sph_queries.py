import math

import pytest

from kinetra import sph

INF = math.inf


def water(points=()):
    sim = sph.PySphSimulation(sph.PySphConfig.water())
    sim.add_particles([list(p) for p in points])
    return sim


def test_empty_statistics():
    s = water()
    assert (s.max_density(), s.min_density()) == (-INF, INF)
    assert (s.mean_density(), s.density_variance(), s.kinetic_energy(), s.max_speed()) == (0.0,) * 4
    assert s.total_momentum() == [0.0, 0.0, 0.0] and s.center_of_mass() == [0.0, 0.0, 0.0]
    assert s.particle_aabb() is None and s.global_adaptive_h(1) is None
    assert s.all_positions() == [] and s.get_density_field() == [] and s.get_pressure_field() == []
    assert s.detect_surface_particles(1.0, 1) == []


def test_getters_and_setter():
    s = water([(1, 2, 3)])
    assert s.position(0) == [1.0, 2.0, 3.0] and s.velocity(0) == [0.0, 0.0, 0.0]
    assert s.position(1) is None and s.velocity(1) is None and s.density(1) is None
    s.set_velocity(1, [5, 5, 5])
    s.set_velocity(0, [3, 4, 0])
    assert s.all_velocities() == [3.0, 4.0, 0.0]
    assert s.max_speed() == 5.0 and s.kinetic_energy() == 0.5 * 0.02 * 25
    with pytest.raises(OverflowError):
        s.position(-1)


def test_statistics():
    s = water([(0, 0, 0), (1, 0, 0), (0, 3, 0), (1, 1, 1)])
    s.step(1e-9)
    d = s.get_density_field()
    mean = (((d[0] + d[1]) + d[2]) + d[3]) / 4
    assert s.mean_density() == mean
    assert s.density_variance() == ((((d[0] - mean) ** 2 + (d[1] - mean) ** 2) + (d[2] - mean) ** 2)
                                    + (d[3] - mean) ** 2) / 4
    assert s.max_density() == max(d) and s.min_density() == min(d)
    s.set_velocity(0, [1, 0, 0])
    s.set_velocity(1, [0, -2, 0])
    assert s.total_momentum() == pytest.approx([0.02, -0.04, 0.0])
    com = s.center_of_mass()
    assert com == pytest.approx([0.5, 1.0, 0.25])
    box = s.particle_aabb()
    assert box[0] == pytest.approx(0.0, abs=1e-6) and box[4] == pytest.approx(3.0, abs=1e-6)


def test_neighbour_queries_on_a_line():
    s = water([(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    assert s.closest_neighbor(1) == (0, 1.0)
    assert s.adaptive_h(1, 2) == 1.0 and s.adaptive_h(1, 3) is None
    assert s.adaptive_h(0, 2) == 2.0 and s.global_adaptive_h(2) == 2.0
    assert s.global_adaptive_h(3) is None
    assert s.neighbors(1, 1.0) == [0, 2] and s.neighbors(1, -1.0) == [0, 2]
    assert s.neighbors(0, 0.999) == [] and s.neighbor_count(0, 2.0) == 2
    assert s.neighbors(3, 1.0) is None and s.neighbor_count(3, 1.0) is None
    assert s.closest_neighbor(3) is None and water([(0, 0, 0)]).closest_neighbor(0) is None
    assert s.adaptive_h(3, 0) is None


@pytest.mark.parametrize("call", [lambda s: s.adaptive_h(0, 0), lambda s: s.global_adaptive_h(0)])
def test_k_zero_raises_the_panic_exception(call):
    s = water([(0, 0, 0), (1, 0, 0)])
    with pytest.raises(BaseException) as e:
        call(s)
    assert not isinstance(e.value, Exception)
    assert water([(0, 0, 0)]).global_adaptive_h(0) is None


def test_surface_detection():
    s = water([(0, 0, 0), (0.1, 0, 0), (5, 0, 0)])
    assert s.detect_surface_particles(0.2, 0) == [False] * 3
    assert s.detect_surface_particles(0.2, 1) == [False, False, True]
    assert s.surface_particle_indices(0.2, 1) == [2]
    assert s.surface_particle_indices(0.2, 2) == [0, 1, 2]


def test_remove_below_y():
    s = water([(0, -1, 0), (0, 0, 0), (0, 1, 0), (0, math.nan, 0)])
    s.set_velocity(1, [1, 1, 1])
    s.set_velocity(2, [2, 2, 2])
    s.step(0.0)
    d = s.get_density_field()
    p = s.get_pressure_field()
    assert s.remove_below_y(0.0) == 2
    assert s.all_positions() == [0.0, 0.0, 0.0, 0.0, 1.0, 0.0]
    assert s.all_velocities() == [1.0, 1.0, 1.0, 2.0, 2.0, 2.0]
    assert s.get_density_field() == d[1:3] and s.get_pressure_field() == p[1:3]


def test_velocity_edits():
    s = water([(0, 0, 0), (1, 0, 0), (2, 0, 0)])
    s.set_velocity(0, [3, 4, 0])
    s.set_velocity(1, [1e-16, 0, 0])
    s.clamp_velocities(1.0)
    assert s.velocity(0) == pytest.approx([0.6, 0.8, 0.0])
    s.clamp_velocities(0.0)
    assert s.velocity(0) == [0.0, 0.0, 0.0] and s.velocity(1) == [1e-16, 0.0, 0.0]
    s.apply_global_impulse((1, 0, -1))
    assert s.velocity(2) == [1.0, 0.0, -1.0]
    with pytest.raises(ValueError):
        s.apply_global_impulse([1, 2])
