"""What every benchmark shares: the machine line, best-of timing and the printed table."""
import os
import platform
import sys


def machine():
    """The processor's model name where the system gives it, else the architecture."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def header(title):
    """Prints the benchmark's title with the machine and interpreter it ran on."""
    print(f"{title}: {machine()}, {os.cpu_count()} cpus, python {platform.python_version()}")


def best(fn, repeats=5):
    """Smallest wall time of `repeats` calls of fn(), in seconds (the least disturbed sample)."""
    import time

    result = float("inf")
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        result = min(result, time.perf_counter() - t0)
    return result


def table(columns, rows, out=sys.stdout):
    """Prints rows under column names; each column is as wide as its widest cell, numbers right."""
    cells = [[c if isinstance(c, str) else f"{c:.4g}" for c in row] for row in rows]
    widths = [max([len(h)] + [len(r[i]) for r in cells]) for i, h in enumerate(columns)]
    print("  ".join(h.ljust(w) if i == 0 else h.rjust(w) for i, (h, w) in enumerate(zip(columns, widths))),
          file=out)
    for r in cells:
        print("  ".join(c.ljust(w) if i == 0 else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))),
              file=out)


def driver_lines(name, stdin=None, env=None):
    """Output lines of the meson-built bench driver `benchdriver_<name>` (bench/cpp/<name>.cpp),
    given `stdin` (text) and extra environment variables `env`, or None when the build has not
    made it."""
    import subprocess

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("KINETRA_BUILD_DIR") or "build"
    if not os.path.isabs(build):
        build = os.path.join(root, build)
    exe = os.path.join(build, "benchdriver_" + name)
    if not os.path.exists(exe):
        return None
    out = subprocess.run([exe], input=stdin, capture_output=True, text=True, check=True,
                         env=dict(os.environ, **(env or {}))).stdout
    return [line for line in out.split("\n") if line]
