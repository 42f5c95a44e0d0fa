"""Runs every engine check program that the build made from tests/cpp/*.cpp."""
import glob
import os

import pytest

import support

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKS = sorted(os.path.splitext(os.path.basename(p))[0] for p in glob.glob(os.path.join(HERE, "*.cpp")))


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("name", CHECKS)
def test_engine_check(name):
    run = support.run_engine_check(name)
    assert run.returncode == 0, run.stdout + run.stderr
    assert run.stdout.strip().endswith("ok")


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("level", support.simd_levels())
def test_the_vector_level_obeys_its_cap(level):
    # Every level this processor runs is the one picked when KINETRA_SIMD names it, so the tests
    # that compare the levels' bits do compare different code.
    run = support.run_engine_check("common_engine", KINETRA_SIMD=level)
    assert run.returncode == 0, run.stdout + run.stderr
    assert f"vector level {level}\n" in run.stdout
