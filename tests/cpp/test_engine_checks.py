"""Runs every engine check program that the build made from tests/cpp/*.cpp."""
import glob
import os
import subprocess

import pytest

import support

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.dirname(os.path.abspath(__file__))


def build_dir():
    build = os.environ.get("KINETRA_BUILD_DIR", "build")
    return build if os.path.isabs(build) else os.path.join(ROOT, build)


CHECKS = sorted(os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(HERE, "*.cpp")))


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("name", CHECKS)
def test_engine_check(name):
    exe = os.path.join(build_dir(), "enginecheck_" + name)
    assert os.path.exists(exe), f"{exe} was not built"
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    env.pop("LD_PRELOAD", None)  # the programs link the sanitizer runtimes themselves
    run = subprocess.run([exe], capture_output=True, text=True, timeout=120, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip().endswith("ok")


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("level", support.simd_levels())
def test_the_vector_level_obeys_its_cap(level):
    # Every level this processor runs is the one picked when KINETRA_SIMD names it, so the tests
    # that compare the levels' bits do compare different code.
    exe = os.path.join(build_dir(), "enginecheck_common_engine")
    env = dict(os.environ, KINETRA_SIMD=level, ASAN_OPTIONS="detect_leaks=0")
    env.pop("LD_PRELOAD", None)
    run = subprocess.run([exe], capture_output=True, text=True, timeout=120, env=env)
    assert run.returncode == 0, run.stdout + run.stderr
    assert f"vector level {level}\n" in run.stdout
