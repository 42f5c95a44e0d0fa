/*
 * Builds vertex normals, cleans and smooths an indexed triangle mesh, and measures its volume and
 * area. The cross product of two triangle edges underlies the normals, the degeneracy test and the
 * area, its length being twice the triangle's area. Building from raw arrays and smoothing both
 * end by recomputing the normals from the current vertices and indices. Index triples are walked
 * in order, and those naming a vertex that does not exist are passed over.
 */
#include "engine/geometry/triangle_mesh.hpp"

#include <cmath>
#include <utility>

#include "engine/common/cancel.hpp"

namespace kinetra::geometry {

namespace {

inline Vec3 face_vector(const Vec3& a, const Vec3& b, const Vec3& c) {
  return cross(sub(b, a), sub(c, a));
}

}  // namespace

std::vector<Vec3> vertex_normals(const std::vector<Vec3>& vertices,
                                 const std::vector<uint64_t>& indices) {
  // The raw cross products are added without normalising them first, so a large triangle pulls its
  // corners' normals harder than a small one.
  const size_t nv = vertices.size();
  std::vector<Vec3> acc(nv, Vec3{0.0, 0.0, 0.0});
  const size_t nt = indices.size() / 3;
  for (size_t t = 0; t < nt; ++t) {
    const uint64_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    if (a >= nv || b >= nv || c >= nv) continue;
    const Vec3 f = face_vector(vertices[a], vertices[b], vertices[c]);
    acc[a] = add(acc[a], f);
    acc[b] = add(acc[b], f);
    acc[c] = add(acc[c], f);
  }
  for (Vec3& n : acc) {
    const double len = length(n);
    // Unused vertices and those whose face vectors cancel out get a zero normal instead of a
    // division by almost nothing.
    if (len < 1e-15) {
      n = {0.0, 0.0, 0.0};
    } else {
      n = {n[0] / len, n[1] / len, n[2] / len};
    }
  }
  return acc;
}

PyTriangleMesh PyTriangleMesh::from_raw(std::vector<Vec3> vertices, std::vector<uint64_t> indices) {
  PyTriangleMesh m;
  m.vertices = std::move(vertices);
  m.indices = std::move(indices);
  m.compute_normals();
  return m;
}

void PyTriangleMesh::compute_normals() { normals = vertex_normals(vertices, indices); }

// Rewrites the index list alone. Vertices keep their positions in the array, so the surviving
// indices need no renumbering.
void PyTriangleMesh::repair() {
  std::vector<uint64_t> kept;
  kept.reserve(indices.size());
  const size_t nt = triangle_count();
  for (size_t t = 0; t < nt; ++t) {
    if (!valid(t)) continue;
    const uint64_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
    if (a == b || b == c || a == c) continue;
    // Written as a negated > so that a NaN length, from a NaN coordinate, drops the triangle too.
    if (!(length(face_vector(vertices[a], vertices[b], vertices[c])) > 1e-15)) continue;
    kept.push_back(a);
    kept.push_back(b);
    kept.push_back(c);
  }
  indices = std::move(kept);
}

void PyTriangleMesh::smooth(uint64_t iterations) {
  const size_t nv = vertices.size();
  const size_t nt = triangle_count();
  bool any_valid = false;
  for (size_t t = 0; t < nt && !any_valid; ++t) any_valid = valid(t);
  // Without a valid triangle no vertex has a neighbour, so no iteration would move anything.
  if (!any_valid) iterations = 0;
  std::vector<Vec3> sum(nv);
  std::vector<uint64_t> count(nv);
  CancelPoller poll(nt + nv);
  for (uint64_t it = 0; it < iterations; ++it) {
    try {
      // Polling comes before the pass touches anything, so an interruption leaves the result of
      // whole passes, not a half-moved mesh.
      poll();
    } catch (const Interrupted&) {
      compute_normals();  // the normals of the vertices as far as they were smoothed
      throw;
    }
    std::fill(sum.begin(), sum.end(), Vec3{0.0, 0.0, 0.0});
    std::fill(count.begin(), count.end(), 0);
    for (size_t t = 0; t < nt; ++t) {
      if (!valid(t)) continue;
      const uint64_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
      const Vec3 pa = vertices[a], pb = vertices[b], pc = vertices[c];
      // Each corner collects the other two. A neighbour across an edge shared by two triangles is
      // therefore counted twice and weighs double in the mean.
      sum[a] = add(add(sum[a], pb), pc);
      sum[b] = add(add(sum[b], pc), pa);
      sum[c] = add(add(sum[c], pa), pb);
      count[a] += 2;
      count[b] += 2;
      count[c] += 2;
    }
    for (size_t v = 0; v < nv; ++v) {
      // Vertices outside every valid triangle stay put, which also avoids dividing by zero.
      if (count[v] == 0) continue;
      const double n = static_cast<double>(count[v]);
      const Vec3 mean = {sum[v][0] / n, sum[v][1] / n, sum[v][2] / n};
      const Vec3 p = vertices[v];
      // Moves halfway to the mean: a coordinate at 0 with neighbours averaging 4 goes to 2. The
      // sums were finished beforehand, so updating in place does not affect other vertices in this
      // pass.
      vertices[v] = add(p, scale(sub(mean, p), 0.5));
    }
  }
  compute_normals();
}

// term(a, b, c) of every valid triangle, summed from 0.0 in triangle order.
template <class Term>
static double sum_over_triangles(const PyTriangleMesh& m, Term&& term) {
  double s = 0.0;
  const size_t nt = m.triangle_count();
  for (size_t t = 0; t < nt; ++t) {
    if (!m.valid(t)) continue;
    s += term(m.vertices[m.indices[3 * t]], m.vertices[m.indices[3 * t + 1]],
              m.vertices[m.indices[3 * t + 2]]);
  }
  return s;
}

// Sums signed tetrahedra between each triangle and the origin; they add up to the enclosed volume
// if the mesh is closed and consistently wound. The corners (1,0,0), (0,1,0), (0,0,1) contribute
// 1, or 1/6 after the division. The absolute value makes inward and outward winding agree.
double PyTriangleMesh::compute_volume() const {
  const double s = sum_over_triangles(
      *this, [](const Vec3& a, const Vec3& b, const Vec3& c) { return dot(a, cross(b, c)); });
  return std::fabs(s / 6.0);
}

double PyTriangleMesh::compute_surface_area() const {
  return sum_over_triangles(*this, [](const Vec3& a, const Vec3& b, const Vec3& c) {
    return 0.5 * length(face_vector(a, b, c));
  });
}

}  // namespace kinetra::geometry
