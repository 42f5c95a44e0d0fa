// Indexed triangle mesh with per-vertex normals. Indices are stored as given; every reader
// checks them, and a triangle with an index beyond the vertex list is skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::geometry {

class PyTriangleMesh {
 public:
  std::vector<Vec3> vertices;
  std::vector<uint64_t> indices;
  std::vector<Vec3> normals;

  PyTriangleMesh() = default;
  static PyTriangleMesh from_raw(std::vector<Vec3> vertices, std::vector<uint64_t> indices);

  /// Number of complete index triples, valid or not.
  size_t triangle_count() const { return indices.size() / 3; }
  /// True when all three indices of triple `t` name a vertex.
  bool valid(size_t t) const {
    const size_t n = vertices.size();
    return indices[3 * t] < n && indices[3 * t + 1] < n && indices[3 * t + 2] < n;
  }

  void compute_normals();
  void repair();
  void smooth(uint64_t iterations);
  double compute_volume() const;
  double compute_surface_area() const;
};

/// Area-weighted vertex normals of `indices` over `vertices` (invalid triangles skipped).
std::vector<Vec3> vertex_normals(const std::vector<Vec3>& vertices,
                                 const std::vector<uint64_t>& indices);

}  // namespace kinetra::geometry
