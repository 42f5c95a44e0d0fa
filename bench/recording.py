"""Recording formats: the VTK and CSV writers and the world-snapshot round trip.

Fixed scenes (seeded):
- VTK: 200000 points with two point arrays and one cell array of 200000 values each; the legacy
  binary file from `to_vtk_binary`, and the same file written with `write_to_file`. Beside it,
  NumPy packing the same floats as big-endian 32-bit values (the bulk of the file) when NumPy is
  installed.
- CSV: 100000 rows of 8 floats (random values, integers and a few non-finite ones); the text from
  `to_csv_string`, beside Python's csv module writing the same rows into a StringIO.
- Snapshot: a world snapshot document of 20000 bodies read with `WorldSnapshot.from_json` and
  written back with `to_json` (pretty) and as compact JSON through `SnapshotManager.latest_json`,
  beside Python's json module loading and dumping the same document.

Each figure is the best of REPEAT runs.  Usage: bench/recording.py [REPEAT]   (default 3)"""
import csv
import io as pyio
import json
import math
import os
import platform
import random
import sys
import tempfile
import time

from _common import machine
from kinetra import SnapshotManager, WorldSnapshot
from kinetra import io

REPEAT = int(sys.argv[1]) if len(sys.argv) > 1 else 3

try:
    import numpy as np
except ImportError:  # the peer is optional
    np = None


def best(fn):
    times = []
    out = None
    for _ in range(REPEAT):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), out


rows = []


def row(what, n, unit, seconds, peer=None):
    rows.append((what, n, unit, seconds, peer))


rng = random.Random(11)

# ---- VTK ------------------------------------------------------------------------------------
N = 200_000
pts = [(rng.uniform(-10, 10), rng.uniform(-10, 10), rng.uniform(-10, 10)) for _ in range(N)]
arrays = [[rng.random() for _ in range(N)] for _ in range(3)]
w = io.PyVtkWriter("bench.vtk")
for x, y, z in pts:
    w.add_position(x, y, z)
w.add_point_data("pressure", arrays[0])
w.add_point_data("temperature", arrays[1])
w.add_cell_data("id", arrays[2])
t_vtk, data = best(w.to_vtk_binary)
peer = None
if np is not None:
    flat = np.array([c for p in pts for c in p] + arrays[0] + arrays[1] + arrays[2])
    peer, packed = best(lambda: flat.astype(">f4").tobytes())
    assert len(packed) == 4 * (3 * N + 3 * N)
row("VTK to_vtk_binary", len(data), "MB/s", t_vtk, peer)
with tempfile.TemporaryDirectory() as d:
    path = os.path.join(d, "out.vtk")
    t_file, _ = best(lambda: w.write_to_file(path))
    with open(path, "rb") as f:
        assert f.read() == data
row("VTK write_to_file", len(data), "MB/s", t_file)

# ---- CSV ------------------------------------------------------------------------------------
R = 100_000
specials = [math.nan, math.inf, -math.inf, -0.0]
table = []
for i in range(R):
    r = [rng.uniform(-1e3, 1e3) for _ in range(6)] + [float(i), rng.choice(specials) if i % 97 == 0 else rng.random()]
    table.append(r)
c = io.PyCsvWriter("bench.csv")
for r in table:
    c.write_row(r)
t_csv, text = best(c.to_csv_string)


def python_csv():
    buf = pyio.StringIO()
    csv.writer(buf, lineterminator="\n").writerows(table)
    return buf.getvalue()


t_pycsv, _ = best(python_csv)
row("CSV to_csv_string", R, "Mrows/s", t_csv, t_pycsv)

# ---- snapshot round trip ---------------------------------------------------------------------
B = 20_000
doc = {"step": 1200, "sim_time": 20.0, "label": "bench", "created_at_ns": 1, "bodies": [
    {"index": i, "label": "", "position": [rng.uniform(-50, 50) for _ in range(3)],
     "rotation": [0.0, 0.0, math.sin(i * 0.01), math.cos(i * 0.01)],
     "velocity": [rng.gauss(0, 1) for _ in range(3)],
     "angular_velocity": [rng.gauss(0, 0.1) for _ in range(3)],
     "is_sleeping": i % 5 == 0, "is_static": i % 50 == 0} for i in range(B)]}
src = json.dumps(doc)
t_read, snap = best(lambda: WorldSnapshot.from_json(src))
t_write, pretty = best(snap.to_json)
assert WorldSnapshot.from_json(pretty).to_json() == pretty
m = SnapshotManager(1)
m.push(snap)
t_compact, compact = best(m.latest_json)
assert json.loads(compact) == json.loads(pretty)
t_pyread, obj = best(lambda: json.loads(src))
t_pywrite, _ = best(lambda: json.dumps(obj, indent=2))
row("snapshot from_json", B, "Mbodies/s", t_read, t_pyread)
row("snapshot to_json (pretty)", B, "Mbodies/s", t_write, t_pywrite)
row("snapshot latest_json (compact)", B, "Mbodies/s", t_compact)

# ---- table ------------------------------------------------------------------------------------
print(f"recording formats on {machine()} ({os.cpu_count()} cores), Python "
      f"{platform.python_version()}, best of {REPEAT}")
print(f"{'case':<32}{'size':>12}{'kinetra':>14}{'peer':>14}{'ratio':>8}  peer")
peers = {"VTK to_vtk_binary": "numpy astype('>f4')", "CSV to_csv_string": "csv module",
         "snapshot from_json": "json.loads", "snapshot to_json (pretty)": "json.dumps(indent=2)"}
for what, n, unit, s, p in rows:
    scale = 1e6
    rate = n / s / scale
    peer_rate = f"{n / p / scale:10.2f} {unit.split('/')[0]}" if p else ""
    ratio = f"{p / s:7.2f}x" if p else ""
    print(f"{what:<32}{n:>12}{rate:>9.2f} {unit.split('/')[0]:<4}{peer_rate:>14}{ratio:>8}  "
          f"{peers.get(what, '') if p else ''}")
print("(rates are per second; ratio = peer time / kinetra time)")
