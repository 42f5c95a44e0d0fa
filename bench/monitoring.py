"""Recording steps and exporting them: telemetry, analytics trackers, report and exporter.

Fixed workloads (seeded):
- record: N steps pushed into a TelemetrySession (window 1000), a PyPhysicsAnalytics (limit 1000),
  a PyEnergyTracker, a PyCollisionStats (200 bodies, random pairs) and a PyDataExporter
  (8 bodies per step); figure: recorded steps (or rows) per second, Python call overhead included.
- export: the full window or history as text: telemetry CSV and NumPy series, report JSON, exporter
  CSV and JSON, beside Python's csv and json modules writing the same rows (a peer, not the same
  number forms); figure: rows per second.

Usage: bench/monitoring.py [N]   (default N = 20000)"""
import csv
import io
import json
import platform
import random
import sys
import time

import kinetra
from kinetra import analytics

N = int(sys.argv[1]) if len(sys.argv) > 1 else 20000


def rate(count, fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return count / best


def main():
    rng = random.Random(11)
    kes = [rng.uniform(0.0, 100.0) for _ in range(N)]
    rows = []
    for s in range(N // 8):
        for b in range(8):
            rows.append((s * 0.016, b, [rng.random() for _ in range(3)], [rng.random() for _ in range(3)], rng.random()))
    pairs = [(rng.randrange(200), rng.randrange(200), rng.uniform(0, 1200), rng.random()) for _ in range(N)]
    stats = [kinetra.PhysicsStats(kinetra.SimulationTime(i, 0.016), 100, 10, 50, 4, 8, 120, kes[i], 0.5)
             for i in range(N)]
    snaps = []
    for i in range(N):
        sn = analytics.PySnapshot()
        sn.time, sn.kinetic_energy, sn.step_ms = i * 0.016, kes[i], 0.5
        snaps.append(sn)

    table = []

    def add(what, count, r):
        table.append((what, count, r))

    def telemetry():
        s = kinetra.TelemetrySession(1000)
        for st in stats:
            s.push(st)
        return s

    add("record  TelemetrySession.push", N, rate(N, telemetry))

    def physics():
        a = analytics.PyPhysicsAnalytics(1000)
        for sn in snaps:
            a.snapshot(sn)
        return a

    add("record  PyPhysicsAnalytics.snapshot", N, rate(N, physics))

    def energy():
        t = analytics.PyEnergyTracker(1000, 0.5)
        for i, ke in enumerate(kes):
            t.record(i * 0.016, ke, 0.0)
        return t

    add("record  PyEnergyTracker.record", N, rate(N, energy))

    def collisions():
        c = analytics.PyCollisionStats(32, 1000.0)
        for a, b, imp, d in pairs:
            c.record_collision(a, b, imp, d)
        return c

    add("record  PyCollisionStats.record_collision", N, rate(N, collisions))

    def exporter():
        e = analytics.PyDataExporter()
        for r in rows:
            e.record(*r)
        return e

    add("record  PyDataExporter.record", len(rows), rate(len(rows), exporter))

    s = telemetry()
    add("export  TelemetrySession.to_csv", s.len(), rate(s.len(), s.to_csv, 10))
    add("export  TelemetrySession.time_series_to_numpy", s.len(),
        rate(s.len(), lambda: s.time_series_to_numpy("kinetic_energy"), 10))

    report = analytics.PySimulationReport()
    report.energy = energy()
    report.collision = collisions()
    pt = analytics.PyPerformanceTracker(1000)
    tm = analytics.PyStepTimings()
    for i in range(1000):
        tm.broad_ms = kes[i] / 100
        pt.record(tm)
    report.performance = pt
    add("export  PySimulationReport.as_json (2000 entries)", 2000, rate(2000, report.as_json, 5))

    e = exporter()
    add("export  PyDataExporter.to_csv", len(rows), rate(len(rows), e.to_csv))
    flat = e.rows

    def py_csv():
        out = io.StringIO()
        w = csv.writer(out, lineterminator="\n")
        w.writerow(["time", "body_id", "px", "py", "pz", "vx", "vy", "vz", "ke"])
        for r in flat:
            w.writerow([f"{r[0]:.6f}", r[1]] + [f"{x:.6f}" for x in r[2:]])
        return out.getvalue()

    add("  peer  csv module, same rows", len(rows), rate(len(rows), py_csv))
    add("export  PyDataExporter.to_json", len(rows), rate(len(rows), e.to_json))
    add("  peer  json.dumps(indent=2), same rows", len(rows),
        rate(len(rows), lambda: json.dumps(flat, indent=2)))

    print(f"monitoring: recording and exporting ({platform.machine()}, {platform.processor() or platform.node()}, "
          f"Python {platform.python_version()})")
    print(f"{'operation':<52}{'items':>9}{'items/s':>14}")
    for what, count, r in table:
        print(f"{what:<52}{count:>9}{r:>14,.0f}")


if __name__ == "__main__":
    main()
