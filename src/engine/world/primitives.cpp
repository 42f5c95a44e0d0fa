/*
 * Measures, containment and overlap tests for axis-aligned boxes, spheres and vertex sets. Spheres
 * and hulls can be reduced to a bounding box, and the hull's point test goes no further than that
 * box. Touching counts as contained or overlapping throughout. Boxes are not checked for min <=
 * max, so an inverted one can exist and each method meets it in its own way.
 */
#include "engine/world/primitives.hpp"

#include <cmath>

#include "engine/common/constants.hpp"

namespace kinetra::world {

namespace {

// Minimum and maximum that pass over a NaN operand in favour of the other one.
double min_num(double a, double b) {
  // A bare comparison would drop a NaN in b but keep one in a; here NaN comes out only when both
  // are NaN.
  return std::isnan(a) ? b : (std::isnan(b) ? a : (b < a ? b : a));
}
double max_num(double a, double b) {
  return std::isnan(a) ? b : (std::isnan(b) ? a : (b > a ? b : a));
}

// Faces count as inside. A NaN coordinate or an inverted box gives false, since some comparison
// fails.
bool inside(const Vec3& lo, const Vec3& hi, const Vec3& p) {
  return lo[0] <= p[0] && p[0] <= hi[0] && lo[1] <= p[1] && p[1] <= hi[1] && lo[2] <= p[2] &&
         p[2] <= hi[2];
}

}  // namespace

PyAabb PyAabb::unit() { return {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}}; }

// A negative half extent yields an inverted box, which contains no point.
PyAabb PyAabb::from_center_half_extents(const Vec3& c, const Vec3& he) {
  return {sub(c, he), add(c, he)};
}

Vec3 PyAabb::center() const {
  return {(min[0] + max[0]) * 0.5, (min[1] + max[1]) * 0.5, (min[2] + max[2]) * 0.5};
}

Vec3 PyAabb::half_extents() const {
  return {(max[0] - min[0]) * 0.5, (max[1] - min[1]) * 0.5, (max[2] - min[2]) * 0.5};
}

double PyAabb::surface_area() const {
  const Vec3 d = sub(max, min);
  return 2.0 * (d[0] * d[1] + d[1] * d[2] + d[2] * d[0]);
}

double PyAabb::volume() const {
  Vec3 d = sub(max, min);
  for (double& e : d) {
    // Without this clamp two inverted axes would cancel out: edges -1, -2 and 3 would give a
    // volume of 6 instead of 0.
    if (e < 0.0 || std::isnan(e)) e = 0.0;
  }
  return d[0] * d[1] * d[2];
}

bool PyAabb::contains_point(const Vec3& p) const { return inside(min, max, p); }

// The intervals must meet on all three axes; [0, 1] and [1, 2] do meet, at 1.
bool PyAabb::intersects(const PyAabb& o) const {
  return min[0] <= o.max[0] && o.min[0] <= max[0] && min[1] <= o.max[1] && o.min[1] <= max[1] &&
         min[2] <= o.max[2] && o.min[2] <= max[2];
}

PyAabb PyAabb::merged(const PyAabb& o) const {
  PyAabb r;
  for (int a = 0; a < 3; ++a) {
    r.min[a] = min_num(min[a], o.min[a]);
    r.max[a] = max_num(max[a], o.max[a]);
  }
  return r;
}

PySphere PySphere::make(const Vec3& center, double radius) {
  // The comparison is false for NaN too, so a negative or NaN radius becomes 0.
  return {center, radius > 0.0 ? radius : 0.0};
}

PySphere PySphere::unit() { return {{0.0, 0.0, 0.0}, 1.0}; }

double PySphere::surface_area() const { return 12.566370614359172 * radius * radius; }

double PySphere::volume() const { return kFourThirdsPi * radius * radius * radius; }

bool PySphere::contains_point(const Vec3& p) const {
  return length_squared(sub(p, center)) <= radius * radius;
}

// Negative inside, 0 on the surface, positive outside: for radius 2, a point 3 from the centre
// gives 1 and the centre itself gives -2.
double PySphere::signed_distance(const Vec3& p) const {
  return std::sqrt(length_squared(sub(p, center))) - radius;
}

bool PySphere::overlaps(const PySphere& o) const {
  const double rs = radius + o.radius;
  // Spheres of radius 1 and 2 with centres 3 apart overlap here (9 <= 9), whereas the contact
  // phase compares strictly and records no contact for them.
  return length_squared(sub(center, o.center)) <= rs * rs;
}

PyAabb PySphere::aabb() const {
  const Vec3 r{radius, radius, radius};
  return {sub(center, r), add(center, r)};
}

PyConvexHull PyConvexHull::unit_cube() {
  return {{{-0.5, -0.5, -0.5},
           {0.5, -0.5, -0.5},
           {0.5, 0.5, -0.5},
           {-0.5, 0.5, -0.5},
           {-0.5, -0.5, 0.5},
           {0.5, -0.5, 0.5},
           {0.5, 0.5, 0.5},
           {-0.5, 0.5, 0.5}}};
}

std::optional<PyAabb> PyConvexHull::aabb() const {
  if (vertices.empty()) return std::nullopt;
  // Starting from a vertex avoids made-up initial bounds; if it holds a NaN, the first number
  // found on that axis replaces it.
  PyAabb b{vertices[0], vertices[0]};
  for (size_t i = 1; i < vertices.size(); ++i) {
    for (int a = 0; a < 3; ++a) {
      b.min[a] = min_num(b.min[a], vertices[i][a]);
      b.max[a] = max_num(b.max[a], vertices[i][a]);
    }
  }
  return b;
}

// The mean of the vertices, not the centre of the enclosed volume: a repeated vertex counts twice
// and pulls the result towards it.
std::optional<Vec3> PyConvexHull::centroid() const {
  if (vertices.empty()) return std::nullopt;
  Vec3 s{0.0, 0.0, 0.0};
  for (const Vec3& v : vertices) s = add(s, v);
  const double n = static_cast<double>(vertices.size());
  return Vec3{s[0] / n, s[1] / n, s[2] / n};
}

// For finite vertices, false is certain but true is not: the tetrahedron of the origin and the
// three unit axis points reports (0.9, 0.9, 0.9) as possible. An empty hull gives false.
bool PyConvexHull::may_contain_point(const Vec3& p) const {
  const auto b = aabb();
  return b && inside(b->min, b->max, p);
}

std::optional<Vec3> PyConvexHull::support(const Vec3& d) const {
  if (vertices.empty()) return std::nullopt;
  const Vec3* best = &vertices[0];
  for (size_t i = 1; i < vertices.size(); ++i) {
    // The negated test lets a later vertex win ties, so the unit cube with d = (1, 0, 0) returns
    // (0.5, 0.5, 0.5), the last of four equals, and a zero d returns the last vertex.
    if (!(dot(*best, d) > dot(vertices[i], d))) best = &vertices[i];
  }
  return *best;
}

}  // namespace kinetra::world
