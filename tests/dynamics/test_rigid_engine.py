"""Runs the engine checks of test_rigid_engine.cpp: the rigid pipeline over filled worlds and the
handle counter's wrap, which the Python face cannot reach."""
import os
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def _engine_lib():
    build = os.environ.get("KINETRA_BUILD_DIR", "build")
    if not os.path.isabs(build):
        build = os.path.join(ROOT, build)
    return os.path.join(build, "libkinetra_engine.a")


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
def test_rigid_engine_checks(tmp_path):
    lib = _engine_lib()
    cxx = shutil.which("g++") or shutil.which("c++")
    if not os.path.exists(lib) or cxx is None:
        pytest.skip("engine library or C++ compiler not available")
    exe = tmp_path / "rigid_engine_checks"
    cmd = [cxx, "-std=c++17", "-O1", "-ffp-contract=off", "-fno-fast-math", "-I", os.path.join(ROOT, "src"),
           os.path.join(HERE, "test_rigid_engine.cpp"), lib, "-o", str(exe)]
    built = subprocess.run(cmd, capture_output=True, text=True)
    if built.returncode != 0:  # a sanitizer build of the engine needs the same runtime
        built = subprocess.run(cmd + ["-fsanitize=address,undefined"], capture_output=True, text=True)
    assert built.returncode == 0, built.stderr
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    env.pop("LD_PRELOAD", None)
    run = subprocess.run([str(exe)], capture_output=True, text=True, timeout=60, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip() == "ok"
