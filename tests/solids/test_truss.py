import math

import pytest

from kinetra import world as w


def ref_solve(n_nodes, bars, fixed, loads):
    """The assembly and elimination written out plainly, for bit-for-bit comparison."""
    n = 3 * n_nodes
    K = [[0.0] * n for _ in range(n)]
    f = [0.0] * n
    for dof, v in loads:
        if dof < n:
            f[dof] += v
    for a, b, ea, length in bars:
        k = ea / length if length > 1e-15 else 0.0
        a, b = 3 * a, 3 * b
        if a < n and b < n:
            K[a][a] += k
            K[a][b] -= k
            K[b][a] -= k
            K[b][b] += k
    for i in range(n):
        if abs(K[i][i]) < 1e-30:
            K[i][i] = 1e20
            f[i] = 0.0
    for c in fixed:
        K[c] = [0.0] * n
        K[c][c] = 1e20
        f[c] = 0.0
    A = [row[:] + [f[i]] for i, row in enumerate(K)]
    for j in range(n):
        p = j
        for r in range(j + 1, n):
            if abs(A[r][j]) > abs(A[p][j]):
                p = r
        if abs(A[p][j]) < 1e-15:
            return None
        A[j], A[p] = A[p], A[j]
        for m in range(j + 1, n):
            fac = A[m][j] / A[j][j]
            for c in range(j, n + 1):
                A[m][c] -= fac * A[j][c]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        s = -0.0
        for k in range(i + 1, n):
            s += A[i][k] * x[k]
        x[i] = (A[i][n] - s) / A[i][i]
    return x


def build(n_nodes, bars, fixed, loads):
    a = w.PyFemAssembly(n_nodes)
    for bar in bars:
        a.add_bar_element(*bar)
    for dof in fixed:
        a.fix_dof(dof)
    for dof, v in loads:
        a.apply_force(dof, v)
    return a


def test_empty_assembly():
    a = w.PyFemAssembly(0)
    assert a.n_dofs == 0 and a.all_displacements() == [] and a.solve() is False
    assert a.displacement(0) == 0.0 and a.element_force(0) is None


def test_single_bar():
    a = build(2, [(0, 1, 100.0, 2.0)], [0], [(3, 10.0)])
    assert a.n_dofs == 6
    assert a.element_force(0) == 0.0  # before any solve
    assert a.solve() is True
    assert a.all_displacements() == [0.0, 0.0, 0.0, 0.2, 0.0, 0.0]
    assert a.displacement(3) == 0.2 and a.displacement(6) == 0.0
    assert a.element_force(0) == 10.0 and a.element_force(1) is None


def test_free_bar_is_singular():
    a = build(2, [(0, 1, 100.0, 2.0)], [], [(3, 10.0)])
    assert a.solve() is False
    assert a.all_displacements() == [0.0] * 6


def test_failed_solve_keeps_the_previous_displacements():
    a = build(4, [(0, 1, 100.0, 2.0)], [0], [(3, 10.0)])
    assert a.solve()
    before = a.all_displacements()
    a.add_bar_element(2, 3, 1.0, 1.0)  # a floating bar: its two x dofs are singular
    assert a.solve() is False
    assert a.all_displacements() == before and a.displacement(3) == 0.2


def test_loads_on_pinned_dofs_are_discarded():
    a = build(2, [(0, 1, 100.0, 2.0)], [0], [(1, 5.0), (5, 7.0), (0, 3.0), (3, 10.0)])
    assert a.solve()
    assert a.all_displacements() == [0.0, 0.0, 0.0, 0.2, 0.0, 0.0]


def test_fix_dof_rules_and_assembly_timing():
    a = build(3, [(0, 1, 50.0, 1.0), (1, 2, 50.0, 1.0)], [0], [(6, 5.0)])
    a.fix_dof(0)
    a.fix_dof(99)  # out of range: nothing
    assert a.solve()
    assert a.displacement(3) == 0.1 and a.displacement(6) == 0.2
    a.fix_dof(3)  # not honoured until the next assembly
    assert a.solve() and a.displacement(3) == 0.1
    a.assemble()
    a.apply_force(6, 5.0)  # a load given after the assembly is read by the solve
    assert a.solve() and a.displacement(3) == 0.0
    # Row 3 is cleared but column 3 is not: node 2 is held by its own bar alone.
    assert a.displacement(6) == 10.0 / 50.0


def test_zero_length_bar_and_out_of_range_nodes():
    a = build(2, [(0, 1, 100.0, 0.0), (0, 5, 1.0, 1.0), (0, 1, 100.0, 2.0)], [0], [(3, 10.0)])
    assert a.solve()
    assert a.element_force(0) == 0.0
    assert a.element_force(1) == 1.0 / 1.0 * (0.0 - 0.0)
    assert a.element_force(2) == 10.0
    assert a.displacement(3) == 0.2
    a.apply_force(6, 1.0)  # out of range: ignored
    assert a.solve() and a.displacement(3) == 0.2


def test_chain_matches_plain_elimination_bit_for_bit():
    n = 9
    bars = [(i, i + 1, 1e5 * (1 + 0.1 * i), 0.3 + 0.07 * i) for i in range(n - 1)]
    bars += [(0, 4, 3.3e4, 1.1), (2, 7, 7.7e3, 0.9), (8, 3, 1.234e4, 2.5)]
    loads = [(3 * i, (-1) ** i * (i + 0.5)) for i in range(n)] + [(4, 2.0)]
    fixed = [0, 24]
    a = build(n, bars, fixed, loads)
    assert a.solve()
    want = ref_solve(n, bars, fixed, loads)
    assert a.all_displacements() == want
    for e, (na, nb, ea, length) in enumerate(bars):
        assert a.element_force(e) == ea / length * (want[3 * nb] - want[3 * na])


def test_bar_element_class_and_refusals():
    with pytest.raises(TypeError):
        w.FemBarElement()
    with pytest.raises((OverflowError, TypeError)):
        w.PyFemAssembly(-1)
    a = w.PyFemAssembly(1)
    with pytest.raises((OverflowError, TypeError)):
        a.fix_dof(-1)
    with pytest.raises(AttributeError):
        a.n_dofs = 3


@pytest.mark.parametrize("n_nodes", [2**62, 2**40, 10**9])
def test_unholdable_sizes_are_refused_before_allocation(n_nodes):
    with pytest.raises(MemoryError):
        w.PyFemAssembly(n_nodes)
