/*
 * Builds colliders for spheres, boxes and capsules and computes their volume from the stored
 * sizes. The factories fill both radius and half_extents, but volume() reads only those its shape
 * needs, so a later change to a size must reach the right field.
 */
#include "engine/dynamics/rigid/collider.hpp"

#include <cmath>

#include "engine/common/constants.hpp"
#include "engine/common/text.hpp"

namespace kinetra::dynamics::rigid {

namespace {

// The smaller operand; a NaN operand is passed over.
double min_skip_nan(double a, double b) {
  // Needed because b < a is false when a is NaN, which would hand the NaN back.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}

}  // namespace

const char* shape_type_name(ShapeType t) {
  switch (t) {
    case ShapeType::Sphere:
      return "Sphere";
    case ShapeType::Box:
      return "Box";
    case ShapeType::Capsule:
      return "Capsule";
    case ShapeType::ConvexHull:
      return "ConvexHull";
    case ShapeType::TriMesh:
      return "TriMesh";
  }
  return "Sphere";
}

// The shape is left at its default, Sphere.
Collider Collider::sphere(double radius, double friction, double restitution) {
  Collider c;
  c.half_extents = {radius, radius, radius};
  c.radius = radius;
  c.friction = friction;
  c.restitution = restitution;
  return c;
}

Collider Collider::box(double hx, double hy, double hz) {
  Collider c;
  c.shape = ShapeType::Box;
  c.half_extents = {hx, hy, hz};
  // The radius of a box is its smallest half extent: (1, 0.5, 2) gives 0.5.
  c.radius = min_skip_nan(min_skip_nan(hx, hy), hz);
  return c;
}

Collider Collider::capsule(double radius, double half_height) {
  Collider c;
  c.shape = ShapeType::Capsule;
  c.half_extents = {radius, half_height, 0.0};
  c.radius = radius;
  return c;
}

double Collider::volume() const {
  const double r = radius;
  switch (shape) {
    case ShapeType::Sphere:
      return r * r * r * kFourThirdsPi;
    case ShapeType::Box:
      return 8.0 * half_extents[0] * half_extents[1] * half_extents[2];
    case ShapeType::Capsule: {
      const double h = half_extents[1];
      // Cylinder of height 2h plus the two caps, which make one full sphere; half_height thus
      // leaves the caps out. For r = 1 and h = 1 this is 2π + 4π/3, about 10.47.
      return 2.0 * h * (kPi * r * r) + r * kFourThirdsPi * r * r;
    }
    case ShapeType::ConvexHull:
    case ShapeType::TriMesh:
      return 0.0;
  }
  return 0.0;
}

std::string Collider::repr() const {
  return text::format("PyCollider(shape={}, radius={})", shape_type_name(shape), radius);
}

}  // namespace kinetra::dynamics::rigid
