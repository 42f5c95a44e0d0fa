// The `fem` submodule: plane-stress constant-strain triangles, static solve and modal analysis.
#include <vector>

#include "bind/bind.hpp"
#include "engine/solids/fem/mesh.hpp"
#include "engine/solids/fem/modal.hpp"
#include "engine/solids/fem/solver.hpp"
#include "python/registry.hpp"
#include "python/solids/types.hpp"

using kinetra::solids::fem::ModalAnalysisResult;
using kinetra::solids::fem::ModalAnalyzer;
using kinetra::solids::fem::PyFemDirichletBC;
using kinetra::solids::fem::PyFemElement;
using kinetra::solids::fem::PyFemMaterial;
using kinetra::solids::fem::PyFemMesh;
using kinetra::solids::fem::PyFemNodalForce;
using kinetra::solids::fem::PyFemNode;
using kinetra::solids::fem::PyFemSolver;
using kinetra::solids::fem::PyFemSolveResult;

// Exposes the plane-stress finite element engine to Python as the `fem` submodule. Each BIND_CLASS
// body describes one engine type, and its lambdas forward to that type with no numerical work of
// their own. A script fills a PyFemMesh with nodes, materials, elements, constraints and loads,
// then hands it to PyFemSolver for a static solve or to ModalAnalyzer for modes. Both take the
// mesh by const reference and give back a separate result object, or None. Nodes and materials are
// referred to by index, so the order of appending fixes their identity. register_fem_module
// attaches the classes to the parent module.
BIND_CLASS(kinetra::solids::fem::PyFemMaterial, "PyFemMaterial") {
  c.doc("Linear elastic isotropic material (Young's modulus in Pa, density in kg/m^3).");
  c.ctor("PyFemMaterial(young_modulus, poisson_ratio, density)",
         [](double e, double nu, double rho) {
           return PyFemMaterial{e, nu, rho};
         });
  c.static_method("steel()", "Structural steel.", [] { return PyFemMaterial::steel(); });
  c.static_method("aluminum()", "Aluminium.", [] { return PyFemMaterial::aluminum(); });
  c.static_method("rubber()", "Rubber.", [] { return PyFemMaterial::rubber(); });
  c.static_method("concrete()", "Concrete.", [] { return PyFemMaterial::concrete(); });
  c.method("plane_stress_d($self)", "The plane-stress constitutive matrix, row by row.",
           [](const PyFemMaterial& m) { return m.plane_stress_d(); });
  c.field("young_modulus", &PyFemMaterial::young_modulus, "Young's modulus E (Pa).");
  c.field("poisson_ratio", &PyFemMaterial::poisson_ratio, "Poisson's ratio.");
  c.field("density", &PyFemMaterial::density, "Mass density (kg/m^3).");
}

// No mesh method takes or returns this type: PyFemMesh.add_node wants two plain numbers. Here it
// is a stand-alone value.
BIND_CLASS(kinetra::solids::fem::PyFemNode, "PyFemNode") {
  c.doc("A node of a two-dimensional mesh.");
  c.ctor("PyFemNode(x, y)", [](double x, double y) { return PyFemNode{x, y}; });
  // Coordinates are bound as methods, not fields, so Python writes n.x() with parentheses and has
  // no way to assign them.
  c.method("x($self)", "The x coordinate.", [](const PyFemNode& n) { return n.x; });
  c.method("y($self)", "The y coordinate.", [](const PyFemNode& n) { return n.y; });
  c.method("position($self)", "The position [x, y].", [](const PyFemNode& n) {
    return std::array<double, 2>{n.x, n.y};
  });
}

BIND_CLASS(kinetra::solids::fem::PyFemElement, "PyFemElement") {
  c.doc("A constant-strain triangle.");
  // The first four arguments are indices and the fifth is a length, all passed by position. The
  // node order given here is kept, and swapping two nodes flips the sign of the triangle's signed
  // area.
  c.ctor("PyFemElement(n0, n1, n2, material_id, thickness)",
         [](size_t n0, size_t n1, size_t n2, size_t material_id, double thickness) {
           return PyFemElement{n0, n1, n2, material_id, thickness};
         });
  // Builds a new list on each call, so editing it in Python leaves the element as it was. The
  // three indices are not bound as fields.
  c.method("nodes($self)", "The node indices [n0, n1, n2].", [](const PyFemElement& e) {
    return std::vector<uint64_t>{e.n0, e.n1, e.n2};
  });
  c.field("material_id", &PyFemElement::material_id, "Index into the mesh's material list.");
  c.field("thickness", &PyFemElement::thickness, "Out-of-plane thickness (m).");
}

BIND_CLASS(kinetra::solids::fem::PyFemDirichletBC, "PyFemDirichletBC") {
  c.doc("A prescribed displacement of one degree of freedom (dof 0 is x, 1 is y).");
  // Pairs with the layout of the displacement vector: the constrained entry is 2 * node + dof, so
  // node 3 with dof 1 is entry 7.
  c.ctor("PyFemDirichletBC(node, dof, value)", [](size_t node, size_t dof, double value) {
    return PyFemDirichletBC{node, dof, value};
  });
  // Shorthand for PyFemDirichletBC(node, 0, 0.0). It only builds the constraint; nothing changes
  // in a mesh until add_dirichlet_bc receives it.
  c.static_method("fix_x(node)", "Fix the x displacement of a node at 0.", [](size_t node) {
    return PyFemDirichletBC{node, 0, 0.0};
  });
  c.static_method("fix_y(node)", "Fix the y displacement of a node at 0.", [](size_t node) {
    return PyFemDirichletBC{node, 1, 0.0};
  });
  // Gives a list of two constraints, while add_dirichlet_bc takes a single one, so the caller has
  // to loop over the result. PyFemMesh.pin_node does the same job on the mesh in one call.
  c.static_method("pin(node)", "Both displacements of a node fixed at 0, x first.",
                  [](size_t node) {
                    return std::vector<PyFemDirichletBC>{{node, 0, 0.0}, {node, 1, 0.0}};
                  });
  c.field("node", &PyFemDirichletBC::node, "Node index.");
  c.field("dof", &PyFemDirichletBC::dof, "Degree of freedom within the node.");
  c.field("value", &PyFemDirichletBC::value, "Prescribed displacement.");
}

BIND_CLASS(kinetra::solids::fem::PyFemNodalForce, "PyFemNodalForce") {
  c.doc("A concentrated load on a node.");
  c.ctor("PyFemNodalForce(node, fx, fy)", [](size_t node, double fx, double fy) {
    return PyFemNodalForce{node, fx, fy};
  });
  // The two components are readable only as this pair; `node` is the one member bound as a field.
  // Loads reach a mesh through apply_nodal_force, which takes the numbers directly.
  c.method("force($self)", "The force [fx, fy].", [](const PyFemNodalForce& f) {
    return std::array<double, 2>{f.fx, f.fy};
  });
  c.field("node", &PyFemNodalForce::node, "Node index.");
}

BIND_CLASS(kinetra::solids::fem::PyFemMesh, "PyFemMesh") {
  c.doc("A plane-stress model: nodes, triangles, materials, constraints and loads.");
  c.ctor("PyFemMesh()", [] { return PyFemMesh(); });
  // Keep the returned index: elements, constraints and loads all name their nodes by it.
  c.method("add_node($self, x, y)", "Append a node; returns its index.",
           [](PyFemMesh& m, double x, double y) { return m.add_node(x, y); });
  // Use add_element_with_material for any other material or thickness, since this form has no
  // arguments for them.
  c.method("add_element($self, n0, n1, n2)",
           "Append a triangle of material 0 and thickness 1.0; returns its index.",
           [](PyFemMesh& m, size_t n0, size_t n1, size_t n2) { return m.add_element(n0, n1, n2); });
  c.method("add_element_with_material($self, n0, n1, n2, material_id, thickness)",
           "Append a triangle with a material and thickness; returns its index.",
           [](PyFemMesh& m, size_t n0, size_t n1, size_t n2, size_t material_id, double t) {
             return m.add_element_with_material(n0, n1, n2, material_id, t);
           });
  // `mat` arrives by value, so later edits to the Python object do not reach the mesh. To use
  // changed properties, add the material again and give new elements the new index.
  c.method("add_material($self, mat)", "Append a copy of a material; returns its index.",
           [](PyFemMesh& m, PyFemMaterial mat) { return m.add_material(mat); });
  c.method("add_dirichlet_bc($self, bc)", "Append a copy of a displacement constraint.",
           [](PyFemMesh& m, PyFemDirichletBC bc) { m.add_dirichlet_bc(bc); });
  c.method("pin_node($self, node)", "Fix both displacements of a node at 0.",
           [](PyFemMesh& m, size_t node) { m.pin_node(node); });
  // Each call appends another load rather than replacing one set earlier on the same node.
  c.method(
      "apply_nodal_force($self, node, fx, fy)", "Append a nodal load.",
      [](PyFemMesh& m, size_t node, double fx, double fy) { m.apply_nodal_force(node, fx, fy); });
  // Add the nodes first, because xmin comes from the nodes in the mesh. With xmin = 0 and tol =
  // 0.01, a node at x = 0.005 is pinned and one at x = 0.02 is not. left_boundary_nodes applies
  // the same test without adding constraints, which lets a script check the selection beforehand.
  c.method("pin_left_boundary($self, tol)", "Pin every node with x <= xmin + tol.",
           [](PyFemMesh& m, double tol) { m.pin_left_boundary(tol); });
  // Returns a count, unlike add_node, which returns an index. A [4, 2] grid has 5 * 3 = 15 nodes.
  // On a mesh that already holds nodes, read num_nodes() before the call: that value is the index
  // of the first node appended.
  c.method(
      "build_rectangle($self, domain, grid, material_id, thickness)",
      "Append a structured grid over [ox, oy, width, height] with [nx, ny] cells; returns "
      "the number of nodes appended.",
      [](PyFemMesh& m, std::vector<double> domain, std::vector<size_t> grid, size_t material_id,
         double thickness) { return m.build_rectangle(domain, grid, material_id, thickness); });
  c.method("num_nodes($self)", "Number of nodes.",
           [](const PyFemMesh& m) { return m.num_nodes(); });
  c.method("num_elements($self)", "Number of elements.",
           [](const PyFemMesh& m) { return m.num_elements(); });
  // This is also the length of the displacement vector and of a mode shape: 15 nodes give 30
  // values.
  c.method("num_dofs($self)", "Number of degrees of freedom (twice the node count).",
           [](const PyFemMesh& m) { return m.num_dofs(); });
  // The sign follows the node order of the element, so take the absolute value where a size is
  // wanted.
  c.method("element_area($self, e)", "Signed area of element e.",
           [](const PyFemMesh& m, size_t e) { return m.element_area(e); });
  c.method("element_centroid($self, e)", "Centroid [cx, cy] of element e, or None.",
           [](const PyFemMesh& m, size_t e) { return m.element_centroid(e); });
  // Taking absolute values stops triangles of opposite node order from cancelling: signed areas of
  // 0.5 and -0.5 add up to 1.0 here, not 0.
  c.method("total_area($self)", "Sum of the absolute element areas.",
           [](const PyFemMesh& m) { return m.total_area(); });
  // Test for None before unpacking the four numbers.
  c.method("bounding_box($self)", "[xmin, ymin, xmax, ymax] over the nodes, or None.",
           [](const PyFemMesh& m) { return m.bounding_box(); });
  c.method("closest_node($self, px, py)", "Index of the node nearest to (px, py), or None.",
           [](const PyFemMesh& m, double px, double py) { return m.closest_node(px, py); });
  c.method("left_boundary_nodes($self, tol)", "Indices of the nodes with x <= xmin + tol.",
           [](const PyFemMesh& m, double tol) { return m.left_boundary_nodes(tol); });
  // Mirror of left_boundary_nodes: with xmax = 2 and tol = 0.01, a node at x = 1.995 is included.
  // A typical use is to pin the left side and load the indices returned here.
  c.method("right_boundary_nodes($self, tol)", "Indices of the nodes with x >= xmax - tol.",
           [](const PyFemMesh& m, double tol) { return m.right_boundary_nodes(tol); });
}

// No constructor is bound, so Python obtains this object from PyFemSolver.solve.
BIND_CLASS(kinetra::solids::fem::PyFemSolveResult, "PyFemSolveResult") {
  c.doc("Displacements and element stresses of a static solve.");
  // The getter returns a copy of the vector. Store it once before a loop, as each access copies it
  // again, and changes to the copy do not alter the result. Node i has its values at 2i and 2i +
  // 1.
  c.prop("displacements", "Nodal displacements ux0, uy0, ux1, ...",
         [](const PyFemSolveResult& r) { return r.displacements; });
  c.prop("von_mises_stress", "Von Mises stress of each element.",
         [](const PyFemSolveResult& r) { return r.von_mises_stress; });
  c.prop("solver_iterations", "Conjugate-gradient iterations performed.",
         [](const PyFemSolveResult& r) { return r.solver_iterations; });
  c.prop("residual_norm", "Norm of the last residual.",
         [](const PyFemSolveResult& r) { return r.residual_norm; });
  // Check this before using the stresses. A None from solve reports an empty mesh, not an
  // iteration that stopped short of its tolerance.
  c.prop("converged", "Whether the residual norm fell below the tolerance.",
         [](const PyFemSolveResult& r) { return r.converged; });
  // NaN is treated differently from sorted_von_mises: for [3, NaN, 1] the maximum is 3, while the
  // sorted list is [1, 3, NaN].
  c.method("max_von_mises($self)", "Largest element stress (NaN skipped).",
           [](const PyFemSolveResult& r) { return r.max_von_mises(); });
  c.method("mean_von_mises($self)", "Mean element stress.",
           [](const PyFemSolveResult& r) { return r.mean_von_mises(); });
  c.method("sorted_von_mises($self)", "Element stresses in ascending order (NaN last).",
           [](const PyFemSolveResult& r) { return r.sorted_von_mises(); });
  c.method("von_mises_quantile($self, q)", "The stress at quantile q of the ascending list.",
           [](const PyFemSolveResult& r, double q) { return r.von_mises_quantile(q); });
  c.method("node_displacement($self, i)", "[ux, uy] of node i, or None.",
           [](const PyFemSolveResult& r, size_t i) { return r.node_displacement(i); });
  c.method("displacement_pairs($self)", "[ux, uy] of every node.",
           [](const PyFemSolveResult& r) { return r.displacement_pairs(); });
  c.method("max_displacement_magnitude($self)", "Largest nodal displacement length.",
           [](const PyFemSolveResult& r) { return r.max_displacement_magnitude(); });
}

// A penalty term holds a constraint with a stiff spring, so prescribed displacements are met
// closely rather than exactly. Conjugate gradient needs a positive definite matrix, so the
// constraints must stop both translations and the rotation of the body. Pinning one node and
// fixing one suitable displacement of another is the least that does this.
BIND_CLASS(kinetra::solids::fem::PyFemSolver, "PyFemSolver") {
  c.doc("Static plane-stress solver: penalty constraints and conjugate gradient.");
  c.ctor("PyFemSolver()", [] { return PyFemSolver{}; });
  c.static_method("with_settings(max_iterations, tolerance)",
                  "A solver with the given iteration bound and residual tolerance.",
                  [](size_t max_iterations, double tolerance) {
                    return PyFemSolver::with_settings(max_iterations, tolerance);
                  });
  // Solver and mesh are both const here, so one mesh can be solved repeatedly with different
  // settings and earlier results stay valid.
  c.method("solve($self, mesh)",
           "Solve K u = f for the mesh; None when it has no nodes or no elements.",
           [](const PyFemSolver& s, const PyFemMesh& mesh) { return s.solve(mesh); });
  c.field("max_iterations", &PyFemSolver::max_iterations, "Upper bound on iterations.");
  c.field("tolerance", &PyFemSolver::tolerance, "Residual-norm tolerance.");
}

// Extraction order is not a promise of ascending frequency. Sort the frequencies, and carry the
// mode indices along, before calling one of them the lowest.
BIND_CLASS(kinetra::solids::fem::ModalAnalysisResult, "ModalAnalysisResult") {
  c.doc("Natural frequencies (rad/s) and mode shapes, in extraction order.");
  c.prop("natural_frequencies", "Natural frequencies in rad/s.",
         [](const ModalAnalysisResult& r) { return r.natural_frequencies; });
  c.prop("num_modes", "Number of extracted modes.",
         [](const ModalAnalysisResult& r) { return r.num_modes; });
  // Converts from rad/s by dividing by 2 pi: 62.83 rad/s is about 10 Hz, which period_s reports as
  // about 0.1 s.
  c.method("frequency_hz($self, i)", "Frequency of mode i in Hz, or None.",
           [](const ModalAnalysisResult& r, size_t i) { return r.frequency_hz(i); });
  c.method("period_s($self, i)", "Period of mode i in seconds, or None.",
           [](const ModalAnalysisResult& r, size_t i) { return r.period_s(i); });
  c.method("mode_shape($self, i)", "Shape of mode i (2N values), or None.",
           [](const ModalAnalysisResult& r, size_t i) { return r.mode_shape(i); });
}

BIND_CLASS(kinetra::solids::fem::ModalAnalyzer, "ModalAnalyzer") {
  c.doc("Power iteration with deflation on the constrained stiffness matrix.");
  // Starts from a default-built analyzer and sets one member, so max_iter and tolerance keep the
  // defaults of the type. Python can adjust them afterwards through the fields below.
  c.ctor("ModalAnalyzer(num_modes)", [](size_t num_modes) {
    ModalAnalyzer a;
    a.num_modes = num_modes;
    return a;
  });
  // Loop over num_modes of the result, which counts extracted modes, not over num_modes of the
  // analyzer, which is the number requested.
  c.method("analyze($self, mesh)", "Extract modes; None when the mesh has no nodes or elements.",
           [](const ModalAnalyzer& a, const PyFemMesh& mesh) { return a.analyze(mesh); });
  c.field("num_modes", &ModalAnalyzer::num_modes, "Number of modes requested.");
  // The bound applies to each mode separately, so 5 modes with a limit of 1000 may take up to 5000
  // passes.
  c.field("max_iter", &ModalAnalyzer::max_iter, "Power-iteration passes allowed per mode.");
  c.field("tolerance", &ModalAnalyzer::tolerance, "Eigenvalue change that settles a mode.");
}

namespace kinetra::python {

// A newly bound type needs both a BIND_CLASS body above and an add_class line here. The using
// declarations at the top of the file let these lines name the engine types without their
// namespace. The module is attached to the parent once its classes are in place.
void register_fem_module(Module& parent) {
  Module m = Module::create("fem");
  m.add_class<PyFemMaterial>();
  m.add_class<PyFemNode>();
  m.add_class<PyFemElement>();
  m.add_class<PyFemDirichletBC>();
  m.add_class<PyFemNodalForce>();
  m.add_class<PyFemMesh>();
  m.add_class<PyFemSolveResult>();
  m.add_class<PyFemSolver>();
  m.add_class<ModalAnalysisResult>();
  m.add_class<ModalAnalyzer>();
  parent.add_submodule(m);
}

}  // namespace kinetra::python
