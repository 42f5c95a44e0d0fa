// A one-dimensional bar truss solved directly: three degrees of freedom per node, axial
// stiffness EA/L on the x degrees of freedom only, dense Gaussian elimination.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace kinetra::solids::truss {

struct FemBarElement {
  std::array<size_t, 2> nodes{0, 0};
  double ea = 0.0;
  double length = 0.0;
};

class PyFemAssembly {
 public:
  /// Throws std::bad_alloc when the dense n_dofs x n_dofs system cannot be held.
  explicit PyFemAssembly(size_t n_nodes);

  void add_bar_element(size_t node_a, size_t node_b, double ea, double length);
  void apply_force(size_t dof, double force);
  void fix_dof(size_t dof);
  void assemble();
  /// Elimination that skips rows whose factor is zero where that cannot change a bit.
  bool solve() { return solve_with(false); }
  /// The same elimination with every row update carried out, for checking the fast path.
  bool solve_reference() { return solve_with(true); }
  double displacement(size_t dof) const { return dof < n_dofs_ ? displacements_[dof] : 0.0; }
  const std::vector<double>& all_displacements() const { return displacements_; }
  std::optional<double> element_force(size_t elem_idx) const;

  size_t n_dofs() const { return n_dofs_; }
  bool assembled() const { return assembled_; }
  const std::vector<FemBarElement>& elements() const { return elements_; }

 private:
  double& k(size_t r, size_t c) { return stiffness_[r * n_dofs_ + c]; }
  bool solve_with(bool plain);

  std::vector<FemBarElement> elements_;
  std::vector<double> forces_;
  std::vector<size_t> fixed_dofs_;
  std::vector<double> stiffness_;  // row-major n_dofs x n_dofs
  std::vector<double> displacements_;
  size_t n_dofs_ = 0;
  bool assembled_ = false;
};

}  // namespace kinetra::solids::truss
