import math
import random

import pytest

from kinetra import constraints as c


def pgs():
    return c.PyConstraintSolver.default_pgs()


def test_presets():
    p, t = c.PyConstraintSolver.default_pgs(), c.PyConstraintSolver.default_tgs()
    fields = ["solver_type", "velocity_iterations", "position_iterations", "warm_start",
              "sor_factor", "tolerance", "slop"]
    assert [getattr(p, f) for f in fields] == [c.SolverType.Pgs, 10, 5, True, 1.0, 0.0001, 0.005]
    assert [getattr(t, f) for f in fields] == [c.SolverType.Tgs, 4, 2, True, 1.3, 0.0001, 0.005]
    assert p.solver_type is c.SolverType.Pgs


def test_attributes_round_trip_and_types():
    s = pgs()
    s.solver_type = c.SolverType.Si
    s.velocity_iterations = 4294967295
    s.sor_factor = 2.0
    assert s.solver_type is c.SolverType.Si and s.velocity_iterations == 4294967295
    with pytest.raises(TypeError):
        s.solver_type = 1
    with pytest.raises(OverflowError):
        s.velocity_iterations = 4294967296
    with pytest.raises(OverflowError):
        s.position_iterations = -1


@pytest.mark.parametrize(
    "rhs, diag, lo, hi, expected",
    [
        ([2.0, 3.0], [1.0, 0.0], [-10.0, -10.0], [10.0, 10.0], [2.0, 0.0]),  # zero diag skipped
        ([5.0], [1.0], [0.0], [1.0], [1.0]),  # clamped to the upper bound
        ([-5.0], [2.0], [-1.0], [1.0], [-1.0]),
        ([1.0], [1e-16], [-1.0], [1.0], [0.0]),  # below the skip threshold
        ([1.0], [2e-15], [-1e16], [1e16], [1.0 / 2e-15]),
        ([], [], [], [], []),
        ([], [1.0], [5.0], [1.0], []),  # no rows: other lists are never read
    ],
)
def test_solve_results(rhs, diag, lo, hi, expected):
    assert pgs().solve(rhs, diag, lo, hi) == expected
    assert c.PyConstraintSolver.default_tgs().solve(rhs, diag, lo, hi) == expected


def test_diag_at_threshold_is_processed():
    lam, res = c.py_solve_pgs_iteration([0.0], [1.0], [1e-15], [-1e20], [1e20])
    assert lam == [(1.0 - 1e-15 * 0.0) / 1e-15 + 0.0] and res == lam[0]
    assert c.py_solve_pgs_iteration([0.5], [1.0], [1e-16], [0.0], [0.0]) == ([0.5], 0.0)


def test_zero_iterations_reads_nothing():
    s = pgs()
    s.velocity_iterations = 0
    assert s.solve([1.0, 2.0, 3.0], [], [], []) == [0.0, 0.0, 0.0]


def test_py_sweep_returns_new_list():
    lam = [0.0]
    out, res = c.py_solve_pgs_iteration(lam, [3.0], [2.0], [-5.0], [5.0])
    assert (out, res) == ([1.5], 1.5)
    assert lam == [0.0]


def test_nan_diag_and_nan_candidate():
    out, res = c.py_solve_pgs_iteration([0.0], [1.0], [math.nan], [-1.0], [1.0])
    assert math.isnan(out[0]) and math.isnan(res)
    # A NaN residual never ends the loop early; all sweeps run and the NaN stays.
    assert math.isnan(pgs().solve([math.nan], [1.0], [-1.0], [1.0])[0])


@pytest.mark.parametrize(
    "lam, rhs, diag, lo, hi, message",
    [
        ([0.0, 0.0], [1.0, 1.0], [1.0], [0.0, 0.0], [1.0, 1.0], "row 1: diag"),
        ([0.0, 0.0], [1.0], [1.0, 1.0], [0.0, 0.0], [1.0, 1.0], "row 1: rhs"),
        ([0.0, 0.0], [1.0, 1.0], [1.0, 1.0], [0.0], [1.0, 1.0], "row 1: lo"),
        ([0.0, 0.0], [1.0, 1.0], [1.0, 1.0], [0.0, 0.0], [1.0], "row 1: hi"),
        ([0.0], [1.0], [1.0], [2.0], [1.0], "row 0: lower bound 2 exceeds upper bound 1"),
        ([0.0], [1.0], [1.0], [math.nan], [1.0], "row 0: bound is NaN"),
        ([0.0], [1.0], [1.0], [0.0], [math.nan], "row 0: bound is NaN"),
    ],
)
def test_sweep_preconditions(lam, rhs, diag, lo, hi, message):
    with pytest.raises(ValueError, match=message):
        c.py_solve_pgs_iteration(lam, rhs, diag, lo, hi)
    if len(lam) == len(rhs):
        with pytest.raises(ValueError, match=message):
            pgs().solve(rhs, diag, lo, hi)


def test_skipped_rows_need_no_bounds():
    # Row 1 is skipped: its rhs, lo and hi need not exist, and its crossed bounds do not matter.
    assert c.py_solve_pgs_iteration([0.0, 7.0], [2.0], [1.0, 0.0], [-9.0], [9.0]) == ([2.0, 7.0], 2.0)
    assert pgs().solve([2.0, 1.0], [1.0, 0.0], [-9.0, 5.0], [9.0, -5.0]) == [2.0, 0.0]


def test_argument_errors():
    with pytest.raises(TypeError):
        pgs().solve("abc", [], [], [])
    with pytest.raises(TypeError):
        c.py_solve_pgs_iteration([0.0], [1.0], ["x"], [0.0], [1.0])


def reference_solve(iterations, tolerance, rhs, diag, lo, hi):
    lam = [0.0] * len(rhs)
    for _ in range(iterations):
        lam, res = c.py_solve_pgs_iteration(lam, rhs, diag, lo, hi)
        if res < tolerance:
            break
    return lam


@pytest.mark.parametrize("seed, with_nan", [(1, False), (2, False), (3, True)])
@pytest.mark.parametrize("tolerance", [0.0, 1e-4])
def test_solve_matches_plain_sweeps_bit_for_bit(seed, with_nan, tolerance):
    # `solve` runs the blocked sweep; `py_solve_pgs_iteration` the plain one.
    rng = random.Random(seed)
    n = 700  # crosses block boundaries
    odd = [0.0, 1e-16, -2.0] + ([math.nan] if with_nan else [])
    rhs = [rng.uniform(-5, 5) for _ in range(n)]
    diag = [rng.choice(odd) if rng.random() < 0.2 else rng.uniform(1e-3, 3) for _ in range(n)]
    lo = [rng.uniform(-3, 0) for _ in range(n)]
    hi = [rng.uniform(0, 3) for _ in range(n)]
    s = pgs()
    s.velocity_iterations = 6
    s.tolerance = tolerance
    got = s.solve(rhs, diag, lo, hi)
    want = reference_solve(6, tolerance, rhs, diag, lo, hi)
    assert [x.hex() for x in got] == [x.hex() for x in want]


def test_compute_jacobian():
    assert c.compute_jacobian([1, 0, 0], [0, 0, 0], [0, 1, 0]) == [
        0.0, 1.0, 0.0, 0.0, 0.0, 1.0, -0.0, -1.0, -0.0, -0.0, -0.0, -0.0]
    j = c.compute_jacobian([1, 0, 0], [0, 0, 0], [0, 1, 0])
    assert [math.copysign(1, x) for x in j[6:]] == [-1, -1, -1, -1, -1, -1]
    assert c.compute_jacobian([0, 1, 0], [1, 0, 0], [0, 0, 2]) == [
        0.0, 0.0, 2.0, 2.0, 0.0, 0.0, -0.0, -0.0, -2.0, -0.0, 2.0, -0.0]
    with pytest.raises(ValueError):
        c.compute_jacobian([1, 0], [0, 0, 0], [0, 1, 0])


def test_compute_effective_mass():
    j = c.compute_jacobian([1, 0, 0], [0, 0, 0], [0, 1, 0])
    assert c.compute_effective_mass(1.0, 1.0, [0, 0, 0], [0, 0, 0], j) == 0.5
    assert c.compute_effective_mass(0.0, 0.0, [0, 0, 0], [0, 0, 0], j) == 0.0
    assert c.compute_effective_mass(0.0, 0.0, [0, 0, 2.0], [0, 0, 0], j) == 0.5
    assert math.isnan(c.compute_effective_mass(math.nan, 1.0, [0, 0, 0], [0, 0, 0], j))
    with pytest.raises(ValueError, match=r"length 12 \(got 11\)"):
        c.compute_effective_mass(1.0, 1.0, [0, 0, 0], [0, 0, 0], j[:11])


@pytest.mark.parametrize(
    "lambda_n, lambda_t, mu, expected",
    [
        (1.0, [3.0, 4.0], 0.5, [0.6 * 0.5, 0.8 * 0.5]),
        (1.0, [3.0, 4.0], 10.0, [3.0, 4.0]),
        (-1.0, [3.0, 4.0], 0.5, [0.0, 0.0]),
        (math.nan, [3.0, 4.0], 0.5, [0.0, 0.0]),
        (5.0, [0.0, 0.0], 0.0, [0.0, 0.0]),
    ],
)
def test_clamp_impulse(lambda_n, lambda_t, mu, expected):
    assert c.clamp_impulse(lambda_n, lambda_t, mu) == pytest.approx(expected)


def test_clamp_impulse_argument_errors():
    with pytest.raises(ValueError):
        c.clamp_impulse(1.0, [1.0, 2.0, 3.0], 0.5)
    with pytest.raises(TypeError, match="argument 'mu'"):
        c.clamp_impulse(1.0, [1.0, 2.0], "x")


def test_stopping_test_at_the_exact_residual():
    # Find a system whose second sweep still moves an impulse by rounding, then put the
    # tolerance exactly on the first sweep's residual: "less than" must be decided exactly.
    for seed in range(100):
        rng = random.Random(seed)
        n = 501
        rhs = [rng.uniform(-5, 5) for _ in range(n)]
        diag = [rng.uniform(0.1, 3) for _ in range(n)]
        lo, hi = [-10.0] * n, [10.0] * n
        lam1, r1 = c.py_solve_pgs_iteration([0.0] * n, rhs, diag, lo, hi)
        lam2, _ = c.py_solve_pgs_iteration(lam1, rhs, diag, lo, hi)
        if lam2 != lam1:
            break
    else:
        pytest.skip("no system with a rounding change in its second sweep")
    s = pgs()
    s.velocity_iterations = 2
    s.tolerance = r1
    assert s.solve(rhs, diag, lo, hi) == lam2  # r1 < r1 is false: the second sweep runs
    s.tolerance = math.nextafter(r1, math.inf)
    assert s.solve(rhs, diag, lo, hi) == lam1
