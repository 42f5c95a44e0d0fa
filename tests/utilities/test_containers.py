"""TriggerWorld, LodSystem, Scheduler and BuoyancyWorld."""
import json
import math

import pytest

import kinetra


# ---- triggers ------------------------------------------------------------------------------

def ev(kind, trig, body, step):
    return {"kind": kind, "trigger_id": trig, "body_index": body, "step": step}


def test_trigger_enter_stay_exit():
    w = kinetra.TriggerWorld()
    assert w.add_sphere([0, 0, 0], 1.0, ["a"]) == 0
    assert w.update_json(12, [(7, [1.5, 0, 0], 0.5, False)]) == '[{"kind":"Enter","trigger_id":0,"body_index":7,"step":12}]'
    assert w.update_json(13, [(7, [1.5, 0, 0], 0.5, True)]) == "[]"
    w.set_emit_stay(True)
    assert json.loads(w.update_json(14, [(7, [0, 0, 0], 0.5, False)])) == [ev("Stay", 0, 7, 14)]
    assert json.loads(w.update_json(15, [(7, [3, 0, 0], 0.5, False)])) == [ev("Exit", 0, 7, 15)]
    assert w.active_occupancies() == 0


def test_trigger_box_corner_is_inside():
    w = kinetra.TriggerWorld()
    w.add_aabb([0, 0, 0], [1, 1, 1], [])
    r = json.loads(w.update_json(0, [(1, [1.5, 1.5, 1.5], 0.5, False), (2, [1.6, 0.5, 0.5], 0.5, False)]))
    assert r == [ev("Enter", 0, 1, 0)]


def test_vanished_bodies_exit_first_even_for_disabled_volumes():
    w = kinetra.TriggerWorld()
    w.add_sphere([0, 0, 0], 5.0, [])
    w.add_aabb([-5, -5, -5], [5, 5, 5], [])
    w.update_json(0, [(1, [0, 0, 0], 0.1, False)])
    assert w.triggers_containing(1) == [0, 1]
    w.disable_volume(1)
    r = json.loads(w.update_json(1, [(2, [0, 0, 0], 0.1, False)]))
    assert r[:2] == [ev("Exit", 0, 1, 1), ev("Exit", 1, 1, 1)]
    assert r[2:] == [ev("Enter", 0, 2, 1)]
    assert w.triggers_containing(1) == []


def test_disabled_volume_holds_its_occupants():
    w = kinetra.TriggerWorld()
    w.add_sphere([0, 0, 0], 1.0, [])
    w.update_json(0, [(4, [0, 0, 0], 0.0, False)])
    w.disable_volume(0)
    assert w.update_json(1, [(4, [9, 0, 0], 0.0, False)]) == "[]"
    assert w.bodies_in(0) == [4]
    w.enable_volume(0)
    assert json.loads(w.update_json(2, [(4, [9, 0, 0], 0.0, False)])) == [ev("Exit", 0, 4, 2)]


def test_remove_volume_and_ids():
    w = kinetra.TriggerWorld()
    for i in range(3):
        w.add_sphere([0, 0, 0], 1.0, [str(i)])
    w.update_json(0, [(1, [0, 0, 0], 0.0, False)])
    assert w.remove_volume(0) is True
    assert w.remove_volume(0) is False
    assert w.triggers_containing(1) == [1, 2]
    assert w.volume_count() == 2 and w.active_occupancies() == 2
    # Volume 2 moved into the freed place, so it is tested first now.
    w.update_json(1, [(9, [0, 0, 0], 0.0, False)])
    assert w.triggers_containing(9) == [2, 1]
    w.remove_volume(1)
    assert w.add_sphere([0, 0, 0], 1.0, []) == 3
    assert kinetra.TriggerWorld().update_json(0, []) == "[]"


def test_trigger_body_listed_twice_and_conversions():
    w = kinetra.TriggerWorld()
    w.add_sphere([0, 0, 0], 1.0, [])
    r = json.loads(w.update_json(0, [(1, [0, 0, 0], 0.0, False), (1, [5, 0, 0], 0.0, False)]))
    assert r == [ev("Enter", 0, 1, 0), ev("Exit", 0, 1, 0)]
    with pytest.raises(TypeError):
        w.update_json(0, [[1, [0, 0, 0], 0.0, False]])
    with pytest.raises(ValueError):
        w.update_json(0, [(1, [0, 0, 0], 0.0)])
    with pytest.raises(TypeError):
        w.update_json(0, [(1, [0, 0, 0], 0.0, 1)])
    with pytest.raises(OverflowError):
        w.update_json(0, [(-1, [0, 0, 0], 0.0, False)])
    with pytest.raises(TypeError):
        w.add_sphere([0, 0, 0], 1.0, "ab")
    assert w.volume_count() == 1


# ---- level of detail -----------------------------------------------------------------------

def test_lod_tiers_and_bounds():
    s = kinetra.LodSystem([0, 0, 0])
    a = s.add_body([50.0, 0, 0], 0.0)
    b = s.add_body([math.nextafter(50.0, 100.0), 0, 0], 0.0)
    c = s.add_body([60, 0, 0], 1.0)
    d = s.add_body([1000, 0, 0], 0.0)
    assert s.tier_for_body(d) == "Full" and s.substeps_for_body(d) == 4
    r = json.loads(s.update_json())
    assert r == [{"id": b, "old_tier": "Full", "new_tier": "Reduced"},
                 {"id": d, "old_tier": "Full", "new_tier": "Frozen"}]
    assert s.tier_for_body(a) == "Full" and s.tier_for_body(c) == "Full"
    assert s.substeps_for_body(b) == 2 and s.substeps_for_body(d) == 0 and s.substeps_for_body(99) == 0
    assert s.distance_to_focus(c) == 60.0 and s.distance_to_focus(99) is None
    assert s.update_json() == "[]"
    assert s.tier_counts() == (2, 1, 0, 1)
    assert s.bodies_in_tier("Full") == [a, c]
    s.remove_body(a)
    assert s.bodies_in_tier("Full") == [c] and s.body_count() == 3
    assert s.tier_for_body(a) is None


def test_lod_focus_position_and_priority():
    s = kinetra.LodSystem([0, 0, 0])
    i = s.add_body([0, 0, 0], 5.0)
    j = s.add_body([0, 0, 200], -2.0)
    n = s.add_body([0, 0, 0], float("nan"))
    s.update_json()
    assert s.tier_for_body(n) == "Frozen"
    assert s.tier_for_body(j) == "Minimal"
    s.update_position(i, [0, 0, 70])  # priority 5 stored as 1: 70 * 0.7 = 49
    s.set_focus([0, 0, 0])
    assert s.tier_for_body(i) == "Full"
    assert s.update_json() == "[]"
    s.set_focus([0, 0, 400])
    assert s.distance_to_focus(i) == 330.0
    assert s.tier_for_body(i) == "Full"
    assert json.loads(s.update_json())[0] == {"id": i, "old_tier": "Full", "new_tier": "Minimal"}  # 330 * 0.7
    assert kinetra.LodSystem([0, 0, 0]).tier_counts() == (0, 0, 0, 0)
    with pytest.raises(ValueError) as e:
        s.bodies_in_tier("full")
    assert str(e.value) == "Unknown LOD tier 'full'. Use: Full, Reduced, Minimal, Frozen"


# ---- scheduler -----------------------------------------------------------------------------

def test_schedule_json():
    s = kinetra.Scheduler(4, 8)
    s.add_island("Normal", 3)
    s.add_island("Sleeping", 1)
    assert s.schedule_json(0.02) == '{"frame_dt":0.02,"allocations":[{"island_id":0,"substeps":4,"dt_per_substep":0.005}],"skipped_islands":[1]}'
    assert kinetra.Scheduler(1, 1).schedule_json(0.5) == '{"frame_dt":0.5,"allocations":[],"skipped_islands":[]}'


@pytest.mark.parametrize("sub, mx, prio, want", [
    (0, 0, "Normal", 1), (0, 0, "Critical", 1), (4, 2, "High", 4), (4, 2, "Normal", 4),
    (1, 1, "Low", 1), (5, 9, "Low", 2), (4, 9, "Low", 2), (4, 9, "Critical", 9), (4, 9, "High", 9),
])
def test_substep_counts(sub, mx, prio, want):
    s = kinetra.Scheduler(sub, mx)
    s.add_island(prio, 0)
    assert json.loads(s.schedule_json(1.0))["allocations"][0]["substeps"] == want


def test_auto_sleep():
    s = kinetra.Scheduler(4, 8)
    a = s.add_island("Normal", 1)
    b = s.add_island("Critical", 1)
    c = s.add_island("Low", 1)
    s.update_velocity(a, 0.005)
    s.update_velocity(c, 0.01)  # exactly the threshold: never slow
    for _ in range(59):
        assert s.auto_sleep_step() == []
    assert s.auto_sleep_step() == [a]
    assert s.active_count() == 2
    s.set_priority(a, "Normal")  # the counter stays: back to sleep at once
    assert s.auto_sleep_step() == [a]
    s.set_priority(a, "High")
    s.update_velocity(a, 0.02)
    s.auto_sleep_step()
    s.update_velocity(a, 0.0)
    for _ in range(59):
        assert s.auto_sleep_step() == []
    assert s.auto_sleep_step() == [a]
    s.update_velocity(c, float("nan"))
    for _ in range(61):
        assert c not in s.auto_sleep_step()
    s.remove_island(b)
    assert s.island_count() == 2
    s.update_body_count(c, 10)
    s.remove_island(77)


def test_priority_names():
    s = kinetra.Scheduler(4, 8)
    with pytest.raises(ValueError) as e:
        s.add_island("normal", 1)
    assert str(e.value) == "Unknown priority 'normal'. Use: Critical, High, Normal, Low, Sleeping"
    assert s.add_island("Low", 1) == 0  # the failed add issued no id
    with pytest.raises(ValueError):
        s.set_priority(55, "Fast")


# ---- buoyancy ------------------------------------------------------------------------------

def world(*fluids, g=9.81):
    w = kinetra.BuoyancyWorld(g)
    for f in fluids:
        w.add_fluid(*f)
    return w


BIG = ([-10, -10, -10], [10, 10, 10], 1000.0, 0.0)


def test_half_submerged_sphere():
    w = world(BIG)
    b = 4.1887902047863905 * 0.5 * 1000 * 9.81
    want = '[[0,{"force":[0.0,%r,0.0],"torque":[0.0,0.0,0.0],"submerged_fraction":0.5}]]' % b
    assert w.compute_forces_json([(0, [0, 0, 0], 1.0, 5.0, [0, 0, 0])]) == want


def test_surface_touching_and_regions():
    w = world(BIG)
    r = json.loads(w.compute_forces_json([
        (1, [0, -1, 0], 1.0, 1.0, [0, 0, 0]),   # top at the surface: fully submerged
        (2, [0, 1, 0], 1.0, 1.0, [0, 0, 0]),    # bottom at the surface: nothing
        (3, [10, -50, -10], 0.5, 1.0, [0, 0, 0]),  # on the x/z bounds, far below min y
        (4, [10.5, -5, 0], 0.5, 1.0, [0, 0, 0]),
    ]))
    assert [e[0] for e in r] == [1, 3]
    assert r[0][1]["submerged_fraction"] == 1.0 and r[1][1]["submerged_fraction"] == 1.0


def test_drag_and_overlap():
    w = world(BIG)
    r = json.loads(w.compute_forces_json([(0, [0, -5, 0], 1.0, 1.0, [2, 0, 0])]))
    assert r[0][1]["force"][0] == -1.0
    w2 = world(BIG, ([-10, -10, -10], [10, 10, 10], 500.0, -0.5))
    r2 = json.loads(w2.compute_forces_json([(0, [0, 0, 0], 1.0, 1.0, [2, 0, 0])]))
    assert r2[0][1]["force"][0] == -2.0
    single = json.loads(world(BIG).compute_forces_json([(0, [0, 0, 0], 1.0, 1.0, [0, 0, 0])]))
    assert r2[0][1]["force"][1] > single[0][1]["force"][1]
    assert r2[0][1]["submerged_fraction"] == 0.5


def test_zero_radius_infinite_drag_and_mass():
    w = world(BIG)
    r = json.loads(w.compute_forces_json([(0, [0, 0, 0], 0.0, 1.0, [0, 3, 0])]))
    assert r[0][1] == {"force": [0.0, -1.5, 0.0], "torque": [0.0, 0.0, 0.0], "submerged_fraction": 1.0}
    a = w.compute_forces_json([(0, [0, -0.3, 0], 1.0, 1.0, [0, 0, 0])])
    assert a == w.compute_forces_json([(0, [0, -0.3, 0], 1.0, 99.0, [0, 0, 0])])
    inf = kinetra.BuoyancyWorld(9.81)
    inf.add_fluid_with_drag(*BIG, 0.5, float("inf"))
    assert json.loads(inf.compute_forces_json([(0, [0, 0, 0], 1.0, 1.0, [0, 0, 0])]))[0][1]["torque"] == [None] * 3


def test_fluids_and_refusals():
    w = world(BIG, BIG)
    assert w.fluid_count() == 2
    w.remove_fluid(0)
    w.remove_fluid(7)
    assert w.fluid_count() == 1
    assert world().compute_forces_json([(0, [0, 0, 0], 1.0, 1.0, [0, 0, 0])]) == "[]"
    assert w.compute_forces_json([]) == "[]"
    with pytest.raises(ValueError, match="body 3 has a NaN radius"):
        w.compute_forces_json([(3, [0, 0, 0], float("nan"), 1.0, [0, 0, 0])])
    # Outside every fluid's range a NaN radius is never looked at.
    assert w.compute_forces_json([(3, [50, 0, 0], float("nan"), 1.0, [0, 0, 0])]) == "[]"
    with pytest.raises(TypeError):
        w.compute_forces_json([[0, [0, 0, 0], 1.0, 1.0, [0, 0, 0]]])
    with pytest.raises(OverflowError):
        w.compute_forces_json([(-1, [0, 0, 0], 1.0, 1.0, [0, 0, 0])])
    assert w.add_fluid(*BIG) == 2
