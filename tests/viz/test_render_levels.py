"""The rasterizer shades wide triangles along spans with vector code; every level this processor
runs must give the same images, bit for bit."""
import support

# Large triangles of both windings over images whose widths leave every remainder of the lane
# counts, and over images so wide or so low that their spans are shaded without the columns of
# edge terms; equal depths, colours past 0..1, a colormap fed with not-a-number scalars, and a
# sphere of many small triangles beside them.
SCENES = r'''
import hashlib, math, random
from kinetra import viz

rng = random.Random(5)
v, idx = [], []
for t in range(12):
    z = 0.25 if t % 3 == 0 else rng.uniform(-1, 1)
    for _ in range(3):
        idx.append(len(v) // 3)
        v += [rng.uniform(-1.2, 1.2), rng.uniform(-1.2, 1.2), z]
    if t % 2:
        idx[-2], idx[-1] = idx[-1], idx[-2]
sv, _n, sidx = viz.generate_sphere_mesh(0.9, 24, 48)
materials = [viz.PyMaterial.red(), viz.PyMaterial([3.0, -1.0, 0.5, 1.0]), viz.PyMaterial.silver()]
for w, h in [(61, 45), (250, 199), (517, 380), (1030, 300), (10300, 40), (10300, 7)]:
    for k, mat in enumerate(materials):
        r = viz.PyMeshRenderer(v, idx, mat)
        if k == 2:
            r.apply_colormap([float("nan") if i % 5 == 0 else math.sin(i) for i in range(len(v) // 3)],
                             viz.PyColormap(viz.ColormapKind.Turbo, -1.0, 1.0))
        img = r.render_to_buffer(w, h, [1, 2, 3, 4])
        drawn = sum(img[i] == 255 for i in range(3, len(img), 4))
        print("tris", w, h, k, drawn, hashlib.sha256(img).hexdigest()[:16])
    s = viz.PyMeshRenderer(sv, sidx, viz.PyMaterial.blue()).render_to_buffer(w, h, [0, 0, 0, 255])
    print("sphere", w, h, hashlib.sha256(s).hexdigest()[:16])
'''


def test_images_agree_at_every_vector_level():
    out = support.outputs_per_simd_level(SCENES)
    first = next(iter(out.values()))
    lines = first.splitlines()
    assert len(lines) == 24
    assert all(int(line.split()[4]) > 0 for line in lines if line.startswith("tris"))
    for level, text in out.items():
        assert text == first, level
