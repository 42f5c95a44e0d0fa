/*
 * Combines two triangle meshes into their union, intersection or difference. mesh_boolean sorts
 * the triangles of both inputs by where their centroids fall, gathers the wanted ones into one
 * list, welds coincident vertices, drops collapsed triangles and compacts the vertices. That order
 * matters, because each step leaves debris for the next to clear. No state outlives a call: the
 * functions hand on SimpleMesh values and flag vectors with one entry per triangle.
 */
#include "engine/geometry/mesh_boolean.hpp"

#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"
#include "engine/geometry/numeric.hpp"
#include "engine/geometry/triangle_mesh.hpp"

namespace kinetra::geometry {

SimpleMesh to_simple(const PyTriangleMesh& m) {
  SimpleMesh s;
  s.vertices = m.vertices;
  const size_t nt = m.indices.size() / 3;
  s.triangles.reserve(nt);
  for (size_t t = 0; t < nt; ++t) {
    s.triangles.push_back({m.indices[3 * t], m.indices[3 * t + 1], m.indices[3 * t + 2]});
  }
  return s;
}

PyTriangleMesh simple_to_py(SimpleMesh m) {
  std::vector<uint64_t> idx;
  idx.reserve(m.triangles.size() * 3);
  for (const auto& t : m.triangles) idx.insert(idx.end(), t.begin(), t.end());
  return PyTriangleMesh::from_raw(std::move(m.vertices), std::move(idx));
}

// The vertex lookups here use operator[], which checks no bounds, so functions that follow
// triangle indices run this first. `which` just labels the mesh in the message.
void check_indices(const SimpleMesh& m, const char* which) {
  const size_t n = m.vertices.size();
  for (size_t t = 0; t < m.triangles.size(); ++t) {
    for (uint64_t i : m.triangles[t]) {
      if (i >= n) {
        throw Panic(
            text::format("mesh {}: triangle {} has vertex index {} but the mesh has {} "
                         "vertices",
                         which, t, i, n));
      }
    }
  }
}

namespace {

struct Offset {
  Vec3 d;      // vertex - p
  double len;  // |vertex - p|
};

// Each vertex's offset from p and its length are computed once and shared by the triangles that
// use the vertex: the same values the per-corner computation gives, at a fraction of the cost.
double winding_number_with(const SimpleMesh& mesh, const Vec3& p, std::vector<Offset>& off) {
  off.resize(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    off[i].d = sub(mesh.vertices[i], p);
    off[i].len = length(off[i].d);
  }
  double sum = 0.0;
  for (const auto& t : mesh.triangles) {
    const Offset &a = off[t[0]], &b = off[t[1]], &c = off[t[2]];
    const double lu = a.len, lv = b.len, lw = c.len;
    // A point within 1e-10 of a corner has no usable direction to it, so the triangle adds
    // nothing.
    if (lu < 1e-10 || lv < 1e-10 || lw < 1e-10) continue;
    const Vec3 &u = a.d, &v = b.d, &w = c.d;
    // num / den is the tangent of half the solid angle the triangle covers seen from p, and atan2
    // keeps the right quadrant when den is negative. With p at the origin and corners at the three
    // unit axis points, num and den are both 1, atan2 gives pi/4, and the final division makes
    // that 1/8: eight such octants close a surface around p and sum to 1.
    const double num = dot(u, cross(v, w));
    const double den = lu * lv * lw + dot(u, v) * lw + dot(u, w) * lv + dot(v, w) * lu;
    sum += std::atan2(num, den);
  }
  return sum / (2.0 * M_PI);
}

}  // namespace

double winding_number(const SimpleMesh& mesh, const Vec3& p) {
  check_indices(mesh, "of the winding number");
  std::vector<Offset> off;
  return winding_number_with(mesh, p, off);
}

std::vector<bool> classify_triangles(const SimpleMesh& mesh, const SimpleMesh& other) {
  check_indices(mesh, "a");
  check_indices(other, "b");
  std::vector<bool> inside;
  inside.reserve(mesh.triangles.size());
  std::vector<Offset> off;
  const Vec3* vs = mesh.vertices.data();
  for (const auto& t : mesh.triangles) {
    const Vec3 c = scale(add(add(vs[t[0]], vs[t[1]]), vs[t[2]]), 1.0 / 3.0);
    // A closed mesh gives about 1 in magnitude inside and 0 outside, so 0.5 splits the two. The
    // absolute value makes an inward-facing mesh, which gives -1, classify the same way. An empty
    // `other` sums to 0, so nothing is inside it.
    inside.push_back(std::fabs(winding_number_with(other, c, off)) > 0.5);
  }
  return inside;
}

void collect_triangles(const SimpleMesh& mesh, const std::vector<bool>& flags, bool wanted,
                       SimpleMesh& result) {
  // The offset has to be read before the vertices are appended. If the result already holds 8
  // vertices, triangle (0, 1, 2) is stored as (8, 9, 10). Vertices of rejected triangles come
  // along too and stay until remove_unused_vertices.
  const uint64_t o = result.vertices.size();
  result.vertices.insert(result.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
  for (size_t t = 0; t < mesh.triangles.size(); ++t) {
    if (flags[t] != wanted) continue;
    const auto& tr = mesh.triangles[t];
    result.triangles.push_back({tr[0] + o, tr[1] + o, tr[2] + o});
  }
}

namespace {

inline double dist2(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// `to` needs one entry per vertex of `mesh`, each an index into `kept`. Triangles whose corners
// merged are still copied, so callers must expect repeated indices.
SimpleMesh remap(const SimpleMesh& mesh, std::vector<Vec3> kept, const std::vector<uint64_t>& to) {
  check_indices(mesh, "to weld");
  SimpleMesh out;
  out.vertices = std::move(kept);
  out.triangles.reserve(mesh.triangles.size());
  for (const auto& t : mesh.triangles) out.triangles.push_back({to[t[0]], to[t[1]], to[t[2]]});
  return out;
}

struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct CellHash {
  size_t operator()(const CellKey& k) const {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

}  // namespace

SimpleMesh weld_vertices_reference(const SimpleMesh& mesh, double tolerance) {
  const double tol2 = tolerance * tolerance;
  std::vector<Vec3> kept;
  std::vector<uint64_t> to(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vec3& p = mesh.vertices[i];
    size_t j = 0;
    for (; j < kept.size(); ++j) {
      if (dist2(kept[j], p) < tol2) break;
    }
    if (j == kept.size()) kept.push_back(p);
    to[i] = j;
  }
  return remap(mesh, std::move(kept), to);
}

SimpleMesh weld_vertices(const SimpleMesh& mesh, double tolerance) {
  const double tol2 = tolerance * tolerance;
  // Cells four tolerances wide: two distinct points closer than the tolerance always lie in the
  // same or adjacent cells, even after the rounding of p / cell at large magnitudes.
  const double cell = 4.0 * tolerance;
  // The grid needs a positive, finite cell size. A tolerance such as 1e-200 has a square that
  // underflows to 0, and it goes to the plain scan as well.
  if (!(cell > 0.0) || !std::isfinite(cell) || !(tol2 > 0.0)) {
    return weld_vertices_reference(mesh, tolerance);
  }
  std::unordered_map<CellKey, std::vector<uint64_t>, CellHash> grid;
  grid.reserve(mesh.vertices.size());
  std::vector<Vec3> kept;
  kept.reserve(mesh.vertices.size());
  std::vector<uint64_t> to(mesh.vertices.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const Vec3& p = mesh.vertices[i];
    // A non-finite coordinate never measures closer than the tolerance to anything.
    const bool finite = std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    CellKey key{0, 0, 0};
    uint64_t best = kNone;
    if (finite) {
      key = {saturate_i64(std::floor(p[0] / cell)), saturate_i64(std::floor(p[1] / cell)),
             saturate_i64(std::floor(p[2] / cell))};
      // The reference picks the lowest kept index within tolerance, so the search goes on through
      // the neighbouring cells after a hit, and `best` can only fall. Stopping at the first hit
      // could return a later index.
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dz = -1; dz <= 1; ++dz) {
            const CellKey k{saturating_add(key.x, dx), saturating_add(key.y, dy),
                            saturating_add(key.z, dz)};
            // At the saturated ends a neighbour may repeat the centre cell: skip repeats.
            if ((dx != 0 && k.x == key.x) || (dy != 0 && k.y == key.y) ||
                (dz != 0 && k.z == key.z)) {
              continue;
            }
            auto it = grid.find(k);
            if (it == grid.end()) continue;
            for (uint64_t j : it->second) {
              if (j >= best) break;  // ids in a cell ascend
              if (dist2(kept[j], p) < tol2) {
                best = j;
                break;
              }
            }
          }
        }
      }
    }
    if (best == kNone) {
      best = kept.size();
      kept.push_back(p);
      // Indices are appended as `kept` grows, which keeps each cell's list ascending for the early
      // break above. A non-finite point is kept but not filed, since no later point could match
      // it.
      if (finite) grid[key].push_back(best);
    }
    to[i] = best;
  }
  return remap(mesh, std::move(kept), to);
}

void remove_unused_vertices(SimpleMesh& mesh) {
  check_indices(mesh, "to compact");
  // Used vertices are first marked with 0, then the mark is replaced by the new index in the
  // original order. With 5 vertices and one triangle (0, 2, 4), the triangle becomes (0, 1, 2).
  std::vector<uint64_t> to(mesh.vertices.size(), kNone);
  for (const auto& t : mesh.triangles) {
    for (uint64_t i : t) to[i] = 0;
  }
  std::vector<Vec3> kept;
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    if (to[i] == kNone) continue;
    to[i] = kept.size();
    kept.push_back(mesh.vertices[i]);
  }
  for (auto& t : mesh.triangles) t = {to[t[0]], to[t[1]], to[t[2]]};
  mesh.vertices = std::move(kept);
}

SimpleMesh mesh_boolean(const SimpleMesh& a, const SimpleMesh& b, BooleanOp op) {
  check_indices(a, "a");
  check_indices(b, "b");
  const std::vector<bool> a_in = classify_triangles(a, b);
  const std::vector<bool> b_in = classify_triangles(b, a);
  SimpleMesh r;
  switch (op) {
    case BooleanOp::Union:
      collect_triangles(a, a_in, false, r);
      collect_triangles(b, b_in, false, r);
      break;
    case BooleanOp::Intersection:
      collect_triangles(a, a_in, true, r);
      collect_triangles(b, b_in, true, r);
      break;
    case BooleanOp::Subtraction: {
      collect_triangles(a, a_in, false, r);
      const uint64_t o = r.vertices.size();
      r.vertices.insert(r.vertices.end(), b.vertices.begin(), b.vertices.end());
      for (size_t t = 0; t < b.triangles.size(); ++t) {
        if (!b_in[t]) continue;
        const auto& tr = b.triangles[t];
        // Swapping two corners reverses the facing, so the part of b's surface inside a becomes
        // the wall of the cavity.
        r.triangles.push_back({tr[1] + o, tr[0] + o, tr[2] + o});
      }
      break;
    }
  }
  // Each input brought its own copy of the vertices, so points shared by both surfaces have two
  // indices until this weld.
  SimpleMesh w = weld_vertices(r, 1e-9);
  std::vector<std::array<uint64_t, 3>> kept;
  kept.reserve(w.triangles.size());
  for (const auto& t : w.triangles) {
    if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) continue;
    const Vec3 &pa = w.vertices[t[0]], &pb = w.vertices[t[1]], &pc = w.vertices[t[2]];
    const double area = 0.5 * length(cross(sub(pb, pa), sub(pc, pa)));
    // Written as a negated comparison so that a NaN area is dropped as well.
    if (!(area > 1e-10)) continue;
    kept.push_back(t);
  }
  w.triangles = std::move(kept);
  // Runs last because the filter above can leave further vertices without a triangle.
  remove_unused_vertices(w);
  return w;
}

}  // namespace kinetra::geometry
