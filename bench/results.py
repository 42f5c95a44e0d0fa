"""Results handed to Python: NumPy arrays and lists of floats, beside NumPy doing the same.

- `DebugDrawSession.vertex_buffer_to_numpy` with 100 000 lines (a (100000, 3) array) beside a
  NumPy copy of an array of the same size, and with one line beside `numpy.empty(3)` (the cost
  floor of any array result).
- `TelemetrySession.time_series_to_numpy` on a window of 4 entries (the floor of a 1-D result).
- The list getters `PhysicsWorld.all_positions_flat` (100 000 bodies) and
  `lbm.PyLbmSimulation.get_density_field` (1024^2 cells) beside `ndarray.tolist()` of as many
  floats, which is what a list of that many floats costs at the least.
Best of several runs; compare ratios within one run."""
import numpy as np

from _common import best, header, table
from kinetra import DebugDrawSession, PhysicsWorld, RigidBodyConfig, TelemetrySession, lbm


def main():
    header("results handed to Python")
    rows = []

    d = DebugDrawSession()
    for i in range(100_000):
        d.add_line([i, 0, 0], [i, 1, 0], [1, 1, 1, 1])
    same = np.ones(300_000)
    t, peer = best(d.vertex_buffer_to_numpy, 21), best(same.copy, 21)
    rows.append(("vertex_buffer_to_numpy, 100k lines", t * 1e3, "numpy copy, 300k floats", peer * 1e3,
                 t / peer))
    one = DebugDrawSession()
    one.add_line([0, 0, 0], [1, 1, 1], [1, 1, 1, 1])
    t, peer = best(lambda: [one.vertex_buffer_to_numpy() for _ in range(1000)], 21), \
        best(lambda: [np.empty(3) for _ in range(1000)], 21)
    rows.append(("vertex_buffer_to_numpy, 1 line", t * 1e3, "numpy.empty(3)", peer * 1e3, t / peer))
    tel = TelemetrySession(4)
    t = best(lambda: [tel.time_series_to_numpy("dt") for _ in range(1000)], 21)
    rows.append(("time_series_to_numpy, empty window", t * 1e3, "numpy.empty(3)", peer * 1e3,
                 t / peer))

    w = PhysicsWorld(gy=0.0)
    for i in range(100_000):
        c = RigidBodyConfig.dynamic(mass=1.0, x=float(i))
        c.add_sphere(radius=0.5)
        w.add_rigid_body(c)
    floats = np.ones(300_000)
    t, peer = best(w.all_positions_flat, 7), best(floats.tolist, 7)
    rows.append(("all_positions_flat, 100k bodies", t * 1e3, "tolist, 300k floats", peer * 1e3,
                 t / peer))
    sim = lbm.PyLbmSimulation(lbm.PyLbmConfig(1024, 1024, 0.1))
    floats = np.ones(1024 * 1024)
    t, peer = best(sim.get_density_field, 5), best(floats.tolist, 5)
    rows.append(("get_density_field, 1024^2", t * 1e3, "tolist, 1M floats", peer * 1e3, t / peer))

    table(["case (1000 calls where small)", "kinetra ms", "peer", "peer ms", "x peer"], rows)


if __name__ == "__main__":
    main()
