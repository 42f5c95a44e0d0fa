// Analytic primitives centred at the origin, and the box hull of a point set.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::geometry {

enum class ShapeKind { Sphere, Box, Capsule, Cylinder, Cone, Torus };

class PyShapeWrapper {
 public:
  ShapeKind kind = ShapeKind::Sphere;
  /// sphere: r; box: hx, hy, hz; capsule/cylinder/cone: r, half_height; torus: major, minor.
  std::array<double, 3> p{0.0, 0.0, 0.0};

  static PyShapeWrapper sphere(double r) { return {ShapeKind::Sphere, {r, 0.0, 0.0}}; }
  static PyShapeWrapper box_shape(double hx, double hy, double hz) {
    return {ShapeKind::Box, {hx, hy, hz}};
  }
  static PyShapeWrapper capsule(double r, double h) { return {ShapeKind::Capsule, {r, h, 0.0}}; }
  static PyShapeWrapper cylinder(double r, double h) { return {ShapeKind::Cylinder, {r, h, 0.0}}; }
  static PyShapeWrapper cone(double r, double h) { return {ShapeKind::Cone, {r, h, 0.0}}; }
  static PyShapeWrapper torus(double major, double minor) {
    return {ShapeKind::Torus, {major, minor, 0.0}};
  }

  double volume() const;
  double surface_area() const;
  Vec3 half_extents() const;
};

/// The axis-aligned box around a point set, as a closed triangle surface (not a convex hull).
class PyConvexHull {
 public:
  std::vector<Vec3> vertices;
  std::vector<uint64_t> faces;

  static PyConvexHull from_points(const std::vector<Vec3>& points);
  double volume() const;
  double surface_area() const;
  /// Bounding-sphere overlap test.
  bool gjk_overlap(const PyConvexHull& other) const;

 private:
  const Vec3& at(uint64_t i) const;
};

}  // namespace kinetra::geometry
