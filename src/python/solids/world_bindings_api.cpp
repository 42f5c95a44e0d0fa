// The world's flat-array bindings over the fem solver and the md simulation.
#include <vector>

#include "bind/bind.hpp"
#include "engine/solids/world_bindings/fem_binding.hpp"
#include "engine/solids/world_bindings/md_binding.hpp"
#include "python/solids/types.hpp"

namespace wb = kinetra::solids::world_bindings;
using kinetra::solids::fem::PyFemDirichletBC;
using kinetra::solids::fem::PyFemMaterial;
using kinetra::solids::md::PyMdConfig;

// Puts two solvers behind plain numbers and lists, so Python needs few wrapper objects. The
// finite-element side collects nodes, triangles, materials, constraints and loads by index, and
// solve stores a result that the getters then read. The molecular-dynamics side is built from a
// configuration, filled with atoms and advanced in time, and its getters report the current state.
// Flat lists are interleaved by node or atom, so an entry is found by multiplying its index by the
// number of components.
BIND_CLASS(kinetra::solids::world_bindings::PyFemBinding, "PyFemBinding") {
  using B = wb::PyFemBinding;
  c.doc(
      "Plane-stress finite elements through flat arrays: build a mesh with plain numbers, "
      "solve, and read displacements [ux0, uy0, ux1, ...] and element stresses back as lists.");
  c.ctor("PyFemBinding()", [] { return B(); });
  c.method("add_node($self, x, y)", "Append a node; returns its index.",
           [](B& b, double x, double y) { return b.add_node(x, y); });
  // The arguments are node indices as returned by add_node. Use the longer form below when
  // material or thickness differ from the defaults.
  c.method("add_tri_element($self, n0, n1, n2)",
           "Append a triangle of material 0 and thickness 1.0; returns its index.",
           [](B& b, size_t n0, size_t n1, size_t n2) { return b.add_tri_element(n0, n1, n2); });
  c.method("add_tri_element_with_material($self, n0, n1, n2, material_id, thickness)",
           "Append a triangle with a material and thickness; returns its index.",
           [](B& b, size_t n0, size_t n1, size_t n2, size_t material_id, double thickness) {
             return b.add_tri_element_with_material(n0, n1, n2, material_id, thickness);
           });
  // Since index 0 is taken by the built-in steel, the first material added gets index 1. That
  // index is what add_tri_element_with_material expects as material_id.
  c.method("add_material($self, material)",
           "Append a copy of a PyFemMaterial; returns its index (0 is the built-in steel).",
           [](B& b, const PyFemMaterial& m) { return b.add_material(m); });
  c.method("node_count($self)", "Number of nodes.", [](const B& b) { return b.node_count(); });
  c.method("element_count($self)", "Number of elements.",
           [](const B& b) { return b.element_count(); });
  c.method("pin_node($self, node)", "Fix both displacements of a node at 0 (x first).",
           [](B& b, size_t node) { b.pin_node(node); });
  // Takes a full constraint object, for cases pin_node cannot express because it fixes both
  // directions at zero.
  c.method("add_dirichlet_bc($self, bc)", "Append a copy of a displacement constraint.",
           [](B& b, const PyFemDirichletBC& bc) { b.add_dirichlet_bc(bc); });
  c.method("apply_nodal_force($self, node, fx, fy)", "Append a nodal load.",
           [](B& b, size_t node, double fx, double fy) { b.apply_nodal_force(node, fx, fy); });
  // True says that a solve ran, not that it converged; ask last_solve_converged for that. The
  // getters below read the stored result, so changes to the mesh or loads show up only after
  // another solve.
  c.method("solve($self)",
           "Solve the mesh and keep the result; False when it has no nodes or no elements.",
           [](B& b) { return b.solve(); });
  // The values of node 4 sit at positions 8 (x) and 9 (y).
  c.method("get_displacement_flat($self)", "Displacements of the last result, two per node.",
           [](const B& b) { return b.get_displacement_flat(); });
  c.method("get_stress_flat($self)", "Von Mises stresses of the last result, one per element.",
           [](const B& b) { return b.get_stress_flat(); });
  // Skipping NaN means a broken element does not show in this number. A result of 0.0 can mean an
  // unstressed mesh as well as no result, so look at get_stress_flat when the difference matters.
  c.method("max_von_mises_stress($self)",
           "Largest stress of the last result (NaN skipped), or 0.0.",
           [](const B& b) { return b.max_von_mises_stress(); });
  c.method("last_solve_converged($self)", "Whether the last result converged.",
           [](const B& b) { return b.last_solve_converged(); });
}

// Wraps a simulation that keeps its own atoms, clock and step counter between calls.
BIND_CLASS(kinetra::solids::world_bindings::PyMdBinding, "PyMdBinding") {
  using B = wb::PyMdBinding;
  c.doc(
      "Lennard-Jones molecular dynamics through flat arrays, in reduced units: atoms go in as "
      "numbers, positions, velocities and energies come back as lists.");
  // The configuration is taken by value, so the binding is built from this call's own copy.
  c.ctor("PyMdBinding(config)", [](PyMdConfig config) { return B(config); });
  c.static_method("new_default()", "A binding with the reduced-argon configuration.",
                  [] { return B::new_default(); });
  c.method("add_atom($self, x, y, z, vx, vy, vz, atom_type)", "Append an atom; returns its index.",
           [](B& b, double x, double y, double z, double vx, double vy, double vz, uint32_t t) {
             return b.add_atom(x, y, z, vx, vy, vz, t);
           });
  c.method("atom_count($self)", "Number of atoms.", [](const B& b) { return b.atom_count(); });
  c.method("step($self, dt)", "Advance one velocity-Verlet step.",
           [](B& b, double dt) { b.step(dt); });
  // Ten steps with dt 0.005 advance the simulated time by 0.05 in one call from Python, instead of
  // ten calls to step.
  c.method("run_steps($self, n_steps, dt)", "Advance n_steps steps.",
           [](B& b, uint32_t n, double dt) { b.run_steps(n, dt); });
  // Three numbers per atom: atom 2 occupies positions 6 to 8. The velocity list has the same
  // layout, so one offset serves both.
  c.method("get_positions_flat($self)", "Positions [x0, y0, z0, x1, ...].",
           [](const B& b) { return b.positions_flat(); });
  c.method("get_velocities_flat($self)", "Velocities [vx0, vy0, vz0, vx1, ...].",
           [](const B& b) { return b.velocities_flat(); });
  // Takes a mutable reference, unlike the other getters of this class, so it cannot be called on a
  // const binding.
  c.method("get_energies($self)", "[kinetic, potential, total].",
           [](B& b) { return b.energies(); });
  // In reduced units no Boltzmann constant appears: 100 atoms with kinetic energy 150 give 300 /
  // 300 = 1.0.
  c.method("get_temperature($self)", "Instantaneous temperature 2K / (3N).",
           [](const B& b) { return b.temperature(); });
  c.method("elapsed_time($self)", "Simulated time.", [](const B& b) { return b.elapsed_time(); });
  c.method("step_count($self)", "Number of steps taken.",
           [](const B& b) { return b.step_count(); });
  c.method("set_thermostat_enabled($self, enabled)", "Switch the velocity-rescaling thermostat.",
           [](B& b, bool enabled) { b.set_thermostat_enabled(enabled); });
  // The target is set separately from the on/off switch above, so a caller who wants temperature
  // control uses both methods.
  c.method("set_target_temperature($self, temp)",
           "Set the thermostat target (negative and NaN give 0.0).",
           [](B& b, double t) { b.set_target_temperature(t); });
}
