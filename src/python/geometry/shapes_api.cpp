// geometry.PyShape (binding type PyShapeWrapper) and geometry.PyConvexHull.
#include "engine/geometry/point_list.hpp"
#include "python/geometry/types.hpp"

using kinetra::Vec3;
using kinetra::geometry::PyConvexHull;
using kinetra::geometry::PyShapeWrapper;
using Rows = std::vector<std::vector<double>>;

// Exposes origin-centred primitives and box-shaped hulls of point sets to Python. Both types are
// created through static methods, as no constructor is bound, and the remaining methods only read
// the object. Shape dimensions go straight to the engine factories, while hull points are first
// converted from rows by read_point_list.
BIND_CLASS(kinetra::geometry::PyShapeWrapper, "PyShape") {
  c.doc(
      "An analytic primitive centred at the origin: sphere, box, capsule, cylinder, cone or "
      "torus. Create one with the static methods.");
  c.static_method("sphere(radius)", "A sphere of the given radius.",
                  [](double r) { return PyShapeWrapper::sphere(r); });
  // The arguments are half sizes: box_shape(1, 2, 3) measures 2 by 4 by 6 and has volume 48.
  c.static_method(
      "box_shape(hx, hy, hz)", "A box with half extents hx, hy, hz.",
      [](double hx, double hy, double hz) { return PyShapeWrapper::box_shape(hx, hy, hz); });
  // The hemispheres add to the cylinder's height, so radius 1 and half_height 2 give a total
  // height of 6, against 4 for the cylinder and cone with the same arguments.
  c.static_method("capsule(radius, half_height)",
                  "A capsule along y: a cylinder of height 2 half_height with hemispherical ends.",
                  [](double r, double h) { return PyShapeWrapper::capsule(r, h); });
  c.static_method("cylinder(radius, half_height)", "A cylinder along y of height 2 half_height.",
                  [](double r, double h) { return PyShapeWrapper::cylinder(r, h); });
  c.static_method("cone(radius, half_height)",
                  "A cone along y of height 2 half_height and base radius `radius`.",
                  [](double r, double h) { return PyShapeWrapper::cone(r, h); });
  // The two radii add up to the outer radius: 3 and 1 reach out to 4 and leave a hole of radius 2.
  c.static_method("torus(major_r, minor_r)",
                  "A torus around the y axis: tube centre radius major_r, tube radius minor_r.",
                  [](double a, double b) { return PyShapeWrapper::torus(a, b); });
  c.method("volume($self)", "The enclosed volume.",
           [](const PyShapeWrapper& s) { return s.volume(); });
  c.method("surface_area($self)", "The surface area.",
           [](const PyShapeWrapper& s) { return s.surface_area(); });
  c.method("aabb($self)", "The bounding box as a tuple (min, max) of [x, y, z] lists.",
           [](const PyShapeWrapper& s) {
             // Since shapes are centred at the origin, one vector gives both corners: half extents
             // (1, 2, 3) yield the minimum (-1, -2, -3) and the maximum (1, 2, 3).
             const Vec3 e = s.half_extents();
             return std::make_pair(Vec3{-e[0], -e[1], -e[2]}, e);
           });
}

BIND_CLASS(kinetra::geometry::PyConvexHull, "PyConvexHull") {
  // The difference shows in the measures: the points (0,0,0), (1,0,0), (0,1,0) and (0,0,1) give
  // volume 1, where their true hull has 1/6.
  c.doc(
      "A closed triangle surface around a point set. It is the axis-aligned bounding box of the "
      "points, not their convex hull.");
  c.static_method("from_points(points)",
                  "The box around the points (rows of at least three numbers; shorter rows are "
                  "skipped).",
                  [](const Rows& rows) {
                    return PyConvexHull::from_points(kinetra::geometry::read_point_list(rows));
                  });
  c.method("volume($self)", "The enclosed volume.",
           [](const PyConvexHull& h) { return h.volume(); });
  c.method("surface_area($self)", "The surface area.",
           [](const PyConvexHull& h) { return h.surface_area(); });
  c.method("get_vertices($self)", "The vertices as [x, y, z] lists.",
           [](const PyConvexHull& h) { return h.vertices; });
  c.method("get_faces($self)", "The face indices, three per triangle, as one flat list.",
           [](const PyConvexHull& h) { return h.faces; });
  // A true result does not prove contact. Two unit cubes with centres 1.5 apart along x leave a
  // gap of 0.5, yet spheres enclosing them have radii of at least 0.87 and so overlap.
  c.method("gjk_overlap($self, other)",
           "Whether the bounding spheres of the two hulls overlap (touching does not count).",
           [](const PyConvexHull& h, const PyConvexHull& o) { return h.gjk_overlap(o); });
}
