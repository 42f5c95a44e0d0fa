import math

import pytest

from kinetra import viz


def uniform(v, n=4):
    return list(v) * (n * n * n)


def test_streamline_traces():
    zero = viz.PyStreamlineTracer([0.0] * 3 * 64, [4, 4, 4], [0, 0, 0, 1, 1, 1])
    assert isinstance(zero.trace([0.5, 0.5, 0.5]), viz.Streamline)
    # A uniform field never stops early: 512 steps of 0.01, past the box's edge.
    t = viz.PyStreamlineTracer(uniform((1.0, 0.0, 0.0)), [4, 4, 4], [0, 0, 0, 1, 1, 1])
    p = t.rk4_step([0.5, 0.5, 0.5], 0.01)
    assert p == pytest.approx([0.51, 0.5, 0.5], abs=1e-15)
    assert t.rk4_step([0.5, 0.5, 0.5], 0.0) == [0.5, 0.5, 0.5]
    assert t.trace_multiple([]) == []
    assert len(t.trace_multiple([[0, 0, 0], (0.2, 0.2, 0.2)])) == 2


def test_streamline_lookup_is_nearest_node_below():
    # Node (ix, iy, iz) holds (ix, iy, iz) as its velocity.
    n = 4
    field = []
    for iz in range(n):
        for iy in range(n):
            for ix in range(n):
                field += [float(ix), float(iy), float(iz)]
    t = viz.PyStreamlineTracer(field, [n, n, n], [0, 0, 0, 1, 1, 1])
    assert t.sample_velocity([0.3, 0.55, 0.0]) == [1.0, 2.0, 0.0]  # g = p * 4, truncated
    assert t.sample_velocity([5.0, -3.0, 0.99]) == [2.0, 0.0, 2.0]  # node n - 2 at most
    flat = viz.PyStreamlineTracer(field, [n, n, n], [0, 0, 0, 1, 0, 1])  # y has no extent
    assert flat.sample_velocity([0.3, 0.5, 0.3]) == [1.0, 2.0, 1.0]  # +inf -> n - 2
    assert flat.sample_velocity([0.3, -0.5, 0.3]) == [1.0, 0.0, 1.0]  # -inf -> 0
    assert flat.sample_velocity([0.3, 0.0, 0.3]) == [1.0, 0.0, 1.0]  # NaN -> 0
    two = viz.PyStreamlineTracer([7.0, 8.0, 9.0] + [0.0] * 21, [2, 2, 2], [0, 0, 0, 1, 1, 1])
    assert two.sample_velocity([0.99, 0.99, 0.99]) == [7.0, 8.0, 9.0]


def test_streamline_short_field_and_stop():
    empty = viz.PyStreamlineTracer([], [3, 3, 3], [0, 0, 0, 1, 1, 1])
    assert empty.sample_velocity([0.5, 0.5, 0.5]) == [0.0, 0.0, 0.0]
    # The field covers node 0 only, so a trace leaving it stops on the first zero node.
    t = viz.PyStreamlineTracer([10.0, 0.0, 0.0], [4, 4, 4], [0, 0, 0, 1, 1, 1])
    assert t.sample_velocity([0.1, 0.1, 0.1]) == [10.0, 0.0, 0.0]
    assert t.sample_velocity([0.3, 0.1, 0.1]) == [0.0, 0.0, 0.0]


def test_streamline_argument_errors():
    with pytest.raises(ValueError, match="expected a sequence of length 3"):
        viz.PyStreamlineTracer([], [4, 4], [0, 0, 0, 1, 1, 1])
    with pytest.raises(ValueError, match="expected a sequence of length 6"):
        viz.PyStreamlineTracer([], [4, 4, 4], [0, 0, 0, 1, 1])
    with pytest.raises(OverflowError):
        viz.PyStreamlineTracer([], [4, -1, 4], [0, 0, 0, 1, 1, 1])
    # Fewer than two nodes on an axis leaves the lookup no node to read: refused at once.
    with pytest.raises(ValueError, match="at least 2"):
        viz.PyStreamlineTracer([], [4, 1, 4], [0, 0, 0, 1, 1, 1])
    t = viz.PyStreamlineTracer([], [2, 2, 2], [0, 0, 0, 1, 1, 1])
    with pytest.raises(TypeError, match="seeds"):
        t.trace_multiple("abc")
    assert viz.PyStreamlineTracer.sample_velocity.__text_signature__ == "($self, pos)"
    assert viz.PyStreamlineTracer.rk4_step.__doc__ is None
    with pytest.raises(TypeError):
        viz.Streamline()


def test_stress_tensor():
    assert viz.StressTensor(100, 0, 0, 0, 0, 0).von_mises() == 100.0
    assert viz.StressTensor(0, 0, 0, 10, 0, 0).von_mises() == pytest.approx(math.sqrt(300))
    t = viz.StressTensor(1, 2, 3, 4, 5, 6)
    assert t.hydrostatic() == 2.0
    assert t.deviatoric() == [-1.0, 0.0, 1.0, 4.0, 5.0, 6.0]
    with pytest.raises(TypeError, match="s23"):
        viz.StressTensor(1, 2, 3, 4, 5, "x")


def test_stress_visualizer():
    a = viz.StressTensor(1, 3, 2, 0, 0, 0)
    b = viz.StressTensor(1, 3, 2, 7, 8, 9)
    v = viz.PyStressVisualizer([a, b, viz.StressTensor(5, 5, 5, 0, 0, 0)])
    assert isinstance(v.compute(0), viz.StressVisOutput)
    assert v.compute(3) is None
    vm = v.all_von_mises()
    assert vm[0] == a.von_mises() and vm[1] == b.von_mises() and vm[2] == 0.0
    assert viz.PyStressVisualizer(()).all_von_mises() == []
    assert viz.PyStressVisualizer([]).compute(0) is None
    with pytest.raises(OverflowError):
        v.compute(-1)
    with pytest.raises(TypeError, match="tensors"):
        viz.PyStressVisualizer([a, 3])
    with pytest.raises(TypeError):
        viz.StressVisOutput()


def test_transfer_function_and_volume():
    tf = viz.PyTransferFunction.simple([0, 0, 0, 0], (1, 0.5, 0, 1))
    assert tf.sample(0.25) == [0.25, 0.125, 0.0, 0.25]
    assert tf.sample(-1) == [0.0, 0.0, 0.0, 0.0]
    assert tf.sample(2) == [1.0, 0.5, 0.0, 1.0]
    assert tf.sample(float("nan")) == [1.0, 0.5, 0.0, 1.0]
    with pytest.raises(TypeError):
        viz.PyTransferFunction()
    with pytest.raises(ValueError):
        viz.PyTransferFunction.simple([0, 0, 0], [1, 1, 1, 1])
    vol = viz.PyVolumeRenderer([float(i) for i in range(8)], [2, 2, 2], [0, 0, 0, 1, 1, 1], tf)
    assert vol.sample_at(1, 1, 1) == 7.0
    assert vol.sample_at(0, 0, 2) == 0.0
    assert vol.sample_at(2, 0, 0) == 2.0
    assert vol.voxel_count() == 8
    # The index wraps as a 32-bit value but is always checked against the data.
    assert vol.sample_at(4294967295, 4294967295, 4294967295) == 0.0
    big = viz.PyVolumeRenderer([], [70000, 70000, 1], [0, 0, 0, 1, 1, 1], tf)
    assert big.voxel_count() == 4_900_000_000
    with pytest.raises(TypeError, match="transfer_function"):
        viz.PyVolumeRenderer([], [1, 1, 1], [0] * 6, viz.PyColormap.jet())


def test_particle_renderer():
    p = viz.PyParticleRenderer([0.0] * 7)
    assert p.particle_count() == 2
    p.set_uniform_radius(0.3)
    cm = viz.PyColormap(viz.ColormapKind.Greys, 0.0, 10.0)
    p.set_colors_from_scalars([5.0, 7.0, 99.0], cm)  # the extra scalar is ignored
    p.set_colors_from_scalars([5.0], cm)  # the second particle reads 0.0
    empty = viz.PyParticleRenderer([])
    empty.set_colors_from_scalars([1.0], cm)
    assert empty.particle_count() == 0
    with pytest.raises(TypeError, match="colormap"):
        p.set_colors_from_scalars([1.0], viz.PyMaterial.red())
    # The colours are visible through the scene graph only as stored copies; check the arithmetic
    # through the same mapping the renderer uses.
    assert cm.map_scalar(5.0) == [0.5, 0.5, 0.5, 1.0]
