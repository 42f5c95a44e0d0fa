/*
 * Builds a plane-stress mesh from plain numbers, hands it to the solver and reads the stored
 * result back as flat lists. The add methods append to the mesh and return the new entry's index,
 * which later calls use to refer to it. Nodes, elements, materials, constraints and loads must be
 * in place before solve, since the getters read the last stored result and not the current mesh.
 */
#include "engine/solids/world_bindings/fem_binding.hpp"

#include <cmath>
#include <limits>

namespace kinetra::solids::world_bindings {

size_t PyFemBinding::add_node(double x, double y) {
  const size_t i = mesh_.nodes.size();
  mesh_.nodes.push_back({x, y});
  return i;
}

size_t PyFemBinding::add_tri_element(size_t n0, size_t n1, size_t n2) {
  // Uses material index 0 and unit thickness; the index is stored without checking that such a
  // material has been added.
  return add_tri_element_with_material(n0, n1, n2, 0, 1.0);
}

size_t PyFemBinding::add_tri_element_with_material(size_t n0, size_t n1, size_t n2,
                                                   size_t material_id, double thickness) {
  const size_t e = mesh_.elements.size();
  mesh_.elements.push_back({n0, n1, n2, material_id, thickness});
  return e;
}

size_t PyFemBinding::add_material(const fem::PyFemMaterial& material) {
  const size_t m = mesh_.materials.size();
  mesh_.materials.push_back({material.young_modulus, material.poisson_ratio, material.density});
  return m;
}

void PyFemBinding::pin_node(size_t node) {
  // One constraint per in-plane direction, dofs 0 and 1, both held at zero displacement.
  mesh_.constraints.push_back({node, 0, 0.0});
  mesh_.constraints.push_back({node, 1, 0.0});
}

void PyFemBinding::apply_nodal_force(size_t node, double fx, double fy) {
  mesh_.loads.push_back({node, fx, fy});
}

bool PyFemBinding::solve() {
  std::optional<fem::PyFemSolveResult> r =
      fem::PyFemSolver::solve(mesh_, solver_.max_iterations, solver_.tolerance);
  // Returning before the assignment keeps the earlier result readable when no new one was
  // produced.
  if (!r) return false;
  last_result_ = std::move(r);
  return true;
}

std::vector<double> PyFemBinding::get_displacement_flat() const {
  return last_result_ ? last_result_->displacements : std::vector<double>{};
}

std::vector<double> PyFemBinding::get_stress_flat() const {
  return last_result_ ? last_result_->von_mises_stress : std::vector<double>{};
}

double PyFemBinding::max_von_mises_stress() const {
  return last_result_ ? max_stress_or_zero(last_result_->von_mises_stress) : 0.0;
}

double max_stress_or_zero(const std::vector<double>& stresses) {
  // NaN entries are passed over, so {NaN, 3, 5} gives 5. An empty or all-NaN list leaves -inf
  // here, which the final comparison turns into 0.0.
  double m = -std::numeric_limits<double>::infinity();
  for (double s : stresses) {
    if (std::isnan(m))
      m = s;
    else if (!std::isnan(s) && s > m)
      m = s;
  }
  if (std::isnan(m)) return 0.0;
  return m > 0.0 ? m : 0.0;
}

}  // namespace kinetra::solids::world_bindings
