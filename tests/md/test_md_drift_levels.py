"""The kick, drift and wrap of many atoms at once give the same bits at every vector level,
including the edge cases of the wrap (a coordinate just below zero, one landing exactly on the
box size, one far outside, infinite and undefined ones)."""
import support

DRIFT = """
import math
from kinetra import md

cfg = md.PyMdConfig()
cfg.box_size, cfg.cutoff, cfg.target_temperature = 10.0, 0.01, None
finite = [(0.05, -0.3), (9.5, 1.0), (0.0, -1e-17), (9.999999999999998, 1e-15), (3.0, 2.5e3),
          (5.0, -7.3e5), (7.25, 0.5), (0.0, 0.0), (10.0, 0.0), (6.0, 1e300)]
# Non-finite atoms spoil every force they meet: they run apart, for one step.
for starts, steps in ((finite * 2, 3), ([(1.0, math.inf), (2.0, -math.inf), (4.0, math.nan)], 1)):
    s = md.PyMdSimulation(cfg)
    for i, (x, v) in enumerate(starts):
        a = s.add_atom([x, 0.5 + 0.37 * i, 9.9], 0)
        s.set_velocity(a, [v, -v, 0.25])
    for _ in range(steps):
        s.step(0.5)
    print([x.hex() for x in s.all_positions() + s.all_velocities()])
"""


def test_drift_and_wrap_agree_at_every_level():
    out = support.outputs_per_simd_level(DRIFT)
    first = next(iter(out.values()))
    assert "0x0.0p+0" in first and "inf" in first  # landed on the box size; left infinite
    for level, text in out.items():
        assert text == first, level
