"""What the Ctrl-C poll costs: runs of tiny systems (where a step is cheapest) timed without a
cancellation hook and with one installed, best of five, by the driver bench/cpp/cancel.cpp that
meson builds as build/benchdriver_cancel (KINETRA_BUILD_DIR names another build directory).
The Python calls of the same runs go through the binding layer's hook. Compare ratios within one
run; 1.0 means the poll costs nothing measurable."""
import sys

from _common import best, driver_lines, header, table
import kinetra
from kinetra import lbm


def main():
    header("cancellation poll")
    out = driver_lines("cancel")
    rows = []
    if out is None:
        print("(benchdriver_cancel not built)")
    else:
        for line in out:
            f = line.split()
            if len(f) != 5 or f[0] != "cancel":
                continue
            steps, bare, hooked = int(f[2]), float(f[3]), float(f[4])
            rows.append([f[1], steps, bare / steps * 1e9, hooked / steps * 1e9, hooked / bare])
        table(["system", "steps", "ns/step no hook", "ns/step hook", "ratio"], rows)
    s = lbm.PyLbmSimulation(lbm.PyLbmConfig(1, 1, 0.1))
    n = 2_000_000
    t = best(lambda: s.run(n))
    w = kinetra.PhysicsWorld()
    tw = best(lambda: w.step_substeps(1.0, n))
    print(f"python lbm 1x1 run: {t / n * 1e9:.1f} ns/step; empty PhysicsWorld substeps: "
          f"{tw / n * 1e9:.1f} ns/step")
    return 0


if __name__ == "__main__":
    sys.exit(main())
