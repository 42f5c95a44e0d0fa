// geometry.PyTriangleMesh, PyCsg and PyPointCloud, and the four module functions.
#include "engine/geometry/mesh_boolean.hpp"
#include "engine/geometry/obj_text.hpp"
#include "engine/geometry/point_list.hpp"
#include "python/geometry/types.hpp"

using kinetra::geometry::BooleanOp;
using kinetra::geometry::PyConvexHull;
using kinetra::geometry::PyPointCloud;
using kinetra::geometry::PyTriangleMesh;
using kinetra::geometry::read_point_list;
using Rows = std::vector<std::vector<double>>;

namespace {

// Exposes triangle meshes, mesh booleans and point clouds to Python as thin lambdas over the
// engine types. Rows of numbers pass through read_point_list before an engine call sees them,
// while objects already bound are passed by reference. The three boolean operations share one
// helper that converts both operands to a simple form, runs mesh_boolean and converts the result
// back, leaving the operands unchanged. Editing methods take a mutable reference and change the
// object in place; queries take a const one and return values. add_geometry_functions adds the
// free functions to a module supplied by its caller.
PyTriangleMesh boolean(const PyTriangleMesh& a, const PyTriangleMesh& b, BooleanOp op) {
  using namespace kinetra::geometry;
  // The operand order is passed on unchanged, which matters for Subtraction, where a is the solid
  // cut and b the one taken away.
  return simple_to_py(mesh_boolean(to_simple(a), to_simple(b), op));
}

}  // namespace

BIND_CLASS(kinetra::geometry::PyTriangleMesh, "PyTriangleMesh") {
  c.doc("An indexed triangle mesh with per-vertex normals.");
  c.ctor("PyTriangleMesh()", [] { return PyTriangleMesh(); });
  c.static_method(
      "from_raw(vertices, indices)",
      "A mesh from vertex rows [x, y, z] and a flat index list (three per triangle); the "
      "normals are computed.",
      [](const Rows& v, const std::vector<uint64_t>& idx) {
        // The indices number the converted points, not the input rows. Rows with fewer than three
        // values are skipped by read_point_list, so with rows [0,0,0], [1], [0,1,0] the index 1
        // names the third row.
        return PyTriangleMesh::from_raw(read_point_list(v), idx);
      });
  c.method("compute_normals($self)", "Recompute the area-weighted vertex normals.",
           [](PyTriangleMesh& m) { m.compute_normals(); });
  c.method("repair($self)",
           "Remove triangles with an index beyond the vertices, repeated indices or zero area.",
           [](PyTriangleMesh& m) { m.repair(); });
  c.method("smooth($self, iterations)",
           "Laplacian smoothing: each iteration moves every vertex halfway to the mean of its "
           "neighbours; the normals are recomputed.",
           [](PyTriangleMesh& m, uint64_t n) { m.smooth(n); });
  // Because the absolute value is taken, a mesh whose triangles all face inwards gives the same
  // result as one facing outwards.
  c.method("compute_volume($self)", "The enclosed volume (absolute value).",
           [](const PyTriangleMesh& m) { return m.compute_volume(); });
  c.method("compute_surface_area($self)", "The total area of the valid triangles.",
           [](const PyTriangleMesh& m) { return m.compute_surface_area(); });
  // Counts triples without checking them, so the number can fall after repair. With three vertices
  // and indices 0,1,2,0,0,1 it is 2 before repair and 1 after, since the second triple repeats an
  // index.
  c.method("triangle_count($self)", "The number of complete index triples, valid or not.",
           [](const PyTriangleMesh& m) { return static_cast<uint64_t>(m.triangle_count()); });
  // The lambda returns by value, so Python gets a copy, and editing that list does not move the
  // mesh's vertices.
  c.method("get_vertices($self)", "The vertices as [x, y, z] lists.",
           [](const PyTriangleMesh& m) { return m.vertices; });
  // A trailing incomplete triple is included: seven stored indices come back as seven, while
  // triangle_count gives 2.
  c.method("get_indices($self)", "The whole index list.",
           [](const PyTriangleMesh& m) { return m.indices; });
  c.method("get_normals($self)", "The vertex normals as [x, y, z] lists (may be empty).",
           [](const PyTriangleMesh& m) { return m.normals; });
}

BIND_CLASS(kinetra::python::PyCsg, "PyCsg") {
  // A triangle that crosses the other surface is kept or dropped as one piece, so the result's
  // boundary follows the input triangles and is only as fine as they are.
  c.doc(
      "Mesh booleans by generalised winding numbers: whole triangles are kept or dropped, never "
      "split.");
  c.static_method("union(a, b)", "The surface of a united with b.",
                  [](const PyTriangleMesh& a, const PyTriangleMesh& b) {
                    return boolean(a, b, BooleanOp::Union);
                  });
  c.static_method("intersection(a, b)", "The surface of the intersection of a and b.",
                  [](const PyTriangleMesh& a, const PyTriangleMesh& b) {
                    return boolean(a, b, BooleanOp::Intersection);
                  });
  c.static_method("subtraction(a, b)", "The surface of a minus b.",
                  [](const PyTriangleMesh& a, const PyTriangleMesh& b) {
                    return boolean(a, b, BooleanOp::Subtraction);
                  });
}

BIND_CLASS(kinetra::geometry::PyPointCloud, "PyPointCloud") {
  c.doc("Points with optional per-point normals, and surface reconstruction from them.");
  c.ctor("PyPointCloud()", [] { return PyPointCloud(); });
  // Skipped rows leave no gap: five rows of which one has two values give a cloud of four points,
  // and later rows move up by one position.
  c.static_method(
      "from_points(points)", "A cloud from rows [x, y, z] (shorter rows are skipped); no normals.",
      [](const Rows& rows) { return PyPointCloud::from_points(read_point_list(rows)); });
  // Python callers must still pass the argument, since the lambda takes it and forwards it.
  c.method("compute_normals($self, _k_neighbours)",
           "Set each normal to point away from the centroid; the argument has no effect.",
           [](PyPointCloud& p, uint64_t k) { p.compute_normals(k); });
  // Call compute_normals after this, not before, when normals are needed, because simplifying
  // discards them.
  c.method("simplify($self, voxel_size)",
           "Keep the first point of each voxel of the given size; the normals are cleared.",
           [](PyPointCloud& p, double v) { p.simplify(v); });
  c.method("poisson_reconstruct($self)", "Reconstruct a closed surface at grid resolution 32.",
           [](const PyPointCloud& p) { return p.poisson_reconstruct(); });
  // Out-of-range requests are adjusted instead of refused: 2 becomes 4 and 500 becomes 128.
  c.method("poisson_reconstruct_res($self, resolution)",
           "Reconstruct a closed surface at the given grid resolution (clamped to 4..128).",
           [](const PyPointCloud& p, uint64_t r) { return p.poisson_reconstruct_res(r); });
  c.method("get_points($self)", "The points as [x, y, z] lists.",
           [](const PyPointCloud& p) { return p.points; });
  c.method("get_normals($self)", "The normals as [x, y, z] lists (may be empty).",
           [](const PyPointCloud& p) { return p.normals; });
  c.method("len($self)", "The number of points.",
           [](const PyPointCloud& p) { return static_cast<uint64_t>(p.len()); });
  c.method("is_empty($self)", "Whether the cloud has no points.",
           [](const PyPointCloud& p) { return p.is_empty(); });
}

namespace kinetra::python {

void add_geometry_functions(bind::Module& m) {
  m.add_function("py_compute_aabb(points)",
                 "The bounding box of the points as a tuple (min, max) of [x, y, z] lists.",
                 [](const Rows& rows) { return geometry::compute_aabb(read_point_list(rows)); });
  m.add_function("py_mesh_to_obj_string(mesh)", "The mesh as OBJ text (v, vn and f lines).",
                 [](const PyTriangleMesh& mesh) { return geometry::mesh_to_obj_string(mesh); });
  // The vn lines written by py_mesh_to_obj_string are among those ignored here, so stored normals
  // are not read back from the text.
  m.add_function("py_obj_string_to_mesh(obj)",
                 "A mesh from OBJ text (v and f lines; everything else is ignored).",
                 [](const std::string& obj) { return geometry::obj_string_to_mesh(obj); });
  // Only the vertex list is passed on, so a vertex that no triangle uses still enlarges the box.
  m.add_function(
      "py_convex_hull_from_mesh(mesh)", "The box hull of the mesh's vertices.",
      [](const PyTriangleMesh& mesh) { return PyConvexHull::from_points(mesh.vertices); });
}

}  // namespace kinetra::python
