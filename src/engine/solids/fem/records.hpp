// Value records of the plane-stress finite-element model. Nothing here is validated: indices are
// checked where a solve uses them.
#pragma once

#include <array>
#include <cstddef>

namespace kinetra::solids::fem {

struct PyFemNode {
  double x = 0.0;
  double y = 0.0;
};

/// Linear elastic, isotropic. The density is carried along; no computation reads it.
struct PyFemMaterial {
  double young_modulus = 0.0;
  double poisson_ratio = 0.0;
  double density = 0.0;

  static PyFemMaterial steel() { return {2.0e11, 0.3, 7850.0}; }
  static PyFemMaterial aluminum() { return {7.0e10, 0.33, 2700.0}; }
  static PyFemMaterial rubber() { return {1.0e7, 0.49, 1100.0}; }
  static PyFemMaterial concrete() { return {3.0e10, 0.2, 2400.0}; }

  /// The plane-stress matrix D, row by row.
  std::array<double, 9> plane_stress_d() const {
    const double nu = poisson_ratio;
    const double c = young_modulus / (1.0 - nu * nu);
    return {c, nu * c, 0.0, nu * c, c, 0.0, 0.0, 0.0, (1.0 - nu) * c * 0.5};
  }
};

/// A constant-strain triangle; counter-clockwise nodes give a positive area.
struct PyFemElement {
  size_t n0 = 0, n1 = 0, n2 = 0;
  size_t material_id = 0;
  double thickness = 1.0;
};

/// A prescribed displacement of degree of freedom 2 * node + dof.
struct PyFemDirichletBC {
  size_t node = 0;
  size_t dof = 0;
  double value = 0.0;
};

struct PyFemNodalForce {
  size_t node = 0;
  double fx = 0.0;
  double fy = 0.0;
};

}  // namespace kinetra::solids::fem
