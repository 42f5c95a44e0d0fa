/*
 * Computes closed-form measures for origin-centred primitives, and mesh-based measures for the box
 * built around a point set. The primitives switch on their kind to read the shared parameter
 * array, with heights and box sizes held as halves. The box is stored as vertices and a triangle
 * index list, and its volume and area are summed from those triangles, so they follow any change
 * made to the public arrays.
 */
#include "engine/geometry/shapes.hpp"

#include <cmath>

#include "engine/common/constants.hpp"
#include "engine/common/errors.hpp"
#include "engine/geometry/numeric.hpp"

namespace kinetra::geometry {

double PyShapeWrapper::volume() const {
  const double a = p[0], b = p[1], c = p[2];
  switch (kind) {
    case ShapeKind::Sphere:
      return kFourThirdsPi * (a * a * a);
    case ShapeKind::Box:
      return 8.0 * a * b * c;
    case ShapeKind::Capsule:
      // Two half spheres make 4/3 * pi * r^3 and the straight part, 2 * half_height long, makes
      // the rest. The half height leaves out the caps.
      return kPi * (a * a) * (4.0 * a / 3.0 + 2.0 * b);
    case ShapeKind::Cylinder:
      return kTwoPi * (a * a) * b;
    case ShapeKind::Cone:
      return kPiOver3 * (a * a) * (2.0 * b);
    case ShapeKind::Torus:
      return kTwoPiSq * a * (b * b);
  }
  return 0.0;
}

double PyShapeWrapper::surface_area() const {
  const double a = p[0], b = p[1], c = p[2];
  switch (kind) {
    case ShapeKind::Sphere:
      return kFourPi * (a * a);
    case ShapeKind::Box:
      return 8.0 * (a * b + b * c + a * c);
    case ShapeKind::Capsule:
      return kFourPi * (a * a) + kFourPi * a * b;
    case ShapeKind::Cylinder:
      return kTwoPi * a * (2.0 * b + a);
    case ShapeKind::Cone: {
      const double h2 = 2.0 * b;
      // The slant runs from rim to apex over the full height: radius 3 and half height 2 give h2 =
      // 4, s = 5 and an area of 24 * pi, base included.
      const double s = std::sqrt(h2 * h2 + a * a);
      return kPi * a * (s + a);
    }
    case ShapeKind::Torus:
      return kFourPiSq * a * b;
  }
  return 0.0;
}

// Capsule, cylinder and cone stand along y, and the torus ring lies in the xz plane, so its y
// extent is just the minor radius.
Vec3 PyShapeWrapper::half_extents() const {
  const double a = p[0], b = p[1], c = p[2];
  switch (kind) {
    case ShapeKind::Sphere:
      return {a, a, a};
    case ShapeKind::Box:
      return {a, b, c};
    case ShapeKind::Capsule:
      return {a, b + a, a};
    case ShapeKind::Cylinder:
    case ShapeKind::Cone:
      return {a, b, a};
    case ShapeKind::Torus:
      return {a + b, b, a + b};
  }
  return {0.0, 0.0, 0.0};
}

PyConvexHull PyConvexHull::from_points(const std::vector<Vec3>& points) {
  PyConvexHull h;
  if (points.empty()) return h;
  Vec3 lo = points[0], hi = points[0];
  for (const Vec3& q : points) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = min_skip_nan(lo[a], q[a]);
      hi[a] = max_skip_nan(hi[a], q[a]);
    }
  }
  const double x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
  // Vertices 0 to 3 go round the z0 side and 4 to 7 repeat them at z1; the face list below relies
  // on this order. Coinciding points still give eight vertices.
  h.vertices = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
  h.faces = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 5, 1, 0, 4, 5,
             2, 7, 3, 2, 6, 7, 0, 3, 7, 0, 7, 4, 1, 5, 6, 1, 6, 2};
  return h;
}

const Vec3& PyConvexHull::at(uint64_t i) const {
  if (i >= vertices.size()) throw Panic("hull face index beyond its vertices");
  return vertices[i];
}

// Sums signed tetrahedra from the origin to each triangle. This needs consistent winding; the
// built faces wind inwards, so the sum is negative and fabs restores the sign. Leftover indices
// after the last full triple are ignored.
double PyConvexHull::volume() const {
  if (faces.size() < 3) return 0.0;
  double s = 0.0;
  for (size_t t = 0; t + 3 <= faces.size(); t += 3) {
    s += dot(at(faces[t]), cross(at(faces[t + 1]), at(faces[t + 2])));
  }
  return std::fabs(s / 6.0);
}

double PyConvexHull::surface_area() const {
  if (faces.size() < 3) return 0.0;
  double s = 0.0;
  for (size_t t = 0; t + 3 <= faces.size(); t += 3) {
    const Vec3& a = at(faces[t]);
    s += 0.5 * length(cross(sub(at(faces[t + 1]), a), sub(at(faces[t + 2]), a)));
  }
  return s;
}

namespace {

// The center is the mean of the vertices and the radius reaches the farthest one. An empty list
// would divide by zero, so the caller rules it out.
void bounding_sphere(const std::vector<Vec3>& vs, Vec3& c, double& r) {
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (const Vec3& v : vs) {
    sx += v[0];
    sy += v[1];
    sz += v[2];
  }
  const double n = static_cast<double>(vs.size());
  c = {sx / n, sy / n, sz / n};
  r = 0.0;
  for (const Vec3& v : vs) r = std::fmax(r, length(sub(v, c)));
}

}  // namespace

bool PyConvexHull::gjk_overlap(const PyConvexHull& other) const {
  if (vertices.empty() || other.vertices.empty()) return false;
  Vec3 c1, c2;
  double r1, r2;
  bounding_sphere(vertices, c1, r1);
  bounding_sphere(other.vertices, c2, r2);
  // Strict, so spheres that just touch do not overlap. True speaks for the spheres, not the boxes:
  // unit cubes with centers 1.5 apart along x have radii of about 0.866 each, and 1.73 > 1.5.
  return r1 + r2 > length(sub(c1, c2));
}

}  // namespace kinetra::geometry
