import math

import pytest

from kinetra import viz


def test_scene_graph():
    g = viz.PySceneGraph()
    assert g.node_count() == 0 and g.traverse_visible() == []
    assert [g.add_node("a"), g.add_node("b"), g.add_node("c")] == [0, 1, 2]
    g.set_visible(1, False)
    assert g.traverse_visible() == [0, 2]
    g.set_visible(1, True)
    assert g.traverse_visible() == [0, 1, 2]
    g.set_visible(99, False)
    g.set_translation(99, [1, 2, 3])
    g.set_translation(0, (1, 2, 3))
    assert g.traverse_visible() == [0, 1, 2] and g.node_count() == 3
    e = viz.PySceneGraph()
    mesh = viz.PyMeshRenderer([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2], viz.PyMaterial.silver())
    e.add_mesh(42, mesh)
    e.add_particles(7, viz.PyParticleRenderer([1, 2, 3]))
    e.add_light(viz.PyLight.point([0, 1, 0], [1, 1, 1], 2.0))
    e.add_light(viz.PyLight.directional([0, -1, 0], [1, 1, 1], 0.5))
    assert e.node_count() == 0
    with pytest.raises(TypeError, match="visible"):
        g.set_visible(0, 1)
    with pytest.raises(TypeError, match="mesh"):
        e.add_mesh(0, viz.PyParticleRenderer([]))
    assert isinstance(viz.PySceneNode.identity(7, "n"), viz.PySceneNode)
    for cls in (viz.PySceneNode, viz.PyLight, viz.TransferPoint):
        with pytest.raises(TypeError):
            cls()


def test_camera():
    c = viz.PyCamera.default_perspective()
    assert c.distance_to_target() == 11.180339887498949
    assert c.view_direction() == [0.0, -0.4472135954999579, -0.8944271909999159]
    o = viz.PyCamera([1, 0, 0], [0, 0, 0])
    o.orbit(math.pi / 2, 0.0)
    assert o.view_direction() == pytest.approx([0.0, 0.0, -1.0], abs=1e-15)
    assert o.distance_to_target() == pytest.approx(1.0)
    p = viz.PyCamera([1, 0, 0], [0, 0, 0])
    p.orbit(0.0, 10.0)
    d = p.view_direction()
    assert d == pytest.approx([-math.cos(1.5), -math.sin(1.5), 0.0], abs=1e-15)
    z = viz.PyCamera([0, 0, 10], [0, 0, 0])
    z.zoom(0.5)
    assert z.distance_to_target() == 5.0
    z.pan([1, 2, 3])
    assert z.distance_to_target() == 5.0 and z.view_direction() == [0.0, 0.0, -1.0]
    z.look_at([1, 2, 13])
    assert z.view_direction() == [0.0, 0.0, 1.0]
    same = viz.PyCamera([1, 2, 3], [1, 2, 3])
    assert same.view_direction() == [0.0, 0.0, -1.0] and same.distance_to_target() == 0.0
    same.orbit(1.0, 0.5)
    assert same.distance_to_target() == 0.0
    with pytest.raises(ValueError):
        viz.PyCamera([1, 2], [0, 0, 0])


def test_debug_overlay():
    o = viz.PyDebugOverlay()
    assert o.count() == 0
    o.draw_sphere([0, 0, 0], 1.0, None)
    o.draw_box([0, 0, 0], [1, 1, 1], [1, 0, 0, 1])
    o.draw_arrow([0, 0, 0], [1, 0, 0], None, 0.1)
    o.draw_text_3d([0, 0, 0], "", None, 12.0)
    o.draw_contact_point([0, 0, 0], [0, 1, 0], 0.01, None)
    assert o.count() == 5
    with pytest.raises(ValueError):
        o.draw_sphere([0, 0], 1.0, None)
    with pytest.raises(ValueError):
        o.draw_box([0, 0, 0], [1, 1, 1], [1, 0, 0])
    with pytest.raises(TypeError):
        o.draw_sphere([0, 0, 0], 1.0)
    with pytest.raises(TypeError, match="text"):
        o.draw_text_3d([0, 0, 0], 5, None, 1.0)
    assert o.count() == 5
    o.clear()
    assert o.count() == 0
    o.draw_sphere(center=[0, 0, 0], radius=-1.0, color=None)
    assert o.count() == 1


@pytest.mark.parametrize(
    "h,s,v,rgb",
    [
        (0, 1, 1, [1.0, 0.0, 0.0]),
        (1 / 3, 1, 1, [0.0, 1.0, 0.0]),
        (2 / 3, 1, 1, [0.0, 0.0, 1.0]),
        (1.0, 1, 1, [1.0, 0.0, 0.0]),
        (0.5, 0.5, 1, [0.5, 1.0, 1.0]),
        (0.25, 0, 0.7, [0.7, 0.7, 0.7]),
        (0.25, -0.0, 0.7, [0.7, 0.7, 0.7]),
    ],
)
def test_hsv_to_rgb(h, s, v, rgb):
    assert viz.hsv_to_rgb(h, s, v) == pytest.approx(rgb, abs=1e-12)


def test_hsv_negative_hue():
    assert viz.hsv_to_rgb(-0.1, 1, 1) == [1.0, 0.0, 0.6000000000000001]
    assert viz.hsv_to_rgb(-0.3, 1, 1) == [1.0, 0.0, 0.7999999999999998]
    assert viz.hsv_to_rgb(0.7, 1, 1) == pytest.approx([0.2, 0.0, 1.0])
    assert len(viz.hsv_to_rgb(float("nan"), 1, 1)) == 3
    assert len(viz.hsv_to_rgb(1e300, 1, 1)) == 3


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def test_sphere_mesh():
    v, n, idx = viz.generate_sphere_mesh(2.0, 4, 6)
    assert len(v) == 3 * 35 and len(n) == 3 * 35 and len(idx) == 3 * 48
    assert v[:3] == [0.0, 2.0, 0.0] and n[:3] == [0.0, 1.0, 0.0]
    assert v[-3:] == pytest.approx([2.4e-16, -2.0, -6.0e-32], abs=1e-15)
    # Triangles wind clockwise from outside: computed normals point inward where used.
    computed = viz.compute_normals_from_mesh(v, idx)
    for i in range(35):
        c, r = computed[3 * i : 3 * i + 3], n[3 * i : 3 * i + 3]
        if any(c):
            assert sum(x * y for x, y in zip(c, r)) < 0
    p = [v[3 * k : 3 * k + 3] for k in idx[6:9]]
    f = cross([b - a for a, b in zip(p[0], p[1])], [b - a for a, b in zip(p[0], p[2])])
    mid = [sum(q[k] for q in p) / 3 for k in range(3)]
    assert sum(x * y for x, y in zip(f, mid)) < 0
    v0, n0, i0 = viz.generate_sphere_mesh(1.0, 0, 3)
    assert len(v0) == 12 and all(math.isnan(x) for x in v0) and i0 == []
    v1, _, i1 = viz.generate_sphere_mesh(1.0, 2, 0)
    assert len(v1) == 9 and math.isnan(v1[0]) and not math.isnan(v1[1]) and i1 == []
    with pytest.raises(ValueError, match="32-bit"):
        viz.generate_sphere_mesh(1.0, 4294967295, 4294967295)
    with pytest.raises(MemoryError):
        viz.generate_sphere_mesh(1.0, 65535, 65535)
    with pytest.raises(OverflowError):
        viz.generate_sphere_mesh(1.0, -1, 3)


def test_box_mesh():
    v, n, idx = viz.generate_box_mesh([1, 2, 3])
    assert len(v) == 72 and len(n) == 72 and len(idx) == 36
    assert v[:12] == [1.0, -2.0, -3.0, 1.0, 2.0, -3.0, 1.0, 2.0, 3.0, 1.0, -2.0, 3.0]
    assert n[:12] == [1.0, 0.0, 0.0] * 4
    assert idx[:9] == [0, 1, 2, 0, 2, 3, 4, 5, 6]
    computed = viz.compute_normals_from_mesh(v, idx)
    faces = [computed[12 * f : 12 * f + 3] for f in range(6)]
    assert faces == [[1.0, 0.0, 0.0]] * 2 + [[0.0, -1.0, 0.0]] * 2 + [[0.0, 0.0, 1.0]] * 2
    assert viz.generate_box_mesh((0, 0, 0))[0] == [0.0] * 72
    with pytest.raises(ValueError):
        viz.generate_box_mesh([1, 2])
