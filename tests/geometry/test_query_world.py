"""QueryWorld: ray casts, overlaps and nearest queries over spheres and boxes."""
import json
import math

import pytest

from kinetra import QueryWorld


def world(*entries):
    w = QueryWorld()
    for kind, id_, a, b, *sleeping in entries:
        add = w.add_sphere if kind == "s" else w.add_aabb
        add(id_, a, b, bool(sleeping and sleeping[0]))
    return w


UNIT_BOX = ("b", 3, [-1, -1, -1], [1, 1, 1])


def test_fresh_world():
    w = QueryWorld()
    assert (w.len(), w.is_empty()) == (0, True)
    assert w.raycast_closest_json([0, 0, 0], [1, 0, 0]) is None
    assert w.raycast_all_json([0, 0, 0], [1, 0, 0]) == "[]"
    assert w.k_nearest_json([0, 0, 0], 3) == "[]"
    assert w.overlap_aabb([-1, -1, -1], [1, 1, 1]) == []
    assert w.overlap_sphere([0, 0, 0], 10.0) == []


def test_sphere_hit_uses_unit_direction():
    w = world(("s", 7, [0, 0, 5], 1.0))
    assert w.raycast_closest_json([0, 0, 0], [0, 0, 2]) == (
        '{"t":4,"body_index":7,"normal":[0,0,-1],"point":[0,0,4]}'
    )


@pytest.mark.parametrize(
    "origin, direction, expected",
    [
        # From inside a sphere: where it leaves, with the outward normal.
        ([0, 0, 5], [0, 0, 1], '{"t":1,"body_index":7,"normal":[0,0,1],"point":[0,0,6]}'),
        # From its centre in a zero direction: never a hit.
        ([0, 0, 5], [0, 0, 0], None),
        # A tangent grazing ray still hits (disc == 0).
        ([1, 0, 0], [0, 0, 1], '{"t":5,"body_index":7,"normal":[1,0,0],"point":[1,0,5]}'),
        ([1.5, 0, 0], [0, 0, 1], None),
        ([0, 0, 7], [0, 0, 1], None),  # sphere behind the origin
    ],
)
def test_ray_against_sphere(origin, direction, expected):
    w = world(("s", 7, [0, 0, 5], 1.0))
    assert w.raycast_closest_json(origin, direction) == expected


@pytest.mark.parametrize(
    "origin, direction, expected",
    [
        ([0, 0, 0], [0.3, -2, 5], (0, [0, 0, 0])),  # inside: t 0, no normal
        ([0, 0, 0], [0, 0, 0], (0, [0, 0, 0])),  # zero direction, origin inside
        ([-5, 0, 0], [1, 0, 0], (4, [-1, 0, 0])),
        ([5, 0.5, 0.5], [-1, 0, 0], (4, [1, 0, 0])),
        ([0, -3, 0], [0, 1, 0], (2, [0, -1, 0])),
        ([0, 0, 4], [0, 0, -1], (3, [0, 0, 1])),
        # Through the edge x = -1, y = -1: both axes enter at the same t; x names the normal.
        ([-2, -2, 0], [1, 1, 0], (math.sqrt(2), [-1, 0, 0])),
        # Parallel to the x slab: inside it the axis is ignored, outside it the ray misses.
        ([0.5, -5, 0], [0, 1, 0], (4, [0, -1, 0])),
        ([2, -5, 0], [0, 1, 0], None),
        ([0, 0, 3], [0, 0, 1], None),  # box behind the origin
    ],
)
def test_ray_against_box(origin, direction, expected):
    w = world(UNIT_BOX)
    text = w.raycast_closest_json(origin, direction)
    if expected is None:
        assert text is None
        return
    hit = json.loads(text)
    assert list(hit) == ["t", "body_index", "normal", "point"]
    t, normal = expected
    assert hit["t"] == pytest.approx(t, abs=1e-15) and hit["normal"] == normal
    assert hit["body_index"] == 3
    length = math.sqrt(sum(d * d for d in direction))
    unit = [d / length for d in direction] if length else [0, 0, 0]
    assert hit["point"] == pytest.approx([o + hit["t"] * u for o, u in zip(origin, unit)])


def test_equal_distances_keep_entry_order():
    # Two spheres and a box all reached at t = 4 along +x, and one nearer.
    w = world(
        ("s", 10, [5, 0, 0], 1.0),
        ("b", 11, [4, -1, -1], [6, 1, 1]),
        ("s", 12, [5, 0, 0], 1.0),
        ("s", 13, [2.5, 0, 0], 0.5),
    )
    assert json.loads(w.raycast_closest_json([0, 0, 0], [1, 0, 0]))["body_index"] == 13
    hits = json.loads(w.raycast_all_json([0, 0, 0], [1, 0, 0]))
    assert [(h["body_index"], h["t"]) for h in hits] == [(13, 2), (10, 4), (11, 4), (12, 4)]
    w.remove(13)
    assert json.loads(w.raycast_closest_json([0, 0, 0], [1, 0, 0]))["body_index"] == 10


def test_k_nearest_uses_distance_to_the_surface():
    w = world(("s", 1, [0, 0, 0], 2.0))
    assert w.k_nearest_json([0, 0, 0], 1) == "[[1,2]]"  # at the centre: radius away
    assert w.k_nearest_json([2, 0, 0], 1) == "[[1,0]]"
    assert w.k_nearest_json([0, 3, 0], 1) == "[[1,1]]"
    assert world(("s", 2, [3, 0, 0], 1.0)).k_nearest_json([0, 0, 0], 1) == "[[2,2]]"


def test_k_nearest_order_and_cut():
    w = world(
        ("s", 5, [10, 0, 0], 1.0),
        ("b", 6, [2, 0, 0], [3, 1, 1]),
        ("s", 7, [0, 0, 4], 1.0),
        ("b", 8, [-3, -1, -1], [-2, 1, 1]),
        ("s", 2**64 - 1, [0, 0, 0], 0.5),
    )
    assert w.k_nearest_json([0, 0, 0], 10) == (
        "[[18446744073709551615,0.5],[6,2],[8,2],[7,3],[5,9]]"
    )
    assert w.k_nearest_json([0, 0, 0], 2) == "[[18446744073709551615,0.5],[6,2]]"
    assert w.k_nearest_json([0, 0, 0], 0) == "[]"
    # Every distance NaN: all compare equal, so entry order stands.
    assert w.k_nearest_json([math.nan, 0, 0], 2) == "[[5,NaN],[6,NaN]]"


def test_overlaps():
    w = world(
        ("s", 1, [0, 0, 0], 10.0),  # query sphere deep inside: not reported
        ("s", 2, [5, 0, 0], 1.0),  # its bounding box touches the query box at x = 4
        ("b", 3, [-1, -1, -1], [1, 1, 1]),  # query sphere reaching into the box
        ("b", 4, [1, 5, 5], [0, 6, 6]),  # inverted box, stored as given
    )
    assert w.overlap_aabb([3, -1, -1], [4, 1, 1]) == [1, 2]
    assert w.overlap_aabb([0.5, 5.5, 5.5], [0.6, 5.6, 5.6]) == [1]  # inverted box 4: never
    assert w.overlap_aabb([math.nan, 0, 0], [1, 1, 1]) == []
    assert w.overlap_sphere([0, 0, 0], 0.5) == [3]
    assert w.overlap_sphere([1.5, 0, 0], 0.5) == [3]  # touching the face counts
    assert w.overlap_sphere([3, 0, 0], 1.0) == [2]


def test_plain_number_text():
    w = world(("b", 9, [1e-7, -1, -1], [1, 1, 1]))
    assert w.raycast_closest_json([0, 0, 0], [1, 0, 0]) == (
        '{"t":0.0000001,"body_index":9,"normal":[-1,0,0],"point":[0.0000001,0,0]}'
    )
    w = world(("s", 4, [0, 0, 0], 1e21))
    assert w.k_nearest_json([0, 0, 0], 1) == "[[4,1000000000000000000000]]"


def test_remove_clear_and_sleeping():
    w = world(
        ("s", 5, [0, 0, 0], 1.0),
        ("b", 6, [0, 0, 0], [1, 1, 1], True),
        ("s", 5, [3, 0, 0], 1.0, True),
    )
    assert w.len() == 3
    # Sleeping entries take part in every query.
    assert w.overlap_sphere([0, 0, 0], 100.0) == [5, 6, 5]
    assert len(json.loads(w.raycast_all_json([-5, 0.5, 0.5], [1, 0, 0]))) == 3
    assert w.remove(5) == 2
    assert w.remove(5) == 0
    assert (w.len(), w.overlap_sphere([0, 0, 0], 100.0)) == (1, [6])
    w.clear()
    assert (w.len(), w.is_empty()) == (0, True)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda w: w.add_sphere(-1, [0, 0, 0], 1.0, False), OverflowError, None),
        (lambda w: w.add_sphere(2**64, [0, 0, 0], 1.0, False), OverflowError, None),
        (lambda w: w.add_sphere(1, [0, 0], 1.0, False), ValueError,
         "expected a sequence of length 3 (got 2)"),
        (lambda w: w.add_aabb(1, [0, 0, 0], [1, 1, 1], 1), TypeError, None),
        (lambda w: w.raycast_closest_json([0, 0, 0, 0], [1, 0, 0]), ValueError,
         "expected a sequence of length 3 (got 4)"),
        (lambda w: w.k_nearest_json([0, 0, 0], -1), OverflowError, None),
        (lambda w: w.overlap_sphere("abc", 1.0), TypeError, None),
    ],
)
def test_refused_arguments_leave_the_world_unchanged(call, exc, message):
    w = world(("s", 1, [0, 0, 0], 1.0))
    with pytest.raises(exc) as e:
        call(w)
    if message:
        assert str(e.value) == message
    assert w.len() == 1


def test_signatures():
    assert QueryWorld.__text_signature__ == "()"
    assert QueryWorld.add_sphere.__text_signature__ == "($self, id, center, radius, sleeping)"
    assert QueryWorld.k_nearest_json.__text_signature__ == "($self, point, k)"
    w = QueryWorld()
    w.add_aabb(id=1, min=[0, 0, 0], max=[1, 1, 1], sleeping=False)
    assert w.overlap_aabb(min=[0, 0, 0], max=[1, 1, 1]) == [1]
