// Small geometry records of the world submodule: a box, a sphere and a vertex-list hull. They hold
// no reference to a world and enforce no invariant.
#pragma once

#include <optional>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::world {

/// Axis-aligned box; `min` may lie above `max` on an axis.
struct PyAabb {
  Vec3 min{0.0, 0.0, 0.0};
  Vec3 max{0.0, 0.0, 0.0};

  static PyAabb unit();
  static PyAabb from_center_half_extents(const Vec3& center, const Vec3& he);
  Vec3 center() const;
  Vec3 half_extents() const;
  double surface_area() const;
  double volume() const;
  bool contains_point(const Vec3& p) const;
  bool intersects(const PyAabb& other) const;
  PyAabb merged(const PyAabb& other) const;
};

/// Sphere for geometric queries; only the constructor raises the radius to zero.
struct PySphere {
  Vec3 center{0.0, 0.0, 0.0};
  double radius = 0.0;

  static PySphere make(const Vec3& center, double radius);
  static PySphere unit();
  double surface_area() const;
  double volume() const;
  bool contains_point(const Vec3& p) const;
  double signed_distance(const Vec3& p) const;
  bool overlaps(const PySphere& other) const;
  PyAabb aabb() const;
};

/// Vertices that the caller says are convex; the queries never compute a hull.
struct PyConvexHull {
  std::vector<Vec3> vertices;

  static PyConvexHull unit_cube();
  size_t vertex_count() const { return vertices.size(); }
  std::optional<PyAabb> aabb() const;
  std::optional<Vec3> centroid() const;
  bool may_contain_point(const Vec3& p) const;
  std::optional<Vec3> support(const Vec3& d) const;
};

}  // namespace kinetra::world
