"""The neighbour list is kept across steps only while no pair can have come within the cut-off
from beyond the list's reach. Scenes where fast atoms close in on each other, run with the list
and through the all-pairs loop (an extra atom at infinity makes every step take it): every
position, velocity and energy must agree at every step."""
import math

import pytest

from kinetra import md


def two_runs(pos, vel, box, steps, dt=0.005):
    runs = []
    for extra in (False, True):
        cfg = md.PyMdConfig()
        cfg.box_size, cfg.target_temperature = box, None
        s = md.PyMdSimulation(cfg)
        for p, v in zip(pos, vel):
            s.set_velocity(s.add_atom(list(p), 0), list(v))
        if extra:
            s.add_atom([math.inf] * 3, 0)
        runs.append(s)
    listed, plain = runs
    n3 = 3 * len(pos)
    for step in range(steps):
        listed.step(dt)
        plain.step(dt)
        assert listed.potential_energy() == plain.potential_energy(), step
        assert listed.all_positions() == plain.all_positions()[:n3], step
        assert listed.all_velocities() == plain.all_velocities()[:n3], step
    return listed


def head_on():
    # Two atoms just beyond the list's reach (cut-off 2.5 plus the skin) flying at each other,
    # and a resting cluster on the far side of the box.
    pos = [(2.0, 6.0, 6.0), (5.1, 6.0, 6.0)] + [(9.0 + 1.2 * i, 1.0 + 1.2 * j, 2.0) for i in range(2)
                                                 for j in range(3)]
    vel = [(2.0, 0.0, 0.0), (-2.0, 0.0, 0.0)] + [(0.0, 0.0, 0.0)] * 6
    return pos, vel, 12.0


def crowd():
    # A loose lattice in which two sheets of fast atoms, two lattice planes apart, close in on
    # each other while the rest barely moves: many fast atoms, so their pairs are found by cells.
    a, side = 1.6, 10
    pos, vel = [], []
    for i in range(side):
        for j in range(side):
            for k in range(side):
                pos.append((a * i + 0.3, a * j + 0.3, a * k + 0.3))
                patch = 2 <= j < 8 and 2 <= k < 7
                vel.append((3.0, 0.0, 0.0) if i == 2 and patch else
                           (-3.0, 0.0, 0.0) if i == 4 and patch else (0.0, 0.0, 0.0))
    return pos, vel, a * side


@pytest.mark.parametrize("scene", [head_on, crowd])
def test_pairs_closing_in_from_beyond_the_reach_are_found(scene):
    pos, vel, box = scene()
    s = two_runs(pos, vel, box, 60)
    assert s.potential_energy() != 0.0
