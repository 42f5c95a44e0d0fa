"""Every lattice class gives the same bits at every vector level this processor runs."""
from support import outputs_per_simd_level

# Widths that fill whole vectors of each level and widths that leave a remainder; walls, a lid,
# a body force, and a cell that goes non-finite (so the full-term path runs too).
SCENES = r'''
import hashlib, struct
from kinetra import lbm, world

def digest(values):
    # Every NaN counts as one value: which operand's NaN an operation passes on is no part of
    # the scheme.
    h = hashlib.sha256()
    for v in values:
        h.update(b"nan" if v != v else struct.pack("<d", v))
    return h.hexdigest()[:16]

def flat(rows):
    return [c for r in rows for c in r]

for w, h in [(5, 3), (8, 6), (16, 9), (24, 5), (37, 11), (64, 64), (520, 520), (12, 5), (6, 4),
             (516, 520)]:
    cfg = lbm.PyLbmConfig(w, h, 0.03)
    cfg.body_force = [2e-4, -1e-4]
    cfg.init_velocity = [0.02, 0.01]
    sim = lbm.PyLbmSimulation(cfg)
    sim.add_circular_obstacle(w // 3, h // 2, max(1, h // 5))
    sim.set_boundary(w - 1, 0, lbm.LbmBoundary.NoSlipWall)
    sim.set_lid_velocity([0.05, 0.0])
    sim.run(3)
    print("lbm", w, h, digest(sim.get_density_field()), digest(sim.get_velocity_field()))
    lbm.zou_he_velocity_inlet(sim, float("inf"))
    sim.run(2)
    print("lbm", w, h, digest(sim.get_density_field()), digest(sim.get_velocity_field()))

    g = world.PyLbmGrid(world.PyLbmConfig(w, h, 0.04))
    for _ in range(4):
        g.step()
    print("world", w, h, digest(g.density_field()), digest(g.velocity_field()))

for dims in [(3, 4, 2), (8, 3, 5), (16, 4, 3), (19, 2, 2), (64, 64, 64), (12, 3, 2), (60, 44, 48)]:
    cfg = lbm.PyLbm3dConfig(*dims, 0.05)
    cfg.body_force = [1e-4, 0.0, -2e-4]
    sim = lbm.PyLbm3dSimulation(cfg)
    for x in range(dims[0]):
        sim.set_boundary(x, 0, dims[2] - 1, lbm.LbmBoundary.NoSlipWall)
    nx, ny, nz = dims
    for phase in range(2):
        if phase:
            lbm.apply_moving_wall_3d(sim, 1, [float("inf"), 0.0, 0.0])
        sim.run(2)
        vel = [sim.velocity_at(x, y, z) for z in range(0, nz, 3) for y in range(ny)
               for x in range(nx)]
        print("d3q19", dims, digest(sim.density_field()), digest(flat(vel)))
'''


def test_lattice_classes_give_the_same_bits_at_every_vector_level():
    out = outputs_per_simd_level(SCENES)
    first = next(iter(out.values()))
    assert first.count("\n") == 44
    for level, text in out.items():
        assert text == first, level
