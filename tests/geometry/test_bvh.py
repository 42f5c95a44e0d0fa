import pytest

from kinetra import geometry

A = geometry.PyAabb
B = geometry.PyBvh
NONE = 2**64 - 1


def unit(x, y=0.0, z=0.0):
    return A([x - 0.5, y - 0.5, z - 0.5], [x + 0.5, y + 0.5, z + 0.5])


def test_aabb_measures():
    b = A([1, 2], [3, 4, 5, 6])
    assert (b.get_min(), b.get_max()) == ([0.0, 0.0, 0.0], [3.0, 4.0, 5.0])
    assert b.surface_area() == 94.0
    assert b.center() == [1.5, 2.0, 2.5] and b.half_extents() == [1.5, 2.0, 2.5]
    assert A([2, 2, 2], [0, 0, 0]).half_extents() == [-1.0, -1.0, -1.0]


def test_overlaps_inclusive_and_nan():
    a, b = A([0, 0, 0], [1, 1, 1]), A([1, 0, 0], [2, 1, 1])
    assert a.overlaps(b) and b.overlaps(a)
    assert B.build([a, b]).query_aabb(b) == [0, 1]
    assert not a.overlaps(A([1.5, 0, 0], [2, 1, 1]))
    assert not a.overlaps(A([float("nan"), 0, 0], [2, 1, 1]))
    with pytest.raises(TypeError):
        a.overlaps([0, 0, 0])


def test_empty_hierarchy():
    b = B.build([])
    assert (b.root, b.node_count(), b.get_items()) == (0, 0, [])
    assert b.query_aabb(unit(0)) == [] and b.raycast([0, 0, 0], [1, 0, 0]) == []
    assert b.nearest_neighbor([0, 0, 0]) is None


def test_single_box():
    b = B.build([unit(0)])
    assert (b.root, b.node_count()) == (0, 1)
    assert b.raycast([0, 0, 0], [0, 1, 0]) == [(0.0, 0)]


@pytest.mark.parametrize("order", [[0, 1, 2], [2, 0, 1], [1, 2, 0]])
def test_three_cubes_layout(order):
    xs = [0.0, 2.0, 4.0]
    b = B.build([unit(xs[i]) for i in order])
    assert (b.root, b.node_count()) == (4, 5)
    # Leaves a, b, c (by centre), then the inner node over b and c, then the root.
    assert b.query_aabb(A([-10, -1, -1], [10, 1, 1])) == [order.index(i) for i in range(3)]
    assert b.query_aabb(unit(2.0)) == [order.index(1)]
    assert b.query_aabb(A([0.5, 0, 0], [1.5, 0, 0])) == [order.index(0), order.index(1)]


def test_split_axis_ties():
    # Extents tie on x and y: split on x, so the two boxes at x = 0 go left.
    b = B.build([A([0, 0, 0], [1, 1, 1]), A([3, 3, 0], [4, 4, 1]), A([0, 3, 0], [1, 4, 1]),
                 A([3, 0, 0], [4, 1, 1])])
    assert b.query_aabb(A([-9, -9, -9], [9, 9, 9])) == [0, 2, 3, 1]
    # x smaller, y and z tie: split on y.
    b = B.build([A([0, 0, 0], [1, 1, 1]), A([0, 3, 3], [1, 4, 4]), A([0, 0, 3], [1, 1, 4]),
                 A([0, 3, 0], [1, 4, 1])])
    assert b.query_aabb(A([-9, -9, -9], [9, 9, 9])) == [0, 2, 3, 1]


def test_identical_boxes_keep_input_order():
    b = B.build([unit(1.0)] * 5)
    assert b.query_aabb(unit(1.0)) == [0, 1, 2, 3, 4]
    assert b.nearest_neighbor([1, 0, 0]) == 0


def test_raycast():
    b = B.build([unit(5.0), unit(2.0), unit(2.0, 3.0)])
    assert b.raycast([0, 0, 0], [-1, 0, 0]) == []
    assert b.raycast([0, 0, 0], [3, 0, 0]) == [(1.5, 1), (4.5, 0)]
    assert b.raycast([0, 0, 0], [1]) == [] and b.raycast([0], [1, 0, 0]) == []
    two = B.build([A([1, -1, -1], [2, 1, 1]), A([1, -1, 2], [3, 1, 4])])
    assert two.raycast([0, 0, 0], [1, 0, 0]) == [(1.0, 0)]


def test_raycast_zero_direction_reports_containing_boxes():
    b = B.build([unit(0.0), unit(1.0), unit(3.0)])
    assert b.raycast([0.5, 0, 0], [0, 0, 0]) == [(0.0, 0), (0.0, 1)]


def test_nearest_neighbor():
    b = B.build([unit(5.0), unit(2.0), unit(-2.0)])
    assert b.nearest_neighbor([1.9, 0, 0]) == 1
    assert b.nearest_neighbor([0, 0, 0]) == 1  # tie between 1 and 2: lowest index
    assert b.nearest_neighbor([float("nan"), 0, 0]) == 0
    assert b.nearest_neighbor([1, 2]) is None


def test_items_are_copies_and_nodes_unreachable():
    boxes = [unit(0.0), unit(2.0)]
    b = B.build(tuple(boxes))
    items = b.get_items()
    assert [i.get_min() for i in items] == [x.get_min() for x in boxes]
    assert items[0] is not boxes[0]
    with pytest.raises(TypeError):
        B.build("ab")
    with pytest.raises(TypeError):
        B.build([unit(0.0), [0, 0, 0]])


def test_deep_hierarchy():
    # Many boxes: queries use no recursion.
    n = 20000
    b = B.build([unit(float(i)) for i in range(n)])
    assert b.node_count() == 2 * n - 1 and b.root == 2 * n - 2
    assert b.query_aabb(A([10.4, 0, 0], [11.4, 0, 0])) == [10, 11]
    hits = b.raycast([-1, 0, 0], [1, 0, 0])
    assert len(hits) == n and hits[0] == (0.5, 0)
