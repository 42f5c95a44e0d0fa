// Constant-strain triangle stiffness and the global stiffness matrix of a mesh, shared by the
// static solver and the modal analyzer.
#pragma once

#include <array>

#include "engine/solids/fem/mesh.hpp"
#include "engine/solids/fem/sparse.hpp"

namespace kinetra::solids::fem {

struct ElementGeometry {
  double area;  // signed
  double b[3];  // y differences
  double c[3];  // x differences
  bool degenerate() const;
};

ElementGeometry element_geometry(const PyFemMesh& mesh, const PyFemElement& el);
/// The element's material, or material 0 when its index names none.
const PyFemMaterial& element_material(const PyFemMesh& mesh, const PyFemElement& el);
/// Ke = t |A| B^T D B in the local order (ux0, uy0, ux1, uy1, ux2, uy2), row-major.
std::array<double, 36> element_stiffness(const ElementGeometry& g, const PyFemMaterial& m,
                                         double thickness);

/// Panic when an element names a node index not below the node count, or when a constraint on
/// a node of the mesh names a degree of freedom past the last one. Runs before any work.
void validate_indices(const PyFemMesh& mesh);

/// The global stiffness: element contributions summed per entry in element order. Every
/// constrained degree of freedom also gets a stored diagonal entry.
CsrMatrix assemble_stiffness(const PyFemMesh& mesh);

}  // namespace kinetra::solids::fem
