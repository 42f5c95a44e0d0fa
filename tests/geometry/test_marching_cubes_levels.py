"""Marching cubes classifies its cubes with vector code; every level this processor runs must give
the same surfaces, bit for bit."""
import os

import pytest
import support

# Grid widths below, at and past the vector widths; a cloud with a hollow middle (an inner
# surface too) and a flat one whose implicit function has zeros exactly on grid points.
RECONSTRUCTIONS = r'''
import hashlib, struct
from kinetra import geometry, viz

def sphere(r, rings):
    v = viz.generate_sphere_mesh(r, rings, 2 * rings)[0]
    return [v[i:i + 3] for i in range(0, len(v), 3)]

clouds = {
    "sphere": sphere(1.0, 14),
    "hollow": sphere(1.0, 16) + sphere(0.3, 5),
    "flat": [[x * 0.25, y * 0.25, 0.0] for x in range(-4, 5) for y in range(-4, 5)],
}
for name, pts in clouds.items():
    cloud = geometry.PyPointCloud.from_points(pts)
    for res in (4, 7, 31, 32, 33, 40):
        m = cloud.poisson_reconstruct_res(res)
        v, i = m.get_vertices(), m.get_indices()
        h = hashlib.sha256(struct.pack(f"{3 * len(v)}d", *[c for p in v for c in p]))
        h.update(struct.pack(f"{len(i)}Q", *i))
        print(name, res, len(i) // 3, h.hexdigest()[:16])
'''


def test_reconstructed_surfaces_agree_at_every_vector_level():
    out = support.outputs_per_simd_level(RECONSTRUCTIONS)
    first = next(iter(out.values()))
    lines = first.splitlines()
    assert len(lines) == 18
    assert all(int(line.split()[2]) > 0 for line in lines)
    for level, text in out.items():
        assert text == first, level


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("level", support.simd_levels())
def test_engine_extraction_matches_the_plain_path_at_every_vector_level(level):
    # The engine check compares extraction with its plain path on fields Python cannot build
    # (not-a-number and infinite corners, values on the iso value); run it at each level.
    run = support.run_engine_check("geometry_engine", KINETRA_SIMD=level)
    assert run.returncode == 0 and run.stdout.strip().endswith("ok"), run.stdout + run.stderr
