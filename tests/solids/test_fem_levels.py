"""The FEM product is vector code at each level; every level must give the plain path's bits."""
import os
import subprocess

import pytest
import support


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("level", support.simd_levels())
def test_engine_fem_matches_the_plain_path_at_every_vector_level(level):
    # The engine check compares the paired product and the solve with their plain paths on
    # matrices Python cannot build (odd sizes, rows that cannot pair, non-finite vectors).
    exe = os.path.join(support.module_path(), "enginecheck_fem_engine")
    assert os.path.exists(exe), f"{exe} was not built"
    env = dict(os.environ, KINETRA_SIMD=level, ASAN_OPTIONS="detect_leaks=0")
    env.pop("LD_PRELOAD", None)
    run = subprocess.run([exe], capture_output=True, text=True, timeout=120, env=env)
    assert run.returncode == 0 and run.stdout.strip().endswith("ok"), run.stdout + run.stderr
