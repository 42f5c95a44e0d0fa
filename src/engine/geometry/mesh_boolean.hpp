// Mesh booleans by generalised winding numbers: whole triangles are kept or dropped by whether
// their centroid lies inside the other mesh; triangles are never split.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::geometry {

class PyTriangleMesh;

struct SimpleMesh {
  std::vector<Vec3> vertices;
  std::vector<std::array<uint64_t, 3>> triangles;
};

enum class BooleanOp { Union, Intersection, Subtraction };

/// Cuts the index list into complete triples; indices are copied unchecked.
SimpleMesh to_simple(const PyTriangleMesh& m);
/// Flattens the triangles and computes the vertex normals.
PyTriangleMesh simple_to_py(SimpleMesh m);

/// Throws Panic when a triangle names a vertex beyond the mesh.
void check_indices(const SimpleMesh& m, const char* which);

SimpleMesh mesh_boolean(const SimpleMesh& a, const SimpleMesh& b, BooleanOp op);
std::vector<bool> classify_triangles(const SimpleMesh& mesh, const SimpleMesh& other);
double winding_number(const SimpleMesh& mesh, const Vec3& p);
void collect_triangles(const SimpleMesh& mesh, const std::vector<bool>& flags, bool wanted,
                       SimpleMesh& result);
/// Vertex weld: each vertex takes the place of the first kept vertex closer than `tolerance`.
SimpleMesh weld_vertices(const SimpleMesh& mesh, double tolerance);
/// The plain quadratic weld, kept as the reference the hashed weld must match bit for bit.
SimpleMesh weld_vertices_reference(const SimpleMesh& mesh, double tolerance);
void remove_unused_vertices(SimpleMesh& mesh);

}  // namespace kinetra::geometry
