// A plane-stress model: nodes, triangles, materials, displacement constraints and nodal loads.
// Items are only appended; indices are compared with the other lists only where they are used.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/solids/fem/records.hpp"

namespace kinetra::solids::fem {

class PyFemMesh {
 public:
  PyFemMesh() : materials{PyFemMaterial::steel()} {}

  size_t add_node(double x, double y);
  size_t add_element(size_t n0, size_t n1, size_t n2);
  size_t add_element_with_material(size_t n0, size_t n1, size_t n2, size_t material_id,
                                   double thickness);
  size_t add_material(const PyFemMaterial& m);
  void add_dirichlet_bc(const PyFemDirichletBC& bc) { constraints.push_back(bc); }
  void pin_node(size_t node);
  void apply_nodal_force(size_t node, double fx, double fy) { loads.push_back({node, fx, fy}); }
  void pin_left_boundary(double tol);
  /// Appends a structured grid; throws std::bad_alloc (before appending) when it cannot fit.
  size_t build_rectangle(const std::vector<double>& domain, const std::vector<size_t>& grid,
                         size_t material_id, double thickness);

  size_t num_nodes() const { return nodes.size(); }
  size_t num_elements() const { return elements.size(); }
  size_t num_dofs() const { return 2 * nodes.size(); }
  /// Signed area; Panic for an element index or node index out of range.
  double element_area(size_t e) const;
  std::optional<std::array<double, 2>> element_centroid(size_t e) const;
  double total_area() const;
  std::optional<std::array<double, 4>> bounding_box() const;
  std::optional<size_t> closest_node(double px, double py) const;
  std::vector<size_t> left_boundary_nodes(double tol) const;
  std::vector<size_t> right_boundary_nodes(double tol) const;

  /// Panic unless every node index of element e is below the node count.
  void check_element_nodes(size_t e) const;

  std::vector<std::array<double, 2>> nodes;
  std::vector<PyFemElement> elements;
  std::vector<PyFemMaterial> materials;
  std::vector<PyFemDirichletBC> constraints;
  std::vector<PyFemNodalForce> loads;
};

/// Signed area 0.5((x1 - x0)(y2 - y0) - (y1 - y0)(x2 - x0)).
double signed_area(const std::array<double, 2>& p0, const std::array<double, 2>& p1,
                   const std::array<double, 2>& p2);

}  // namespace kinetra::solids::fem
