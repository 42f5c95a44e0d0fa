// NavMesh: point location and path finding over a navigation mesh, paths returned as JSON.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bind/bind.hpp"
#include "engine/common/errors.hpp"
#include "engine/geometry/navmesh.hpp"

namespace kinetra::python {

/// Python `NavMesh`: owns one navigation mesh, never changed after construction.
struct PyNavMesh {
  // Held by value, so the mesh lives as long as its wrapper, and the methods below reach it
  // through a const reference.
  geometry::navmesh::NavMesh mesh;
};

}  // namespace kinetra::python

namespace {
namespace nm = kinetra::geometry::navmesh;
}

BIND_CLASS(kinetra::python::PyNavMesh, "NavMesh") {
  using kinetra::python::PyNavMesh;
  c.doc(
      "Navigation mesh for path finding: A* over triangles with a funnel pass.\n\n"
      "Triangles are located in the XZ plane; circular obstacles (centre x, centre z, radius)\n"
      "close the edges whose midpoints they cover for an agent of the given radius.");
  c.ctor("NavMesh(vertices, tris)", [](std::vector<std::array<double, 3>> vertices,
                                       std::vector<std::array<uint32_t, 3>> tris) {
    // The lambda owns both lists because it takes them by value; moving them lets from_triangles
    // take over their storage instead of copying it.
    return PyNavMesh{nm::NavMesh::from_triangles(std::move(vertices), std::move(tris))};
  });
  c.method("vertex_count($self)", "Number of vertices.",
           [](const PyNavMesh& m) { return m.mesh.vertices.size(); });
  c.method("triangle_count($self)", "Number of triangles.",
           [](const PyNavMesh& m) { return m.mesh.triangles.size(); });
  // Height plays no part: (1, 0, 1) and (1, 50, 1) give the same index. Where triangles overlap in
  // plan or share an edge, the one listed first wins.
  c.method(
      "find_triangle($self, point)",
      "Index of the first triangle containing the point in the XZ plane, or None.",
      [](const PyNavMesh& m, std::array<double, 3> point) { return m.mesh.find_triangle(point); });
  c.method("find_path_json($self, start, goal, agent_radius, obstacles)",
           "Path from start to goal as JSON {\"waypoints\": [[x, y, z], ...], \"length\": L}.\n\n"
           "Raises ValueError when the mesh is empty, a point lies outside it or no path exists.",
           [](const PyNavMesh& m, std::array<double, 3> start, std::array<double, 3> goal,
              double agent_radius, std::vector<std::array<double, 3>> obstacles) {
             // The engine takes the obstacles before the radius, the reverse of the Python
             // signature. In each obstacle the second number is z, not y.
             auto result = m.mesh.find_path(start, goal, obstacles, agent_radius);
             // The result is a variant holding either an error or a path. The error must be tested
             // first, since std::get for the path would throw std::bad_variant_access on it
             // instead of the ValueError that callers are promised.
             if (auto* err = std::get_if<nm::NavError>(&result))
               throw kinetra::ValueError(nm::display(*err));
             return std::get<nm::Path>(result).to_json();
           });
}
