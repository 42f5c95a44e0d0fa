import math

import pytest

import kinetra

CC = kinetra.ContactCache
P = ([0.0, 0.0, 0.0], [0.0, 0.0, 1.0], [0.0, 1.0, 0.0], 0.01)


def test_pair_is_unordered():
    c = CC(5)
    c.update_pair(2, 1, [P])
    c.update_pair(1, 2, [P, P])
    assert c.entry_count() == 1
    assert c.highest_impact_pair() == (1, 2, 0.0)
    c.remove(2, 1)
    assert c.is_empty() and c.entry_count() == 0
    c.remove(2, 1)  # absent: nothing happens
    c.update_pair(3, 3, [])
    assert c.highest_impact_pair()[:2] == (3, 3)


@pytest.mark.parametrize("ttl, steps_survived", [(2, 2), (0, 0), (1, 1)])
def test_eviction_by_age(ttl, steps_survived):
    c = CC(ttl)
    c.update_pair(1, 2, [P])
    for _ in range(steps_survived):
        c.begin_step()
    assert c.evict_stale() == 0 and c.entry_count() == 1
    c.begin_step()
    assert c.evict_stale() == 1 and c.is_empty()


def test_refresh_resets_age_and_keeps_place():
    c = CC(1)
    for pair in [(1, 2), (3, 4), (5, 6)]:
        c.update_pair(*pair, [P])
    c.begin_step()
    c.begin_step()
    c.update_pair(4, 3, [P])
    assert c.evict_stale() == 2
    c.update_pair(7, 8, [])
    c.update_pair(0, 1, [P])
    assert c.pairs_above_impulse_threshold_json(-1.0) == "[[3,4,0],[7,8,-0],[0,1,0]]"


def test_highest_impact_pair_ties_go_to_later_entry():
    c = CC(3)
    assert c.highest_impact_pair() is None
    c.update_pair(1, 2, [P])
    c.update_pair(3, 4, [P, P])
    assert c.highest_impact_pair() == (3, 4, 0.0)
    c.update_pair(9, 5, [])
    # A total of -0.0 equals 0.0, so the last entry wins.
    best = c.highest_impact_pair()
    assert best[:2] == (5, 9) and math.copysign(1.0, best[2]) == -1.0


def test_threshold_json():
    c = CC(3)
    assert c.pairs_above_impulse_threshold_json(0.0) == "[]"
    c.update_pair(1, 2, [P])
    c.update_pair(3, 4, [])
    assert c.pairs_above_impulse_threshold_json(-1.0) == "[[1,2,0],[3,4,-0]]"
    assert c.pairs_above_impulse_threshold_json(0.0) == "[]"
    assert c.pairs_above_impulse_threshold_json(-math.inf) == "[[1,2,0],[3,4,-0]]"
    assert c.pairs_above_impulse_threshold_json(math.nan) == "[]"
    c.update_pair(4294967295, 0, [P])
    assert c.pairs_above_impulse_threshold_json(-0.5) == "[[1,2,0],[3,4,-0],[0,4294967295,0]]"


def test_clear_keeps_ttl():
    c = CC(1)
    c.update_pair(1, 2, [P])
    c.clear()
    assert c.is_empty()
    c.update_pair(1, 2, [P])
    c.begin_step()
    assert c.evict_stale() == 0
    c.begin_step()
    assert c.evict_stale() == 1


def test_many_pairs_against_a_list_model():
    c = CC(2)
    model = []  # [pair, age]
    import random
    rng = random.Random(3)
    for step in range(200):
        for _ in range(5):
            a, b = rng.randrange(12), rng.randrange(12)
            key = (min(a, b), max(a, b))
            c.update_pair(a, b, [P] * rng.randrange(3))
            for m in model:
                if m[0] == key:
                    m[1] = 0
                    break
            else:
                model.append([key, 0])
        if rng.random() < 0.3:
            a, b = rng.randrange(12), rng.randrange(12)
            c.remove(a, b)
            model = [m for m in model if m[0] != (min(a, b), max(a, b))]
        c.begin_step()
        for m in model:
            m[1] += 1
        before = len(model)
        model = [m for m in model if m[1] <= 2]
        assert c.evict_stale() == before - len(model)
        want = "[" + ",".join(f"[{p[0]},{p[1]},0]" for p, _ in model) + "]"
        got = c.pairs_above_impulse_threshold_json(-1.0).replace("-0]", "0]")
        assert got == want


@pytest.mark.parametrize(
    "points, exc",
    [
        ("abc", TypeError),
        ([[[0, 0, 0], [0, 0, 0], [0, 0, 0], 0.1]], TypeError),  # item is a list, not a tuple
        ([([0, 0, 0], [0, 0, 0], [0, 0, 0])], ValueError),
        ([([0, 0], [0, 0, 0], [0, 0, 0], 0.1)], ValueError),
        ([([0, 0, 0], [0, 0, 0], [0, 0, 0], "d")], TypeError),
    ],
)
def test_malformed_points_are_refused(points, exc):
    c = CC(1)
    with pytest.raises(exc):
        c.update_pair(1, 2, points)
    assert c.is_empty()


def test_argument_ranges():
    with pytest.raises(OverflowError):
        CC(-1)
    c = CC(4294967295)
    with pytest.raises(OverflowError):
        c.update_pair(2**32, 1, [])
    with pytest.raises(TypeError):
        c.pairs_above_impulse_threshold_json("x")
    c.update_pair(1, 2, [])
    c.begin_step()
    assert c.evict_stale() == 0
    assert CC.__text_signature__ == "(max_ttl)"
    assert CC.update_pair.__text_signature__ == "($self, a, b, points)"


def test_points_convert_under_the_exclusive_borrow():
    c = CC(1)

    class Depth:
        def __float__(self):
            c.entry_count()
            return 0.0

    with pytest.raises(RuntimeError, match="Already mutably borrowed"):
        c.update_pair(1, 2, [([0, 0, 0], [0, 0, 0], [0, 1, 0], Depth())])
    assert c.is_empty()
