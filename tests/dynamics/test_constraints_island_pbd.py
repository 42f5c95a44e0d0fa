import math

import pytest

from kinetra import constraints as c

S = c.IslandSleepState


# ---- islands


def asleep_island():
    isl = c.PyIsland(1)
    for _ in range(60):
        isl.update_sleep(0.0)
    return isl


def test_island_defaults():
    isl = c.PyIsland(9)
    assert (isl.id, isl.bodies, isl.constraints, isl.quiet_frames) == (9, [], [], 0)
    assert isl.sleep_state is S.Awake and isl.sleep_threshold == 0.05
    assert isl.sleep_frames == 60 and isl.is_active() is True
    assert [int(v) for v in (S.Awake, S.Sleeping, S.Drowsy)] == [0, 1, 2]
    assert repr(S.Drowsy) == "IslandSleepState.Drowsy"


def test_island_falls_asleep_after_sixty_quiet_frames():
    isl = c.PyIsland(1)
    for _ in range(59):
        isl.update_sleep(0.0)
    assert isl.sleep_state is S.Drowsy and isl.quiet_frames == 59 and isl.is_active()
    isl.update_sleep(0.0)
    assert isl.sleep_state is S.Sleeping and isl.quiet_frames == 60 and not isl.is_active()
    assert isl.sleep_state == 1


@pytest.mark.parametrize(
    "speed, state, quiet",
    [(0.1, S.Sleeping, 60), (0.1000001, S.Awake, 0), (math.nan, S.Sleeping, 60),
     (math.inf, S.Awake, 0)],
)
def test_sleeping_island_hysteresis(speed, state, quiet):
    isl = asleep_island()
    isl.update_sleep(speed)
    assert (isl.sleep_state, isl.quiet_frames) == (state, quiet)


@pytest.mark.parametrize("speed", [0.05, math.nan, 1.0])
def test_awake_or_drowsy_island_not_quiet(speed):
    for frames in (0, 30):
        isl = c.PyIsland(1)
        for _ in range(frames):
            isl.update_sleep(0.0)
        isl.update_sleep(speed)
        assert (isl.sleep_state, isl.quiet_frames) == (S.Awake, 0)


def test_assigned_awake_state_keeps_quiet_frames():
    isl = asleep_island()
    isl.sleep_state = S.Awake
    assert isl.quiet_frames == 60
    isl.update_sleep(0.0)
    assert (isl.sleep_state, isl.quiet_frames) == (S.Sleeping, 61)
    with pytest.raises(TypeError):
        isl.sleep_state = 0


def test_island_ids():
    isl = c.PyIsland(1)
    isl.add_body(3)
    isl.add_body(3)
    isl.add_constraint(7)
    isl.add_constraint(7)
    assert (isl.bodies, isl.constraints) == ([3], [7])
    isl.bodies = [1, 1]
    isl.add_body(1)
    assert isl.bodies == [1, 1]
    got = isl.bodies
    got.append(5)
    assert isl.bodies == [1, 1]
    with pytest.raises(OverflowError):
        isl.add_body(-1)
    with pytest.raises(OverflowError):
        isl.bodies = [1, 2**32]
    with pytest.raises(TypeError):
        isl.add_body(1.5)
    assert isl.bodies == [1, 1]
    for name in ["id", "quiet_frames", "sleep_frames"]:
        with pytest.raises(AttributeError):
            setattr(isl, name, 1)


def test_merge_ids_and_state():
    a, b = c.PyIsland(1), c.PyIsland(2)
    a.bodies, b.bodies = [1, 2], [2, 3]
    a.constraints, b.constraints = [5], [6, 5, 6]
    a.merge(b)
    assert (a.bodies, a.constraints, a.id) == ([1, 2, 3], [5, 6], 1)
    assert b.bodies == [2, 3]


def test_merge_large_islands_keeps_order():
    a, b = c.PyIsland(1), c.PyIsland(2)
    a.bodies = list(range(0, 3000, 3)) + [0]
    b.bodies = list(range(3000, 0, -2))
    a.merge(b)
    want = list(range(0, 3000, 3)) + [0]
    for x in range(3000, 0, -2):
        if x not in want:
            want.append(x)
    assert a.bodies == want


def test_merge_wakes_but_keeps_quiet_frames():
    isl = asleep_island()
    isl.merge(c.PyIsland(2))
    assert (isl.sleep_state, isl.quiet_frames) == (S.Awake, 60)
    isl.update_sleep(0.0)
    assert isl.sleep_state is S.Sleeping
    drowsy = c.PyIsland(3)
    drowsy.update_sleep(0.0)
    isl.merge(drowsy)
    isl.merge(asleep_island())
    assert isl.sleep_state is S.Sleeping
    awake = c.PyIsland(4)
    awake.merge(drowsy)
    assert awake.sleep_state is S.Awake


def test_merge_errors():
    isl = c.PyIsland(1)
    isl.add_body(1)
    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        isl.merge(isl)
    with pytest.raises(TypeError, match="argument 'other'"):
        isl.merge([1, 2])
    assert isl.bodies == [1]


# ---- position-based solver

G = 9.81


def free_particle():
    return c.PyPbdSolver([0.0, 0.0, 0.0], [1.0])


def test_pbd_defaults():
    s = c.PyPbdSolver([0, 0, 0, 1, 0, 0], [1, 1])
    assert s.particle_count() == 2 and s.prev_positions == s.positions
    assert s.gravity == [0.0, -9.81, 0.0] and s.substeps == 8
    assert c.PyPbdSolver([0.0] * 7, []).particle_count() == 2
    assert c.PyPbdSolver.__text_signature__ == "(positions, inv_masses)"


def test_free_fall_substep_and_step():
    s = free_particle()
    s.substep(0.08)
    assert s.positions[1] == pytest.approx(-G * 1e-4)
    s = free_particle()
    s.step(0.08)
    assert s.positions[1] == pytest.approx(-36 * G * 1e-4)
    assert s.prev_positions[1] == pytest.approx(-28 * G * 1e-4)
    t = free_particle()
    t.step(-0.08)
    assert t.positions == s.positions and t.prev_positions == s.prev_positions


def test_pinned_particle_never_moves():
    s = c.PyPbdSolver([0, 0, 0, 1, 0, 0], [0.0, 1.0])
    s.add_stretch(0, 1, 0.0)
    for _ in range(3):
        s.step(0.1)
        assert s.positions[:3] == [0.0, 0.0, 0.0] and s.prev_positions[:3] == [0.0, 0.0, 0.0]
        p = s.positions[3:]
        assert math.sqrt(sum(x * x for x in p)) == pytest.approx(1.0)
    neg = c.PyPbdSolver([0, 0, 0], [-1.0])
    neg.step(0.1)
    assert neg.positions == [0.0, 0.0, 0.0]


def test_rigid_stretch_restores_distance_each_substep():
    s = c.PyPbdSolver([0, 0, 0, 2, 0, 0], [0.0, 1.0])
    s.add_stretch(0, 1, 0.0)
    for _ in range(5):
        s.substep(0.4)
        x, y, z = s.positions[3:]
        assert math.hypot(x, y, z) == pytest.approx(2.0)
        assert z == 0.0 and y < 0.0


@pytest.mark.parametrize(
    "positions, inv_masses",
    [([0, 0, 0, 1, 0, 0], [0.0, 0.0]), ([0, 0, 0, 0, 0, 0], [1.0, 1.0])],
)
def test_stretch_skipped_cases(positions, inv_masses):
    s = c.PyPbdSolver(positions, inv_masses)
    s.gravity = [0.0, 0.0, 0.0]
    s.add_stretch(0, 1, 0.0)
    s.positions = [0, 0, 0, 0.5, 0, 0] if inv_masses[0] == 0.0 else positions
    before = s.positions
    s.substep(0.1)
    assert s.positions == before


def test_volume_constraints_change_nothing():
    a = c.PyPbdSolver([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1], [1, 1, 1, 1])
    b = c.PyPbdSolver(a.positions, a.inv_masses)
    b.add_volume(0, 1, 2, 3, 0.0)
    b.add_volume(9, 99, 999, 9999, 1.0)  # indices are not checked
    for s in (a, b):
        s.step(0.05)
    assert a.positions == b.positions


def test_trailing_value_and_position_jump():
    s = c.PyPbdSolver([0.0] * 6 + [7.0], [1.0, 1.0])
    s.gravity = [0.0, 0.0, 0.0]
    s.step(0.1)
    assert s.positions[6] == 7.0
    s.positions = [1.0, 0, 0, 0, 0, 0, 7.0]  # a jump of 1 in x becomes the velocity
    s.substep(0.1)
    assert s.positions[0] == 2.0


def test_zero_substeps_step_is_noop():
    s = c.PyPbdSolver([0, 0, 0, 1, 0, 0], [1.0, 1.0])
    s.add_stretch(0, 1, 0.0)
    s.substeps = 0
    s.step(0.1)
    assert s.positions == [0.0, 0.0, 0.0, 1.0, 0.0, 0.0]


def test_add_stretch_rest_length_and_index_error():
    s = c.PyPbdSolver([1, 1, 1, 1, 1, 1, 5], [1, 1])
    s.add_stretch(0, 1, 0.0)  # coincident: rest length 0, later skipped
    s.step(0.1)
    with pytest.raises(IndexError, match="particle 2"):
        s.add_stretch(0, 2, 0.0)
    with pytest.raises(OverflowError):
        s.add_stretch(-1, 0, 0.0)


def test_substep_refuses_lists_that_no_longer_cover():
    s = c.PyPbdSolver([0, 0, 0, 1, 0, 0], [1.0, 1.0])
    s.add_stretch(0, 1, 0.0)
    s.positions = [0, 0, 0]
    with pytest.raises(ValueError, match="constraint 0: particle 1"):
        s.step(0.1)
    assert s.positions == [0.0, 0.0, 0.0] and s.prev_positions == [0.0, 0.0, 0.0, 1.0, 0.0, 0.0]
    s.positions = [0, 0, 0, 1, 0, 0]
    s.inv_masses = [1.0]
    with pytest.raises(ValueError, match="inv_masses"):
        s.substep(0.1)
    t = c.PyPbdSolver([0, 0, 0], [1.0])
    t.positions = [0, 0, 0, 5, 5, 5]
    t.inv_masses = [1.0, 1.0]
    with pytest.raises(ValueError, match="prev_positions"):
        t.step(0.1)
    t.inv_masses = [1.0, 0.0]  # a pinned particle needs no previous position
    t.step(0.1)
    assert t.positions[3:] == [5.0, 5.0, 5.0]


@pytest.mark.parametrize("dt, substeps", [(0.0, 8), (math.inf, 8), (math.nan, 8), (0.1, 0),
                                          (1e-170, 1)])
@pytest.mark.parametrize("add", ["stretch", "volume"])
def test_substep_refuses_degenerate_length_with_constraints(dt, substeps, add):
    s = c.PyPbdSolver([0, 0, 0, 1, 0, 0], [1.0, 1.0])
    if add == "stretch":
        s.add_stretch(0, 1, 1e-3)
    else:
        s.add_volume(0, 1, 0, 1, 0.0)
    s.substeps = substeps
    with pytest.raises(ValueError, match="substep length"):
        s.substep(dt)
    assert s.positions == [0.0, 0.0, 0.0, 1.0, 0.0, 0.0]


def test_degenerate_length_without_constraints():
    s = c.PyPbdSolver([0, 0, 0], [1.0])
    s.step(0.0)
    assert s.positions == [0.0, 0.0, 0.0]
    s.add_volume(0, 0, 0, 0, 0.0)
    s.substeps = 0
    s.step(0.1)  # no substep runs, so nothing is refused
    assert s.positions == [0.0, 0.0, 0.0]


def test_pbd_attribute_errors():
    s = c.PyPbdSolver([0, 0, 0], [1.0])
    with pytest.raises(ValueError):
        s.gravity = [0.0, 1.0]
    with pytest.raises(AttributeError):
        s.prev_positions = [0.0]
    with pytest.raises(TypeError):
        c.PyPbdSolver("abc", [])
    s.substeps = 0
    assert s.substeps == 0
    with pytest.raises(OverflowError):
        s.substeps = 2**32
