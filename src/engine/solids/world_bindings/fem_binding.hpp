// Flat-array facade over the plane-stress mesh and solver: build with plain numbers, solve,
// read results back as flat lists. The last result stays readable until the next solve.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/solids/fem/mesh.hpp"
#include "engine/solids/fem/solver.hpp"

namespace kinetra::solids::world_bindings {

class PyFemBinding {
 public:
  size_t add_node(double x, double y);
  size_t add_tri_element(size_t n0, size_t n1, size_t n2);
  size_t add_tri_element_with_material(size_t n0, size_t n1, size_t n2, size_t material_id,
                                       double thickness);
  size_t add_material(const fem::PyFemMaterial& material);
  size_t node_count() const { return mesh_.nodes.size(); }
  size_t element_count() const { return mesh_.elements.size(); }
  void pin_node(size_t node);
  void add_dirichlet_bc(const fem::PyFemDirichletBC& bc) { mesh_.constraints.push_back(bc); }
  void apply_nodal_force(size_t node, double fx, double fy);
  /// True when the solve produced a result (converged or not). Out-of-range element nodes or
  /// condition dofs are refused by the solver with Panic before anything is stored.
  bool solve();
  std::vector<double> get_displacement_flat() const;
  std::vector<double> get_stress_flat() const;
  double max_von_mises_stress() const;
  bool last_solve_converged() const { return last_result_ && last_result_->converged; }

  const fem::PyFemMesh& mesh() const { return mesh_; }

 private:
  fem::PyFemMesh mesh_;
  std::optional<fem::PyFemSolveResult> last_result_;
  fem::PyFemSolver solver_;
};

/// Running maximum from -inf that skips NaN, then the larger of it and 0.0.
double max_stress_or_zero(const std::vector<double>& stresses);

}  // namespace kinetra::solids::world_bindings
