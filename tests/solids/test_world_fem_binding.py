import math

import pytest

from kinetra import fem
from kinetra import world as w


def is_panic(excinfo):
    return type(excinfo.value).__name__ == "PanicException"


def strip(b, mesh, nx=3):
    """A 1 x nx strip of unit squares, left edge pinned, pulled right, into both b and mesh."""
    for j in range(2):
        for i in range(nx + 1):
            assert b.add_node(float(i), float(j)) == mesh.add_node(float(i), float(j))
    for i in range(nx):
        n0, n1, n2, n3 = i, i + 1, nx + 1 + i, nx + 2 + i
        b.add_tri_element(n0, n1, n3)
        mesh.add_element(n0, n1, n3)
        b.add_tri_element(n0, n3, n2)
        mesh.add_element(n0, n3, n2)
    for n in (0, nx + 1):
        b.pin_node(n)
        mesh.pin_node(n)
    for n in (nx, 2 * nx + 1):
        b.apply_nodal_force(n, 1e6, 0.0)
        mesh.apply_nodal_force(n, 1e6, 0.0)


def test_new_binding_is_empty():
    b = w.PyFemBinding()
    assert (b.node_count(), b.element_count()) == (0, 0)
    assert b.get_displacement_flat() == [] and b.get_stress_flat() == []
    assert b.max_von_mises_stress() == 0.0 and b.last_solve_converged() is False
    assert b.solve() is False
    b.add_node(0.0, 0.0)
    assert b.solve() is False and b.get_displacement_flat() == []


def test_solve_matches_the_fem_solver_and_keeps_its_result():
    b, mesh = w.PyFemBinding(), fem.PyFemMesh()
    strip(b, mesh)
    assert (b.node_count(), b.element_count()) == (8, 6)
    ref = fem.PyFemSolver().solve(mesh)
    assert b.solve() is True
    assert b.get_displacement_flat() == ref.displacements
    assert b.get_stress_flat() == ref.von_mises_stress
    assert len(ref.displacements) == 16 and len(ref.von_mises_stress) == 6
    assert b.last_solve_converged() is ref.converged is True
    assert b.max_von_mises_stress() == max(ref.von_mises_stress)
    # Changes after the solve do not reach the stored result until the next solve.
    b.add_node(9.0, 9.0)
    b.apply_nodal_force(3, 0.0, 5e5)
    assert len(b.get_displacement_flat()) == 16 and b.get_stress_flat() == ref.von_mises_stress
    b.add_tri_element(3, 8, 7)
    assert b.solve() and len(b.get_displacement_flat()) == 18
    assert b.get_displacement_flat() != ref.displacements + [0.0, 0.0]


def test_materials_and_conditions_are_copies():
    b, mesh = w.PyFemBinding(), fem.PyFemMesh()
    soft = fem.PyFemMaterial(1e9, 0.25, 1000.0)
    assert b.add_material(soft) == 1 and mesh.add_material(soft) == 1
    assert b.add_material(material=fem.PyFemMaterial.rubber()) == 2
    mesh.add_material(fem.PyFemMaterial.rubber())
    soft.young_modulus = 1.0  # does not reach the binding's copy
    for x, y in [(0, 0), (1, 0), (0, 1), (1, 1)]:
        b.add_node(x, y)
        mesh.add_node(x, y)
    assert b.add_tri_element_with_material(0, 1, 3, 1, 0.5) == 0
    assert b.add_tri_element_with_material(0, 3, 2, 7, 2.0) == 1  # unknown material: steel
    mesh.add_element_with_material(0, 1, 3, 1, 0.5)
    mesh.add_element_with_material(0, 3, 2, 7, 2.0)
    bc = fem.PyFemDirichletBC(0, 0, 0.0)
    for c in (bc, fem.PyFemDirichletBC(0, 1, 0.0), fem.PyFemDirichletBC(2, 0, 1e-4)):
        b.add_dirichlet_bc(c)
        mesh.add_dirichlet_bc(c)
    bc.value = 5.0
    b.apply_nodal_force(1, 0.0, -2e4)
    b.apply_nodal_force(1, 0.0, -2e4)  # forces on one node add up
    mesh.apply_nodal_force(1, 0.0, -4e4)
    assert b.solve()
    ref = fem.PyFemSolver().solve(mesh)
    assert b.get_displacement_flat() == ref.displacements
    assert b.get_stress_flat() == ref.von_mises_stress


def test_pin_node_appends_two_conditions():
    b, mesh = w.PyFemBinding(), fem.PyFemMesh()
    for x, y in [(0, 0), (1, 0), (0, 1), (1, 1)]:
        b.add_node(x, y)
        mesh.add_node(x, y)
    b.add_tri_element(0, 1, 3)
    mesh.add_element(0, 1, 3)
    b.pin_node(0)
    b.pin_node(0)
    for c in [(0, 0, 0.0), (0, 1, 0.0), (0, 0, 0.0), (0, 1, 0.0)]:
        mesh.add_dirichlet_bc(fem.PyFemDirichletBC(*c))
    b.pin_node(3)
    mesh.add_dirichlet_bc(fem.PyFemDirichletBC(3, 0, 0.0))
    mesh.add_dirichlet_bc(fem.PyFemDirichletBC(3, 1, 0.0))
    b.apply_nodal_force(1, 1e5, 1e5)
    mesh.apply_nodal_force(1, 1e5, 1e5)
    assert b.solve()
    ref = fem.PyFemSolver().solve(mesh)
    assert b.get_displacement_flat() == ref.displacements


def test_unconverged_solve_still_stores_its_result():
    b = w.PyFemBinding()
    for x, y in [(0, 0), (1, 0), (0, 1)]:
        b.add_node(x, y)
    b.add_tri_element(0, 1, 2)
    b.apply_nodal_force(1, 1e6, 0.0)  # no constraints: the system is singular
    assert b.solve() is True
    assert b.last_solve_converged() is False
    assert len(b.get_displacement_flat()) == 6


@pytest.mark.parametrize("setup", ["element", "bc"])
def test_out_of_range_indices_refuse_the_solve_and_keep_the_result(setup):
    b, mesh = w.PyFemBinding(), fem.PyFemMesh()
    strip(b, mesh, nx=1)
    assert b.solve()
    before = (b.get_displacement_flat(), b.get_stress_flat())
    if setup == "element":
        b.add_tri_element(0, 1, 4)
    else:
        b.add_dirichlet_bc(fem.PyFemDirichletBC(3, 2, 0.0))
    with pytest.raises(BaseException) as e:
        b.solve()
    assert is_panic(e)
    assert (b.get_displacement_flat(), b.get_stress_flat()) == before


def test_argument_refusals():
    b = w.PyFemBinding()
    with pytest.raises(TypeError):
        b.add_material(w.MaterialProperties.steel())
    with pytest.raises(TypeError):
        b.add_dirichlet_bc((0, 0, 0.0))
    with pytest.raises(OverflowError):
        b.add_tri_element(-1, 0, 0)
    assert b.element_count() == 0
