import math

import pytest

from kinetra import viz

K = viz.ColormapKind


def colour(kind, t):
    return viz.PyColormap(kind, 0.0, 1.0).map_value(t)


def test_module_lists_classes_then_functions():
    assert len(viz.__all__) == 24
    assert viz.__all__[0] == "ColormapKind" and viz.__all__[19] == "PyDebugOverlay"
    assert viz.__all__[20:] == ["hsv_to_rgb", "compute_normals_from_mesh", "generate_sphere_mesh", "generate_box_mesh"]


def test_enumerations():
    names = ["Viridis", "Plasma", "Magma", "Inferno", "Turbo", "Greys", "RdBu", "Spectral", "Coolwarm", "Hot", "Jet"]
    for i, n in enumerate(names):
        v = getattr(K, n)
        assert repr(v) == f"ColormapKind.{n}" and int(v) == i and v == i
    for i, n in enumerate(["Reinhard", "Aces", "Filmic", "Linear"]):
        assert repr(getattr(viz.ToneMapping, n)) == f"ToneMapping.{n}" and int(getattr(viz.ToneMapping, n)) == i
    with pytest.raises(TypeError):
        K()
    with pytest.raises(TypeError, match="kind"):
        viz.PyColormap(3, 0.0, 1.0)


@pytest.mark.parametrize(
    "kind,t,expected",
    [
        (K.Greys, 0.25, [0.25, 0.25, 0.25]),
        (K.Viridis, 0.0, [0.2665, 0.0038, 0.5305]),
        (K.Viridis, 1.0, [0.1525, 0.7851, 0.0]),
        (K.Plasma, 1.0, [0.95, 0.0, 0.0]),
        (K.Magma, 0.5, [0.55, 0.225, 0.75]),
        (K.Magma, 1.0, [1.0, 0.9, 0.0]),
        (K.Inferno, 0.0, [0.0, 0.0, 0.4]),
        (K.Inferno, 1.0, [1.0, 0.8, 0.0]),
        (K.Hot, 1 / 3, [1.0, 0.0, 0.0]),
        (K.Hot, 2 / 3, [1.0, 1.0, 0.0]),
        (K.Hot, 1.0, [1.0, 1.0, 1.0]),
        (K.Turbo, 1.0, [1.0, 0.0, 0.0]),
        (K.Turbo, 0.0, [0.002, 0.0, 1.0]),
        (K.RdBu, 0.0, [0.3, 0.3, 1.0]),
        (K.RdBu, 0.5, [1.0, 1.0, 1.0]),
        (K.RdBu, 1.0, [1.0, 0.3, 0.3]),
        (K.Coolwarm, 0.0, [0.7, 0.7, 0.9]),
        (K.Coolwarm, 0.4999999, [0.3, 0.3, 0.9]),
        (K.Coolwarm, 0.5, [0.9, 0.7, 0.7]),
        (K.Spectral, 1.0, [0.89838, 0.09, 0.9]),
    ],
)
def test_map_value_formulas(kind, t, expected):
    c = colour(kind, t)
    assert c[:3] == pytest.approx(expected, abs=1e-5)
    assert c[3] == 1.0


def test_exact_values():
    assert colour(K.Spectral, 0.0) == [0.9, 0.08999999999999998, 0.08999999999999998, 1.0]
    assert colour(K.Coolwarm, 0.5) == [0.9, 0.7, 0.7, 1.0]
    assert colour(K.Turbo, 1.0) == [1.0, 0.0, 0.0, 1.0]
    assert colour(K.Turbo, 0.5) == pytest.approx([0.0, 1.0, 0.001, 1.0], abs=1e-3)
    # Plasma's blue is gone from t = 1/1.2 on; Magma's red saturates at 1/1.1.
    assert colour(K.Plasma, 1 / 1.2 + 1e-9)[2] == 0.0
    assert colour(K.Magma, 0.95)[0] == 1.0


def test_clamping_and_identical_maps():
    for kind in [getattr(K, n) for n in ("Viridis", "Hot", "Spectral", "Coolwarm")]:
        assert colour(kind, -3.0) == colour(kind, 0.0)
        assert colour(kind, 7.5) == colour(kind, 1.0)
    for i in range(21):
        assert colour(K.Turbo, i / 20) == colour(K.Jet, i / 20)
    for kind in range(11):
        k = getattr(K, ["Viridis", "Plasma", "Magma", "Inferno", "Turbo", "Greys", "RdBu", "Spectral", "Coolwarm", "Hot", "Jet"][kind])
        for t in (0.0, 0.3, 0.77, 1.0):
            assert colour(k, t)[3] == 1.0


def test_factories_and_normalisation():
    assert viz.PyColormap.viridis().map_value(0.3) == colour(K.Viridis, 0.3)
    assert viz.PyColormap.plasma().map_value(0.3) == colour(K.Plasma, 0.3)
    assert viz.PyColormap.jet().map_value(0.3) == colour(K.Jet, 0.3)
    m = viz.PyColormap(K.Hot, 10.0, 0.0)
    assert m.normalize(2.5) == 0.75
    assert m.map_scalar(2.5) == m.map_value(0.75)
    n = viz.PyColormap(K.Greys, -1.0, 3.0)
    assert n.normalize(-5.0) == 0.0 and n.normalize(9.0) == 1.0 and n.normalize(0.0) == 0.25
    flat = viz.PyColormap(K.Viridis, 2.0, 2.0 + 1e-16)
    assert flat.normalize(-100.0) == 0.5 and flat.map_scalar(1e9) == flat.map_value(0.5)
    with pytest.raises(TypeError, match="vmin"):
        viz.PyColormap(K.Hot, "a", 1.0)
    assert viz.PyColormap.__text_signature__ == "(kind, vmin, vmax)"
    assert viz.PyColormap.map_value.__text_signature__ == "($self, t)"


def test_tone_mapping():
    p = viz.PyPostProcessor()
    assert p.apply_tone_mapping(0.0) == 0.0
    assert p.apply_tone_mapping(1.0) == pytest.approx(0.905492, abs=1e-6)
    assert p.apply_tone_mapping(0.18) == pytest.approx(0.5486, abs=1e-4)
    assert p.apply_tone_mapping(1000.0) == 1.0
    assert p.apply_tone_mapping(-0.005) == 0.0
    assert p.apply_tone_mapping(-0.1) == pytest.approx(0.2099 ** (1 / 2.2), abs=1e-4)
    assert p.apply_tone_mapping(-1.0) == 1.0
    q = viz.PyPostProcessor.passthrough()
    assert [q.apply_tone_mapping(x) for x in (0.25, 1.7, -2.0)] == [0.25, 1.0, 0.0]
    with pytest.raises(TypeError, match="hdr"):
        p.apply_tone_mapping(None)
