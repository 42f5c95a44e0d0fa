// The world's bar truss: FemBarElement and PyFemAssembly.
#include <array>

#include "bind/bind.hpp"
#include "engine/solids/truss/assembly.hpp"

namespace truss = kinetra::solids::truss;

// Exposes a direct bar-structure solver to Python through thin lambdas that forward to the engine.
// The caller sizes the assembly by node count, appends bars, adds loads and supports, then calls
// assemble before solve, because solve works on the matrix that assemble builds. Displacements and
// bar forces are read back after that.
BIND_CLASS(kinetra::solids::truss::FemBarElement, "FemBarElement") {
  using B = truss::FemBarElement;
  c.doc("A two-node bar of a PyFemAssembly: node indices, axial stiffness EA (N) and length (m).");
  c.field("nodes", &B::nodes, "The two node indices [a, b].");
  c.field("ea", &B::ea, "Axial stiffness E*A (N).");
  c.field("length", &B::length, "Undeformed length (m).");
}

BIND_CLASS(kinetra::solids::truss::PyFemAssembly, "PyFemAssembly") {
  using A = truss::PyFemAssembly;
  c.doc(
      "Direct solver for a structure of two-node bars: three degrees of freedom per node, axial "
      "stiffness on the x degrees of freedom, dense Gaussian elimination.");
  // The node count fixes the size of the system: 3 nodes give 9 degrees of freedom, so valid dof
  // arguments run from 0 to 8.
  c.ctor("PyFemAssembly(n_nodes)", [](size_t n_nodes) { return A(n_nodes); });
  c.prop("n_dofs", "Number of degrees of freedom (3 per node).",
         [](const A& a) { return a.n_dofs(); });
  c.method("add_bar_element($self, node_a, node_b, ea, length)", "Append a bar.",
           [](A& a, size_t na, size_t nb, double ea, double length) {
             a.add_bar_element(na, nb, ea, length);
           });
  // Loads accumulate, so 5.0 followed by 2.0 on one dof leaves 7.0. Nothing is returned, so a
  // mistyped index goes unreported here.
  c.method("apply_force($self, dof, force)",
           "Add a force to a degree of freedom (ignored when out of range).",
           [](A& a, size_t dof, double f) { a.apply_force(dof, f); });
  c.method("fix_dof($self, dof)", "Fix a degree of freedom at zero (ignored when out of range).",
           [](A& a, size_t dof) { a.fix_dof(dof); });
  c.method("assemble($self)", "Build the stiffness matrix.", [](A& a) { a.assemble(); });
  // Failure comes back as a bool, so the caller must test it before trusting the displacements.
  c.method("solve($self)", "Solve K u = f; False when there is nothing to solve or it is singular.",
           [](A& a) { return a.solve(); });
  c.method("displacement($self, dof)",
           "Displacement of a degree of freedom (0.0 when out of range).",
           [](const A& a, size_t dof) { return a.displacement(dof); });
  c.method("all_displacements($self)", "Every displacement, in degree-of-freedom order.",
           [](const A& a) { return a.all_displacements(); });
  c.method("element_force($self, elem_idx)", "Axial force of a bar (N), or None.",
           [](const A& a, size_t e) { return a.element_force(e); });
}
