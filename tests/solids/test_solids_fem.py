import math

import pytest

from kinetra import fem
import fem_reference as ref

STEEL = (2.0e11, 0.3)


def is_panic(excinfo):
    return type(excinfo.value).__name__ == "PanicException" and not isinstance(excinfo.value, Exception)


def unit_square(thickness=1.0):
    m = fem.PyFemMesh()
    for x, y in [(0, 0), (1, 0), (0, 1), (1, 1)]:
        m.add_node(x, y)
    m.add_element_with_material(0, 1, 3, 0, thickness)
    m.add_element_with_material(0, 3, 2, 0, thickness)
    return m


def loaded_square(thickness=1.0):
    m = unit_square(thickness)
    m.add_dirichlet_bc(fem.PyFemDirichletBC.fix_x(0))
    m.add_dirichlet_bc(fem.PyFemDirichletBC.fix_y(0))
    m.add_dirichlet_bc(fem.PyFemDirichletBC.fix_x(2))
    m.apply_nodal_force(1, 1e6, 0.0)
    m.apply_nodal_force(3, 1e6, 0.0)
    return m


def test_material_records():
    d = fem.PyFemMaterial.steel().plane_stress_d()
    c = 2.0e11 / 0.91
    assert d == [c, 0.3 * c, 0.0, 0.3 * c, c, 0.0, 0.0, 0.0, (1 - 0.3) * c * 0.5]
    assert d[8] == pytest.approx(0.35 * c, rel=1e-15)
    assert fem.PyFemMaterial(10.0, 0.0, 1.0).plane_stress_d() == [10.0, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 0.0, 5.0]
    inf = fem.PyFemMaterial(1.0, 1.0, 1.0).plane_stress_d()
    assert inf[0] == math.inf and inf[4] == math.inf and math.isnan(inf[8])
    presets = {"steel": (2.0e11, 0.3, 7850.0), "aluminum": (7.0e10, 0.33, 2700.0),
               "rubber": (1.0e7, 0.49, 1100.0), "concrete": (3.0e10, 0.2, 2400.0)}
    for name, values in presets.items():
        m = getattr(fem.PyFemMaterial, name)()
        assert (m.young_modulus, m.poisson_ratio, m.density) == values
    m = fem.PyFemMaterial(1, 2, 3)
    m.density = -1
    assert m.density == -1.0


def test_small_records():
    pin = fem.PyFemDirichletBC.pin(3)
    assert [(b.node, b.dof, b.value) for b in pin] == [(3, 0, 0.0), (3, 1, 0.0)]
    pin[0].value = 2.0
    assert pin[1].value == 0.0 and pin[0] is not pin[1]
    fx, fy = fem.PyFemDirichletBC.fix_x(5), fem.PyFemDirichletBC.fix_y(5)
    assert (fx.node, fx.dof, fx.value, fy.node, fy.dof, fy.value) == (5, 0, 0.0, 5, 1, 0.0)
    e = fem.PyFemElement(0, 1, 2, 7, 0.01)
    assert e.nodes() == [0, 1, 2] and (e.material_id, e.thickness) == (7, 0.01)
    e.material_id = 1
    assert e.nodes() == [0, 1, 2] and e.material_id == 1
    n = fem.PyFemNode(1.5, -2)
    assert (n.x(), n.y(), n.position()) == (1.5, -2.0, [1.5, -2.0])
    f = fem.PyFemNodalForce(10**9, 1, 2)
    assert (f.node, f.force()) == (10**9, [1.0, 2.0])
    with pytest.raises(OverflowError):
        fem.PyFemElement(-1, 0, 0, 0, 1.0)
    with pytest.raises(OverflowError):
        fem.PyFemDirichletBC(0, -1, 0.0)
    with pytest.raises(TypeError):
        fem.PyFemNode("a", 0)


def test_new_mesh():
    m = fem.PyFemMesh()
    assert (m.num_nodes(), m.num_elements(), m.num_dofs()) == (0, 0, 0)
    assert m.bounding_box() is None and m.closest_node(0, 0) is None
    assert m.left_boundary_nodes(1.0) == [] and m.right_boundary_nodes(1.0) == []
    assert math.copysign(1.0, m.total_area()) == -1.0 and m.total_area() == 0.0
    assert m.add_material(fem.PyFemMaterial.rubber()) == 1
    for i in range(5):
        m.add_node(i, 0)
    assert m.add_node(9, 9) == 5
    with pytest.raises(TypeError, match="mat"):
        m.add_material(fem.PyFemDirichletBC(0, 0, 0.0))
    with pytest.raises(TypeError, match="bc"):
        m.add_dirichlet_bc(fem.PyFemMaterial.steel())


def test_build_rectangle():
    m = fem.PyFemMesh()
    assert m.build_rectangle([0, 0, 2, 1], [2, 1], 0, 0.1) == 6
    assert m.bounding_box() == [0.0, 0.0, 2.0, 1.0]
    assert [m.element_area(e) for e in range(4)] == [0.5] * 4
    assert m.total_area() == 2.0
    assert m.element_centroid(0) == [(0 + 1 + 1) / 3, (0 + 0 + 1) / 3]
    assert m.left_boundary_nodes(0.0) == [0, 3] and m.right_boundary_nodes(0.0) == [2, 5]
    assert m.left_boundary_nodes(1.0) == [0, 1, 3, 4]
    # Elements (0, 1, 4), (0, 4, 3), (1, 2, 5), (1, 5, 4): node 4 at (1, 1) is shared by all.
    assert m.closest_node(1.0, 1.0) == 4 and m.closest_node(0.5, 0.0) == 0
    assert m.build_rectangle([5, 5, 1, 1], [1, 1], 0, 1.0) == 4
    assert m.num_nodes() == 10 and m.num_elements() == 6
    assert m.element_centroid(4) == [(5 + 6 + 6) / 3, (5 + 5 + 6) / 3]
    d = fem.PyFemMesh()
    assert d.build_rectangle([3, 3, 3], [4], 0, 1.0) == 4  # both defaults
    assert d.bounding_box() == [0.0, 0.0, 1.0, 1.0] and d.num_elements() == 2
    z = fem.PyFemMesh()
    assert z.build_rectangle([0, 0, 1, 1], [0, 3], 0, 1.0) == 4
    assert z.num_elements() == 0
    assert z.bounding_box()[0] == math.inf  # every x is NaN (0 * inf)
    neg = fem.PyFemMesh()
    neg.build_rectangle([0, 0, -1, 1], [1, 1], 0, 1.0)
    assert neg.element_area(0) == -0.5 and neg.total_area() == 1.0
    with pytest.raises(OverflowError):
        neg.build_rectangle([0, 0, 1, 1], [1, -1], 0, 1.0)
    with pytest.raises(TypeError):
        neg.build_rectangle("abcd", [1, 1], 0, 1.0)


def test_build_rectangle_refuses_grids_that_cannot_fit():
    m = fem.PyFemMesh()
    with pytest.raises(MemoryError):
        m.build_rectangle([0, 0, 1, 1], [2**64 - 1, 1], 0, 1.0)
    with pytest.raises(MemoryError):
        m.build_rectangle([0, 0, 1, 1], [2**40, 2**40], 0, 1.0)
    with pytest.raises(MemoryError):
        m.build_rectangle([0, 0, 1, 1], [2**36, 1], 0, 1.0)  # about 2 TB of nodes
    assert (m.num_nodes(), m.num_elements()) == (0, 0)


def test_nearest_node_and_boundaries():
    m = fem.PyFemMesh()
    for x in [0, 0, 1, 2, 2]:
        m.add_node(x, 0)
    assert m.left_boundary_nodes(1e-9) == [0, 1] and m.right_boundary_nodes(1e-9) == [3, 4]
    assert m.left_boundary_nodes(1.5) == [0, 1, 2] and m.right_boundary_nodes(1.5) == [2, 3, 4]
    assert m.left_boundary_nodes(-1.0) == []
    m.add_node(float("nan"), 5)
    assert m.left_boundary_nodes(0.0) == [0, 1] and m.bounding_box() == [0.0, 0.0, 2.0, 5.0]
    t = fem.PyFemMesh()
    for x, y in [(0, 0), (1, 0), (0, 1)]:
        t.add_node(x, y)
    assert t.closest_node(0.5, 0.5) == 0 and t.closest_node(0.9, 0.1) == 1
    assert t.closest_node(float("nan"), 0) == 0


def test_element_index_failures():
    m = unit_square()
    assert m.element_centroid(2) is None
    with pytest.raises(BaseException) as e:
        m.element_area(2)
    assert is_panic(e)
    m.add_element(0, 1, 4)
    for call in (lambda: m.element_area(2), lambda: m.element_centroid(2), m.total_area):
        with pytest.raises(BaseException) as e:
            call()
        assert is_panic(e) and "node 4" in str(e.value)


def test_solve_none_and_zero_load():
    s = fem.PyFemSolver()
    assert (s.max_iterations, s.tolerance) == (1000, 1e-10)
    assert s.solve(fem.PyFemMesh()) is None
    m = fem.PyFemMesh()
    m.add_node(0, 0)
    assert s.solve(m) is None
    r = s.solve(unit_square())
    assert (r.converged, r.solver_iterations, r.residual_norm) == (True, 0, 0.0)
    assert r.displacements == [0.0] * 8 and r.von_mises_stress == [0.0, 0.0]
    with pytest.raises(TypeError, match="mesh"):
        s.solve(fem.PyFemMaterial.steel())


@pytest.mark.parametrize("live_element", [False, True])
def test_solve_with_rows_that_hold_no_entries(live_element):
    # Only degenerate elements and nothing pinned: no row holds an entry (with live_element the
    # empty rows are the last ones). The load meets no stiffness: the first product is zero.
    m = fem.PyFemMesh()
    for x, y in [(0, 0), (1, 0), (0, 1), (1, 1)]:
        m.add_node(x, y)
    if live_element:
        m.add_element(0, 1, 2)
    m.add_element(3, 3, 3)
    m.apply_nodal_force(3, 3.0, -4.0)
    r = fem.PyFemSolver().solve(m)
    assert (r.converged, r.solver_iterations, r.residual_norm) == (False, 1, 5.0)
    assert r.displacements == [0.0] * 8 and r.von_mises_stress[-1] == 0.0
    assert fem.ModalAnalyzer(2).analyze(m) is not None


@pytest.mark.parametrize("thickness, scale", [(1.0, 1.0), (0.5, 2.0)])
def test_unit_square_uniaxial(thickness, scale):
    r = fem.PyFemSolver().solve(loaded_square(thickness))
    assert r.converged
    u = r.displacement_pairs()
    assert len(u) == 4
    assert u[1][0] == pytest.approx(1.0e-5 * scale, rel=1e-9) and u[3][0] == pytest.approx(1.0e-5 * scale, rel=1e-9)
    assert u[2][1] == pytest.approx(-3.0e-6 * scale, rel=1e-9) and u[3][1] == pytest.approx(-3.0e-6 * scale, rel=1e-9)
    assert r.von_mises_stress == pytest.approx([2.0e6 * scale] * 2, rel=1e-9)
    assert r.node_displacement(3) == u[3] and r.node_displacement(4) is None
    assert r.max_displacement_magnitude() == pytest.approx(math.hypot(1e-5, 3e-6) * scale, rel=1e-9)
    assert r.mean_von_mises() == pytest.approx(2.0e6 * scale, rel=1e-9)


def test_pin_left_boundary_equals_pinning_each_node():
    a, b = fem.PyFemMesh(), fem.PyFemMesh()
    for m in (a, b):
        m.build_rectangle([0, 0, 2, 1], [2, 1], 0, 0.1)
        m.apply_nodal_force(5, 0.0, -1e4)
    a.pin_left_boundary(0.0)
    b.pin_node(0)
    b.pin_node(3)
    ra, rb = fem.PyFemSolver().solve(a), fem.PyFemSolver().solve(b)
    assert ra.displacements == rb.displacements and ra.displacements[11] < 0


def plate(nx=3, ny=2, extra_nodes=(), extra_elements=()):
    """A cantilever of two materials with loads, a duplicate constraint, a degenerate element,
    an element of an unknown material and a load and a constraint on nodes that do not exist."""
    nodes = []
    for i in range(ny + 1):
        for k in range(nx + 1):
            nodes.append((k * 0.5, i * 0.4))
    elements = []
    for i in range(ny):
        for k in range(nx):
            a = i * (nx + 1) + k
            mat = 1 if k == nx - 1 else 0
            elements.append((a, a + 1, a + nx + 2, mat, 0.02))
            elements.append((a, a + nx + 2, a + nx + 1, 9 if (i, k) == (0, 0) else mat, 0.02))
    elements.append((0, 1, 2, 0, 0.02))  # collinear: no stiffness, stress 0
    nodes += list(extra_nodes)
    elements += list(extra_elements)
    materials = [STEEL, (7.0e10, 0.33)]
    constraints = [(0, 0, 0.0), (0, 1, 0.0), (nx + 1, 0, 0.0), (nx + 1, 0, 0.0), (2 * (nx + 1), 0, 1e-6),
                   (2 * (nx + 1), 1, 0.0), (10**6, 0, 1.0)]
    loads = [(nx, 0.0, -2e4), ((ny + 1) * (nx + 1) - 1, 3e4, -1e4), (nx, 1e3, 0.0), (10**6, 1.0, 1.0)]
    return nodes, elements, materials, constraints, loads


def to_mesh(nodes, elements, materials, constraints, loads):
    m = fem.PyFemMesh()
    for x, y in nodes:
        m.add_node(x, y)
    for e, nu in materials[1:]:
        m.add_material(fem.PyFemMaterial(e, nu, 1000.0))
    for n0, n1, n2, mat, t in elements:
        m.add_element_with_material(n0, n1, n2, mat, t)
    for node, dof, value in constraints:
        m.add_dirichlet_bc(fem.PyFemDirichletBC(node, dof, value))
    for node, fx, fy in loads:
        m.apply_nodal_force(node, fx, fy)
    return m


# The sparse engine must reproduce the dense definition exactly, also when NaN enters the
# iteration (a node at NaN coordinates).
@pytest.mark.parametrize(
    "case, max_iterations, tolerance",
    [
        (plate(), 1000, 1e-10),
        (plate(), 7, 1e-10),
        (plate(), 0, 1e-10),
        (plate(4, 3), 1000, 0.0),
        (plate(3, 2, [(float("nan"), 3.0), (4.0, 3.0), (5.0, 3.0)], [(12, 13, 14, 0, 1.0)]), 3, 1e-10),
    ],
)
def test_solve_identical_to_dense_reference(case, max_iterations, tolerance):
    x, stresses, it, residual, converged = ref.solve(*case, max_iterations, tolerance)
    r = fem.PyFemSolver.with_settings(max_iterations, tolerance).solve(to_mesh(*case))
    assert (r.solver_iterations, r.converged) == (it, converged)
    same = lambda a, b: a == b or (math.isnan(a) and math.isnan(b))
    assert same(r.residual_norm, residual)
    assert len(r.displacements) == len(x) and all(map(same, r.displacements, x))
    assert all(map(same, r.von_mises_stress, stresses))
    if max_iterations == 7:
        assert not r.converged and r.solver_iterations == 7
    if math.isnan(case[0][-3][0]):
        assert all(math.isnan(v) for v in r.displacements)  # as in the dense product


def test_degenerate_and_unknown_material_elements():
    case = plate()
    r = fem.PyFemSolver().solve(to_mesh(*case))
    assert r.von_mises_stress[-1] == 0.0
    nodes, elements, materials, constraints, loads = case
    elements = [(a, b, c, 0 if mat == 9 else mat, t) for a, b, c, mat, t in elements]
    r0 = fem.PyFemSolver().solve(to_mesh(nodes, elements, materials, constraints, loads))
    assert r.displacements == r0.displacements


@pytest.mark.parametrize(
    "add, message",
    [
        (lambda m: m.add_element(0, 1, 4), "element 2 names node 4"),
        (lambda m: m.add_dirichlet_bc(fem.PyFemDirichletBC(3, 2, 0.0)), "past the last"),
        (lambda m: m.add_dirichlet_bc(fem.PyFemDirichletBC(0, 2**64 - 1, 0.0)), "past the last"),
    ],
)
def test_out_of_range_indices_fail_before_the_solve(add, message):
    m = loaded_square()
    add(m)
    for run in (lambda: fem.PyFemSolver().solve(m), lambda: fem.ModalAnalyzer(2).analyze(m)):
        with pytest.raises(BaseException) as e:
            run()
        assert is_panic(e) and message in str(e.value)
    assert m.num_elements() in (2, 3)


def test_dof_two_names_the_next_nodes_x():
    a, b = loaded_square(), loaded_square()
    a.add_dirichlet_bc(fem.PyFemDirichletBC(0, 2, 0.0))
    b.add_dirichlet_bc(fem.PyFemDirichletBC.fix_x(1))
    assert fem.PyFemSolver().solve(a).displacements == fem.PyFemSolver().solve(b).displacements


def test_stress_statistics():
    r = fem.PyFemSolver().solve(to_mesh(*plate(4, 1)))
    s = r.sorted_von_mises()
    assert s == sorted(r.von_mises_stress) and len(s) == 9
    assert r.von_mises_quantile(0.0) == s[0] == r.von_mises_quantile(-2.0)
    assert r.von_mises_quantile(1.0) == s[-1] == r.von_mises_quantile(7.0) == r.max_von_mises()
    assert r.von_mises_quantile(0.5) == s[4]
    assert r.von_mises_quantile(float("nan")) == s[0]
    assert r.von_mises_quantile(0.0625) == s[1]  # 8 * 0.0625 = 0.5 rounds away from zero
    assert r.mean_von_mises() == sum(r.von_mises_stress) / 9
    four = fem.PyFemSolver().solve(to_mesh(*plate(2, 1)))
    assert len(four.von_mises_stress) == 5
    sq = fem.PyFemSolver().solve(loaded_square())
    assert sq.von_mises_quantile(0.5) == sq.sorted_von_mises()[1]


def test_stress_statistics_with_nan():
    case = plate(3, 2, [(float("nan"), 3.0), (4.0, 3.0), (5.0, 3.0)], [(12, 13, 14, 0, 1.0)])
    r = fem.PyFemSolver.with_settings(3, 1e-10).solve(to_mesh(*case))
    s = r.sorted_von_mises()
    nan_count = sum(math.isnan(v) for v in r.von_mises_stress)
    assert nan_count > 0 and all(math.isnan(v) for v in s[len(s) - nan_count:])
    finite = [v for v in r.von_mises_stress if not math.isnan(v)]
    assert s[: len(finite)] == sorted(finite)
    assert r.max_von_mises() == max(finite)
    assert r.von_mises_quantile(0.0) == min(finite)


def test_modal_simple_cases():
    a = fem.ModalAnalyzer(8)
    assert (a.num_modes, a.max_iter, a.tolerance) == (8, 500, 1e-8)
    m = fem.PyFemMesh()
    m.add_node(0, 0)
    assert a.analyze(m) is None and a.analyze(fem.PyFemMesh()) is None
    zero = fem.ModalAnalyzer(0).analyze(unit_square())
    assert zero.num_modes == 0 and zero.natural_frequencies == []
    sq = unit_square()
    sq.pin_node(0)
    sq.pin_node(2)
    r = a.analyze(sq)
    assert r.natural_frequencies == [1.0] and r.num_modes == 1
    assert r.mode_shape(0) == [1.0] + [0.0] * 7 and r.mode_shape(1) is None
    a.max_iter = 0
    assert a.analyze(sq).num_modes == 0


def test_modal_free_square():
    sq = unit_square()
    sq.pin_node(1)
    sq.pin_node(3)
    r = fem.ModalAnalyzer(20).analyze(sq)
    assert r.num_modes <= 8
    w = r.natural_frequencies
    for got, want in zip(w[:4], [5.55e5, 3.97e5, 3.17e5, 1.66e5]):
        assert got == pytest.approx(want, rel=5e-3)
    assert all(x < 1.0 for x in w[4:])
    for i in range(r.num_modes):
        shape = r.mode_shape(i)
        assert len(shape) == 8 and math.sqrt(sum(v * v for v in shape)) == pytest.approx(1.0, rel=1e-12)
        assert r.frequency_hz(i) == w[i] / 6.283185307179586
        assert r.period_s(i) == pytest.approx(1.0 / r.frequency_hz(i), rel=1e-15)
    n = r.num_modes
    assert r.frequency_hz(n) is None and r.period_s(n) is None and r.mode_shape(n) is None


@pytest.mark.parametrize("num_modes, max_iter, tolerance", [(6, 500, 1e-8), (3, 40, 0.0), (30, 60, 1e-8)])
def test_modal_identical_to_dense_reference(num_modes, max_iter, tolerance):
    nodes, elements, materials, constraints, _ = plate(2, 1)
    constraints = [(1, 0, 0.0), (1, 1, 0.0), (4, 0, 0.0), (10**6, 0, 0.0)]
    freqs, shapes = ref.modal(nodes, elements, materials, constraints, num_modes, max_iter, tolerance)
    a = fem.ModalAnalyzer(num_modes)
    a.max_iter, a.tolerance = max_iter, tolerance
    r = a.analyze(to_mesh(nodes, elements, materials, constraints, []))
    assert r.natural_frequencies == freqs and r.num_modes == len(freqs) > 0
    assert [r.mode_shape(i) for i in range(r.num_modes)] == shapes


def test_fem_module_shape():
    assert fem.__all__ == ["PyFemMaterial", "PyFemNode", "PyFemElement", "PyFemDirichletBC", "PyFemNodalForce",
                           "PyFemMesh", "PyFemSolveResult", "PyFemSolver", "ModalAnalysisResult", "ModalAnalyzer"]
    with pytest.raises(TypeError):
        fem.PyFemSolveResult()
    with pytest.raises(TypeError):
        fem.ModalAnalysisResult()
    assert fem.PyFemMesh.build_rectangle.__text_signature__ == "($self, domain, grid, material_id, thickness)"
    assert fem.PyFemSolver.with_settings.__text_signature__ == "(max_iterations, tolerance)"


def test_modal_working_matrix_too_large_for_memory():
    m = fem.PyFemMesh()
    m.build_rectangle([0, 0, 1, 1], [1000, 1000], 0, 1.0)  # 2004002 dofs: a dense copy is 32 TB
    with pytest.raises(MemoryError):
        fem.ModalAnalyzer(2).analyze(m)


def test_mesh_keeps_copies_of_materials_and_constraints():
    a, b = loaded_square(), loaded_square()
    for m in (a, b):
        m.add_element_with_material(0, 1, 3, 1, 1.0)
    mat, bc = fem.PyFemMaterial.aluminum(), fem.PyFemDirichletBC(3, 1, 1e-6)
    a.add_material(mat)
    a.add_dirichlet_bc(bc)
    mat.young_modulus, bc.value = 1.0, 5.0
    b.add_material(fem.PyFemMaterial.aluminum())
    b.add_dirichlet_bc(fem.PyFemDirichletBC(3, 1, 1e-6))
    assert fem.PyFemSolver().solve(a).displacements == fem.PyFemSolver().solve(b).displacements
