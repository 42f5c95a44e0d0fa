// Collider record of the rigid toolkit: a shape kind, its sizes, surface coefficients, an offset.
#pragma once

#include <string>

#include "engine/common/vec.hpp"

namespace kinetra::dynamics::rigid {

/// Shape kinds of the rigid toolkit's colliders; numbered on their own, apart from the world's.
enum class ShapeType { Sphere, Box, Capsule, ConvexHull, TriMesh };

/// The bare variant name ("Sphere", ...).
const char* shape_type_name(ShapeType t);

struct Collider {
  ShapeType shape = ShapeType::Sphere;
  /// [hx, hy, hz] for a box; [radius, half_height, 0] for a capsule.
  Vec3 half_extents{0.5, 0.5, 0.5};
  double radius = 0.5;
  double friction = 0.5;
  double restitution = 0.3;
  Vec3 offset{0.0, 0.0, 0.0};
  bool is_sensor = false;

  static Collider sphere(double radius, double friction, double restitution);
  static Collider box(double hx, double hy, double hz);
  static Collider capsule(double radius, double half_height);

  /// Signed volume estimate of the current shape; 0 for hulls and meshes, which carry no geometry.
  double volume() const;
  std::string repr() const;
};

}  // namespace kinetra::dynamics::rigid
