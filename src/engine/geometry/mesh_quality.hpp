// Per-triangle quality measures of a mesh, and a similarity transform of points and meshes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/geometry/triangle_mesh.hpp"

namespace kinetra::geometry {

class PyMeshQuality {
 public:
  std::vector<double> aspect_ratios;
  std::vector<double> jacobians;
  std::vector<double> skewness;
  std::vector<double> areas;

  static PyMeshQuality compute(const PyTriangleMesh& mesh);
  /// Indices of at most `n` triangles with the largest finite aspect ratios, worst first.
  std::vector<uint64_t> worst_elements(uint64_t n) const;
  double mean_aspect_ratio() const;
};

class PyGeometryTransform {
 public:
  Vec3 translation{0.0, 0.0, 0.0};
  Vec3 axis{0.0, 1.0, 0.0};
  double angle = 0.0;
  double scale = 1.0;

  static PyGeometryTransform identity() { return PyGeometryTransform(); }
  PyGeometryTransform translate(const std::vector<double>& t);
  PyGeometryTransform rotate(const std::vector<double>& axis, double angle);
  PyGeometryTransform with_scale(double s);
  Vec3 apply_point(const std::vector<double>& p) const;
  Vec3 apply(const Vec3& p) const;
  void apply_to_mesh(PyTriangleMesh& mesh) const;
};

}  // namespace kinetra::geometry
