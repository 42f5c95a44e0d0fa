import pytest

from kinetra import viz

TRI = [-1.0, -1.0, 0.0, 1.0, -1.0, 0.0, 0.0, 1.0, 0.0]
BG = [10, 20, 30, 40]


def pixels(buf, w):
    return {(i // 4 % w, i // 4 // w): tuple(buf[i : i + 4]) for i in range(0, len(buf), 4)}


def covered(buf, w):
    return {k for k, v in pixels(buf, w).items() if v != tuple(BG)}


def test_triangle_image():
    r = viz.PyMeshRenderer(TRI, [0, 1, 2], viz.PyMaterial.red())
    buf = r.render_to_buffer(10, 10, BG)
    assert isinstance(buf, bytes) and len(buf) == 400
    px = pixels(buf, 10)
    spans = {2: (4, 5), 3: (4, 5), 4: (3, 6), 5: (3, 6), 6: (2, 7), 7: (2, 7), 8: (1, 8)}
    expected = {(x, y) for y, (a, b) in spans.items() for x in range(a, b + 1)}
    assert covered(buf, 10) == expected and len(expected) == 32
    assert all(px[k] == (185, 0, 0, 255) for k in expected)
    assert px[(5, 5)] == (185, 0, 0, 255)
    # Either winding fills the same pixels; the reversed one's normals face away from the light,
    # leaving the ambient 0.15 and a trace of specular.
    back = viz.PyMeshRenderer(TRI, [0, 2, 1], viz.PyMaterial.red()).render_to_buffer(10, 10, BG)
    assert covered(back, 10) == expected
    assert all(pixels(back, 10)[k] == (38, 0, 0, 255) for k in expected)


@pytest.mark.parametrize(
    "vertices,indices,w,h",
    [(TRI, [0, 1, 2], 0, 10), (TRI, [0, 1, 2], 10, 0), ([1.0, 2.0], [], 4, 3), (TRI, [0, 1], 4, 3)],
)
def test_background_only(vertices, indices, w, h):
    buf = viz.PyMeshRenderer(vertices, indices, viz.PyMaterial.red()).render_to_buffer(w, h, BG)
    assert buf == bytes(BG) * (w * h)


def test_depth_test_and_skipped_triangles():
    near = [-1.0, -1.0, 0.0, 1.0, -1.0, 0.0, 0.0, 1.0, 0.0]
    far = [-1.0, -1.0, 5.0, 1.0, -1.0, 5.0, 0.0, 1.0, 5.0]
    blue = viz.PyMaterial.blue()
    for order in ([0, 1, 2, 3, 4, 5], [3, 4, 5, 0, 1, 2]):
        # Colour by scalars so that the two triangles differ: 0 for the near one, 1 for the far.
        r = viz.PyMeshRenderer(near + far, order, blue)
        r.apply_colormap([0.0] * 3 + [1.0] * 3, viz.PyColormap(viz.ColormapKind.Greys, 0.0, 1.0))
        px = pixels(r.render_to_buffer(10, 10, BG), 10)
        assert px[(5, 5)][0] < 20  # the near (dark) triangle wins, whichever comes first
    # An index past the vertices skips that triangle when rendering but fails the constructor.
    r = viz.PyMeshRenderer(TRI, [0, 1, 2], viz.PyMaterial.red())
    with pytest.raises(ValueError):
        viz.PyMeshRenderer(TRI, [0, 1, 2, 0, 1, 3], viz.PyMaterial.red())
    collinear = viz.PyMeshRenderer([0, 0, 0, 1, 1, 0, 2, 2, 0], [0, 1, 2], viz.PyMaterial.red())
    assert collinear.render_to_buffer(8, 8, BG) == bytes(BG) * 64


def test_fit_is_centred_on_the_origin():
    mesh = [9.0, -5.0, 0.0, 10.0, -5.0, 0.0, 9.5, 5.0, 0.0]
    buf = viz.PyMeshRenderer(mesh, [0, 1, 2], viz.PyMaterial.silver()).render_to_buffer(20, 20, BG)
    xs = {x for x, _ in covered(buf, 20)}
    assert xs and min(xs) >= 16


def test_colormap_and_normals():
    r = viz.PyMeshRenderer(TRI, [0, 1, 2], viz.PyMaterial([1.0, 1.0, 1.0, 1.0]))
    plain = r.render_to_buffer(10, 10, BG)
    assert pixels(plain, 10)[(5, 5)] == (185, 185, 185, 255)
    r.apply_colormap([], viz.PyColormap(viz.ColormapKind.Hot, 0.0, 1.0))
    assert pixels(r.render_to_buffer(10, 10, BG), 10)[(5, 5)] == (0, 0, 0, 255)  # all scalars 0.0
    r.apply_colormap([1.0], viz.PyColormap(viz.ColormapKind.Greys, 3.0, 3.0))  # every t = 0.5
    assert pixels(r.render_to_buffer(10, 10, BG), 10)[(5, 5)] == (92, 92, 92, 255)
    r.recompute_normals()
    assert r.vertex_count() == 3 and r.triangle_count() == 1
    assert viz.PyMeshRenderer(TRI + [7.0], [0, 1, 2, 0, 1], viz.PyMaterial.red()).vertex_count() == 3
    assert viz.PyMeshRenderer([0.0] * 7, [0] * 8, viz.PyMaterial.red()).triangle_count() == 2
    # Both windings cancel: zero normals, shaded as if facing the viewer.
    both = viz.PyMeshRenderer(TRI, [0, 1, 2, 0, 2, 1], viz.PyMaterial.red())
    assert viz.compute_normals_from_mesh(TRI, [0, 1, 2, 0, 2, 1]) == [0.0] * 9
    assert both.render_to_buffer(10, 10, BG) == viz.PyMeshRenderer(TRI, [0, 1, 2], viz.PyMaterial.red()).render_to_buffer(10, 10, BG)


def test_channel_bytes_are_truncated():
    # A facing normal shades by 0.7274112355...: a base of 1.0 gives 185.49 -> 185, and a base
    # that lands just under 1.0 gives 254, while one above 1 / 0.7274 saturates at 255.
    i = 0.7274112355
    for base, byte in [(1.0, 185), (0.99999 / i, 254), (1.5, 255)]:
        r = viz.PyMeshRenderer(TRI, [0, 1, 2], viz.PyMaterial([base, 0.0, 0.0, 1.0]))
        assert pixels(r.render_to_buffer(10, 10, BG), 10)[(5, 5)][0] == byte


def test_render_argument_errors():
    r = viz.PyMeshRenderer(TRI, [0, 1, 2], viz.PyMaterial.red())
    with pytest.raises(OverflowError):
        r.render_to_buffer(4, 4, [0, 0, 0, 256])
    with pytest.raises(ValueError, match="expected a sequence of length 4"):
        r.render_to_buffer(4, 4, [0, 0, 0])
    with pytest.raises(OverflowError):
        r.render_to_buffer(-1, 4, BG)
    with pytest.raises(ValueError, match="too large"):
        r.render_to_buffer(65536, 65536, BG)
    with pytest.raises(TypeError, match="material"):
        viz.PyMeshRenderer(TRI, [0, 1, 2], viz.PyColormap.jet())
    with pytest.raises(TypeError, match="base_color"):
        viz.PyMaterial("abcd")
    with pytest.raises(ValueError):
        viz.PyMaterial([1.0, 0.0, 0.0])


def test_normals_function():
    v = [0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5, 1]
    n = viz.compute_normals_from_mesh(v, [0, 1, 2])
    assert n == [0.0, 0.0, 1.0] * 3 + [0.0, 0.0, 0.0] + [0.0]
    with pytest.raises(ValueError):
        viz.compute_normals_from_mesh(v, [0, 1, 4])
    # A trailing incomplete triple is ignored, whatever it holds.
    assert viz.compute_normals_from_mesh(v, [0, 1, 2, 99]) == n
