"""Builds tests/geometry/engine_checks.cpp against the engine library of the build directory and
runs it: marching-cube cases and the bit-for-bit agreement of fast and reference paths."""
import os
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def engine_library():
    build = os.environ.get("KINETRA_BUILD_DIR", "build")
    if not os.path.isabs(build):
        build = os.path.join(ROOT, build)
    path = os.path.join(build, "libkinetra_engine.a")
    return path if os.path.exists(path) else None


def test_engine_checks(tmp_path):
    lib = engine_library()
    cxx = shutil.which("g++")
    if lib is None or cxx is None:
        pytest.skip("needs the build directory's engine library and g++")
    exe = str(tmp_path / "engine_checks")
    cmd = [cxx, "-std=c++17", "-O1", "-ffp-contract=off", "-I", os.path.join(ROOT, "src"),
           os.path.join(HERE, "engine_checks.cpp"), lib, "-o", exe]
    built = subprocess.run(cmd, capture_output=True, text=True)
    if built.returncode != 0:  # a sanitizer build of the library needs its runtimes
        built = subprocess.run(cmd + ["-fsanitize=address,undefined"], capture_output=True,
                               text=True)
    assert built.returncode == 0, built.stderr
    run = subprocess.run([exe], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip().endswith("ok")
