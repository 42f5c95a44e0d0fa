"""Helpers that tests share: running code in a child interpreter, and the vector levels that
this processor can run (each checked against the others for equal bits)."""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def module_path():
    """The directory the child interpreter must import kinetra from (as conftest picks it)."""
    if os.environ.get("KINETRA_INSTALLED") == "1":
        return None
    build = os.environ.get("KINETRA_BUILD_DIR", "build")
    return build if os.path.isabs(build) else os.path.join(ROOT, build)


def child_env(**extra):
    env = dict(os.environ)
    path = module_path()
    if path is not None:
        env["PYTHONPATH"] = path + os.pathsep + env.get("PYTHONPATH", "")
    env.update(extra)
    return env


def run_python(code, timeout=120, **env):
    """Runs `code` in a fresh interpreter with kinetra importable; returns the finished process."""
    return subprocess.run([sys.executable, "-c", code], env=child_env(**env), capture_output=True,
                          text=True, timeout=timeout)


def simd_levels():
    """KINETRA_SIMD values this processor can run, narrowest first."""
    flags = set()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    flags = set(line.split(":", 1)[1].split())
                    break
    except OSError:
        pass
    levels = ["baseline"]
    if "avx2" in flags:
        levels.append("avx2")
        if {"avx512f", "avx512dq", "avx512vl", "avx512bw"} <= flags:
            levels.append("avx512")
    return levels


def run_engine_check(name, **env):
    """Runs the engine check program built from tests/cpp/<name>.cpp with extra environment
    variables `env`; returns the finished process."""
    exe = os.path.join(module_path(), "enginecheck_" + name)
    assert os.path.exists(exe), f"{exe} was not built"
    full = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", **env)
    full.pop("LD_PRELOAD", None)  # the programs link the sanitizer runtimes themselves
    return subprocess.run([exe], capture_output=True, text=True, timeout=120, env=full)


def outputs_per_simd_level(code):
    """Runs `code` once per vector level; returns {level: stdout}, failing on any error."""
    out = {}
    for level in simd_levels():
        p = run_python(code, KINETRA_SIMD=level)
        assert p.returncode == 0, f"{level}: {p.stderr}"
        out[level] = p.stdout
    return out


def in_thread(fn):
    """Calls fn() on a new thread; returns its result, or the exception it raised."""
    import threading

    out = []

    def run():
        try:
            out.append(fn())
        except BaseException as e:  # noqa: BLE001 - handed to the test
            out.append(e)

    t = threading.Thread(target=run)
    t.start()
    t.join()
    return out[0]
