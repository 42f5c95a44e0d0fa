"""The FEM product is vector code at each level; every level must give the plain path's bits."""
import os

import pytest
import support


@pytest.mark.skipif(os.environ.get("KINETRA_INSTALLED") == "1", reason="needs the build tree")
@pytest.mark.parametrize("level", support.simd_levels())
def test_engine_fem_matches_the_plain_path_at_every_vector_level(level):
    # The engine check compares the paired product and the solve with their plain paths on
    # matrices Python cannot build (odd sizes, rows that cannot pair, non-finite vectors).
    run = support.run_engine_check("fem_engine", KINETRA_SIMD=level)
    assert run.returncode == 0 and run.stdout.strip().endswith("ok"), run.stdout + run.stderr
