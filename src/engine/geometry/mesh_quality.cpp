/*
 * Scores the triangles of a mesh for shape and size, and applies a scale, rotation and translation
 * to points or whole meshes. compute fills four parallel vectors, where entry t belongs to
 * triangle t, and the ranking and the mean then read the aspect ratios. The transform's setters
 * change the object and return a copy of it, so calls can be chained.
 */
#include "engine/geometry/mesh_quality.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/common/constants.hpp"
#include "engine/common/sort.hpp"
#include "engine/geometry/numeric.hpp"

namespace kinetra::geometry {

PyMeshQuality PyMeshQuality::compute(const PyTriangleMesh& mesh) {
  PyMeshQuality q;
  const size_t nt = mesh.triangle_count();
  q.aspect_ratios.reserve(nt);
  q.jacobians.reserve(nt);
  q.skewness.reserve(nt);
  q.areas.reserve(nt);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (size_t t = 0; t < nt; ++t) {
    if (!mesh.valid(t)) {
      // Placeholders keep the vectors aligned with triangle numbers; the NaN is filtered out by
      // worst_elements and mean_aspect_ratio.
      q.aspect_ratios.push_back(nan);
      q.jacobians.push_back(nan);
      q.skewness.push_back(nan);
      q.areas.push_back(0.0);
      continue;
    }
    const Vec3& a = mesh.vertices[mesh.indices[3 * t]];
    const Vec3& b = mesh.vertices[mesh.indices[3 * t + 1]];
    const Vec3& c = mesh.vertices[mesh.indices[3 * t + 2]];
    const Vec3 e1 = sub(b, a), e2 = sub(c, a);
    const double cl = length(cross(e1, e2));
    const double area = 0.5 * cl;
    const double jac = cl < 1e-15 ? 0.0 : cl;
    const double l1 = length(e1), l2 = length(e2), l3 = length(sub(c, b));
    double longest = l1;
    if (l2 > longest) longest = l2;
    if (l3 > longest) longest = l3;
    const double perimeter = l1 + l2 + l3;
    const double r = perimeter == 0.0 ? 0.0 : 2.0 * area / perimeter;
    // Longest side over a multiple of the inscribed radius r, so an equilateral triangle scores 1.
    // Sides 3, 4, 5 give area 6, perimeter 12, r = 1 and a ratio of about 1.44.
    const double aspect = r > 0.0 ? longest / (3.4641016151377544 * r) : kMaxF64;
    const double ll = l1 * l2;
    double cosa = ll > 0.0 ? dot(e1, e2) / ll : 0.0;
    // Rounding can push the quotient just past 1 in magnitude, where acos returns NaN.
    if (cosa < -1.0) cosa = -1.0;
    if (cosa > 1.0) cosa = 1.0;
    const double theta = std::acos(cosa);
    double skew = std::fabs(theta - kPiOver3) / kPiOver3;
    if (!(skew < 1.0)) skew = 1.0;  // min(x, 1), with NaN counted as 1
    q.aspect_ratios.push_back(aspect);
    q.jacobians.push_back(jac);
    q.skewness.push_back(skew);
    q.areas.push_back(area);
  }
  return q;
}

std::vector<uint64_t> PyMeshQuality::worst_elements(uint64_t n) const {
  std::vector<std::pair<uint64_t, double>> pairs;
  for (size_t i = 0; i < aspect_ratios.size(); ++i) {
    // Filtering before the sort keeps NaN out of the comparison, which needs a consistent order.
    if (std::isfinite(aspect_ratios[i])) pairs.push_back({i, aspect_ratios[i]});
  }
  // Largest first: b goes before a when b's ratio is larger.
  stable_merge_sort(pairs, [](const auto& b, const auto& a) { return b.second > a.second; });
  std::vector<uint64_t> out;
  for (size_t i = 0; i < pairs.size() && i < n; ++i) out.push_back(pairs[i].first);
  return out;
}

double PyMeshQuality::mean_aspect_ratio() const {
  double sum = 0.0;
  size_t count = 0;
  for (double a : aspect_ratios) {
    if (std::isfinite(a)) {
      sum += a;
      ++count;
    }
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

PyGeometryTransform PyGeometryTransform::translate(const std::vector<double>& t) {
  if (t.size() >= 3) translation = {t[0], t[1], t[2]};
  return *this;
}

PyGeometryTransform PyGeometryTransform::rotate(const std::vector<double>& ax, double a) {
  // A list shorter than three leaves the old axis in place, while the angle is still replaced.
  if (ax.size() >= 3) {
    const Vec3 v = {ax[0], ax[1], ax[2]};
    const double len = length(v);
    axis = len < 1e-15 ? Vec3{0.0, 0.0, 0.0} : Vec3{v[0] / len, v[1] / len, v[2] / len};
  }
  angle = a;
  return *this;
}

PyGeometryTransform PyGeometryTransform::with_scale(double s) {
  scale = s;
  return *this;
}

// Scales, then rotates about the axis through the origin, then translates. With scale 2, axis +y,
// a quarter turn and translation (0, 0, 5), the point (1, 0, 0) becomes (2, 0, 0), then (0, 0,
// -2), then (0, 0, 3).
Vec3 PyGeometryTransform::apply(const Vec3& p) const {
  const Vec3 v = {scale * p[0], scale * p[1], scale * p[2]};
  const double len = length(axis);
  const Vec3 k =
      len < 1e-15 ? Vec3{0.0, 0.0, 0.0} : Vec3{axis[0] / len, axis[1] / len, axis[2] / len};
  const double c = std::cos(angle), s = std::sin(angle);
  const Vec3 kv = cross(k, v);
  const double kd = dot(k, v);
  const double omc = 1.0 - c;
  Vec3 r;
  for (int i = 0; i < 3; ++i) r[i] = v[i] * c + kv[i] * s + k[i] * kd * omc + translation[i];
  return r;
}

Vec3 PyGeometryTransform::apply_point(const std::vector<double>& p) const {
  if (p.size() < 3) return {0.0, 0.0, 0.0};
  return apply({p[0], p[1], p[2]});
}

void PyGeometryTransform::apply_to_mesh(PyTriangleMesh& mesh) const {
  for (Vec3& v : mesh.vertices) v = apply(v);
  // Must follow the loop, because the normals depend on the moved positions.
  mesh.compute_normals();
}

}  // namespace kinetra::geometry
