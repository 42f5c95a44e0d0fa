import math

import numpy as np
import pytest

import kinetra


def lattice(seed, i, j, k):
    m = 0xFFFFFFFF
    h = (seed + (i & m) * 0x6B43A9B5 + (j & m) * 0x9E3779B9 + (k & m) * 0x517CC1B7) & m
    h ^= h >> 16
    h = (h * 0x45D9F3B7) & m
    h ^= h >> 16
    return h / 2147483647.5 - 1.0


@pytest.mark.parametrize("seed", [0, 1, 12345, 0xFFFFFFFF])
@pytest.mark.parametrize("p", [(0, 0, 0), (3, -2, 7), (-1, -1, -1), (2147483647, 0, -2147483648)])
def test_integer_points_are_lattice_values(seed, p):
    assert kinetra.ValueNoise3D(seed).sample(*map(float, p)) == lattice(seed, *p)


def reference_sample(seed, x, y, z):
    def fade(t):
        return ((6.0 * t - 15.0) * t + 10.0) * (t * t * t)

    def lerp(p, q, t):
        return (q - p) * t + p

    i, j, k = math.floor(x), math.floor(y), math.floor(z)
    sx, sy, sz = fade(x - i), fade(y - j), fade(z - k)
    v = lambda a, b, c: lattice(seed, i + a, j + b, k + c)
    e00 = lerp(v(0, 0, 0), v(1, 0, 0), sx)
    e10 = lerp(v(0, 1, 0), v(1, 1, 0), sx)
    e01 = lerp(v(0, 0, 1), v(1, 0, 1), sx)
    e11 = lerp(v(0, 1, 1), v(1, 1, 1), sx)
    return lerp(lerp(e00, e10, sy), lerp(e01, e11, sy), sz)


def test_sample_follows_the_formulas_bit_for_bit():
    # The fade multiplies its polynomial by t*t*t formed first; any other order differs in the last bits.
    n = kinetra.ValueNoise3D(5)
    pts = [(i * 0.731 - 40.0, i * -0.377 + 3.0, i * 0.1234 - 7.7) for i in range(200)]
    assert [n.sample(*p) for p in pts] == [reference_sample(5, *p) for p in pts]


def test_sample_is_bounded_continuous_and_nan_passes():
    n = kinetra.ValueNoise3D(42)
    vals = [n.sample(x * 0.173, x * 0.291, -x * 0.057) for x in range(500)]
    assert all(-1.0 <= v <= 1.0 for v in vals)
    assert abs(n.sample(1.5, 2.5, 3.5) - n.sample(1.5 + 1e-9, 2.5, 3.5)) < 1e-6
    assert math.isnan(n.sample(float("nan"), 0.0, 0.0))
    # Beyond the clamp range the index stays put while the fraction keeps cycling.
    assert n.sample(1e300, 0.5, 0.5) == n.sample(1e300, 0.5, 0.5)
    assert n.seed() == 42


def test_grid_matches_sample_and_shape():
    n = kinetra.ValueNoise3D(9)
    origin, step = (-1.3, 0.25, 2.0), (0.37, 0.5, -0.75)
    g = n.sample_grid_to_numpy(origin, step, (2, 3, 4))
    assert isinstance(g, np.ndarray) and g.dtype == np.float64 and g.shape == (2, 3, 4)
    assert g.flags["C_CONTIGUOUS"]
    for iz in range(2):
        for iy in range(3):
            for ix in range(4):
                x = ix * step[0] + origin[0]
                y = iy * step[1] + origin[1]
                z = iz * step[2] + origin[2]
                assert g[iz, iy, ix] == n.sample(x, y, z)
    assert n.sample_grid_to_numpy((0.0, 0.0, 0.0), (1.0, 1.0, 1.0), (0, 5, 5)).shape == (0, 5, 5)


@pytest.mark.parametrize("step", [(0.01, 0.3, 0.3), (1.0, 1.0, 1.0), (2.5, 0.1, 1.0), (-0.07, 0.2, 0.2)])
def test_grid_cell_reuse_is_exact(step):
    n = kinetra.ValueNoise3D(77)
    origin = (-3.1, 0.4, 5.5)
    g = n.sample_grid_to_numpy(origin, step, (2, 2, 300))
    ref = np.array([[[n.sample(ix * step[0] + origin[0], iy * step[1] + origin[1], iz * step[2] + origin[2])
                      for ix in range(300)] for iy in range(2)] for iz in range(2)])
    assert np.array_equal(g, ref)


def test_grid_arguments_refused():
    n = kinetra.ValueNoise3D(1)
    with pytest.raises(TypeError):
        n.sample_grid_to_numpy([0.0, 0.0, 0.0], (1.0, 1.0, 1.0), (1, 1, 1))
    with pytest.raises(TypeError):
        n.sample_grid_to_numpy((0.0, 0.0, 0.0), (1.0, 1.0, 1.0), [1, 1, 1])
    with pytest.raises(OverflowError):
        n.sample_grid_to_numpy((0.0, 0.0, 0.0), (1.0, 1.0, 1.0), (-1, 1, 1))
    with pytest.raises(MemoryError):
        n.sample_grid_to_numpy((0.0, 0.0, 0.0), (1.0, 1.0, 1.0), (2**40, 2**40, 2**40))
    with pytest.raises(MemoryError):
        n.sample_grid_to_numpy((0.0, 0.0, 0.0), (1.0, 1.0, 1.0), (2**62, 4, 1))
    with pytest.raises(OverflowError):
        kinetra.ValueNoise3D(-1)
    with pytest.raises(OverflowError):
        kinetra.FractalNoise(1, -1)


def test_fractal_octaves_and_blends():
    f1 = kinetra.FractalNoise(5, 1)
    f0 = kinetra.FractalNoise(5, 0)
    v = kinetra.ValueNoise3D(5)
    for p in [(0.3, 0.7, 1.1), (-2.2, 4.5, 0.01)]:
        assert f0.fbm(*p) == f1.fbm(*p) == v.sample(*p)
    assert f0.seed() == 5
    # Octave 1 of seed 0x61C88647 has seed 0 (wrapping) at twice the frequency.
    f = kinetra.FractalNoise(0x61C88647, 2)
    p = (0.3, 0.45, 0.6)
    a = kinetra.ValueNoise3D(0x61C88647).sample(*p)
    b = kinetra.ValueNoise3D(0).sample(*(2 * c for c in p))
    assert f.fbm(*p) == (a * 1.0 + b * 0.5) / 1.5
    assert f.turbulence(*p) == min(1.0, (abs(a) + abs(b) * 0.5) / 1.5)
    g = kinetra.FractalNoise(3, 6)
    for i in range(50):
        q = (i * 0.31, -i * 0.17, i * 0.05)
        t = g.turbulence(*q)
        assert 0.0 <= t <= 1.0
        assert g.ridged(*q) == 1.0 - t
        assert -1.0 <= g.fbm(*q) <= 1.0


def test_huge_octave_count_ends():
    # The frequency overflows within about a thousand octaves and the sum turns NaN.
    f = kinetra.FractalNoise(1, 4_000_000_000)
    assert math.isnan(f.fbm(0.1, 0.2, 0.3))
    assert math.isnan(f.ridged(0.1, 0.2, 0.3))
