// geometry.PyHeightfield, PySpatialHash, PyAabb, PyBvhNode and PyBvh.
#include "python/geometry/types.hpp"

using kinetra::geometry::PyAabb;
using kinetra::geometry::PyBvh;
using kinetra::geometry::PyBvhNode;
using kinetra::geometry::PyHeightfield;
using kinetra::geometry::PySpatialHash;
using Seq = std::vector<double>;

// Exposes a height grid, a point hash, boxes and a box hierarchy to Python. Points and directions
// arrive as plain number sequences and are passed to the engine unconverted, so their length is
// not checked here. The hash is filled by insert and then queried by cell or by distance, whereas
// the hierarchy is built in one step from a list of boxes and has no bound method that changes it.
// Hash and hierarchy queries answer with integer ids or list positions, which callers match
// against get_points or get_items.
BIND_CLASS(kinetra::geometry::PyHeightfield, "PyHeightfield") {
  c.doc("Terrain as a regular grid of height samples over the XZ plane, y up.");
  // The vertical scale comes last, after both horizontal ones, so the scales are not in x, y, z
  // order.
  c.ctor("PyHeightfield(cols, rows, scale_x, scale_z, scale_y)",
         [](uint64_t cols, uint64_t rows, double sx, double sz, double sy) {
           return PyHeightfield(cols, rows, sx, sz, sy);
         });
  c.field("cols", &PyHeightfield::cols, "Number of samples along x.");
  c.field("rows", &PyHeightfield::rows, "Number of samples along z.");
  // Row-major means that with 4 columns the sample at column 1, row 2 is at position 2 * 4 + 1 =
  // 9. Editing the returned list does not reach the grid; use set_height for that.
  c.field("data", &PyHeightfield::data, "The raw samples, row-major (a new list).",
          kinetra::bind::readonly);
  // Spacing applies to the gaps between samples: 5 columns at spacing 2 cover a width of 8, not
  // 10.
  c.field("scale_x", &PyHeightfield::scale_x, "World distance between neighbouring columns.");
  c.field("scale_z", &PyHeightfield::scale_z, "World distance between neighbouring rows.");
  // set_height and data deal in raw samples, height_at in scaled heights: a raw value of 2 with a
  // factor of 3 stands 6 high.
  c.field("scale_y", &PyHeightfield::scale_y, "Factor applied to every raw sample.");
  c.method(
      "set_height($self, col, row, h)",
      "Set the raw sample at (col, row); positions outside the grid are ignored.",
      [](PyHeightfield& f, uint64_t col, uint64_t row, double h) { f.set_height(col, row, h); });
  c.method("height_at($self, x, z)", "The bilinearly interpolated height at (x, z).",
           [](const PyHeightfield& f, double x, double z) { return f.height_at(x, z); });
  c.method("normal_at($self, x, z)", "The unit surface normal at (x, z) as [nx, ny, nz].",
           [](const PyHeightfield& f, double x, double z) { return f.normal_at(x, z); });
  // The result is the distance of a sample point on the ray, so it can lie slightly beyond the
  // exact crossing.
  c.method("raycast($self, origin, direction)",
           "The distance along the ray to the first sample at or below the surface, or None.",
           [](const PyHeightfield& f, const Seq& o, const Seq& d) { return f.raycast(o, d); });
}

BIND_CLASS(kinetra::geometry::PySpatialHash, "PySpatialHash") {
  c.doc("Points under integer ids, bucketed by the cubic grid cell that holds them.");
  c.ctor("PySpatialHash(cell_size)", [](double s) { return PySpatialHash(s); });
  // Choose the size before the first insert, so that points are stored and looked up with the same
  // cells.
  c.field("cell_size", &PySpatialHash::cell_size,
          "Edge length of a cell; changing it does not rebucket stored points.");
  c.method("insert($self, p)",
           "Store a point and return its id (0 and nothing stored for a "
           "sequence of fewer than three values).",
           [](PySpatialHash& h, const Seq& p) { return h.insert(p); });
  // Keeping the point means that get_points does not shrink and other ids keep their meaning.
  c.method("remove($self, id)", "Take the id out of its cell; the point stays stored.",
           [](PySpatialHash& h, uint64_t id) { h.remove(id); });
  // No distance is tested. With cells of size 1, a query at x = 0.95 misses a point at x = 1.05,
  // because it lies in the next cell; sphere_query finds such neighbours.
  c.method("query($self, p)", "The ids in the cell that contains p.",
           [](const PySpatialHash& h, const Seq& p) { return h.query(p); });
  // Inside this lambda c is the sphere's centre and hides the class binder of the same name.
  c.method("sphere_query($self, center, radius)",
           "The ids of the points within `radius` of `center`, by cell, then insertion order.",
           [](const PySpatialHash& h, const Seq& c, double r) { return h.sphere_query(c, r); });
  c.method("get_points($self)", "Every stored point in id order, removed ones included.",
           [](const PySpatialHash& h) { return h.points; });
}

BIND_CLASS(kinetra::geometry::PyAabb, "PyAabb") {
  c.doc("An axis-aligned box in 3-D.");
  c.ctor("PyAabb(min, max)",
         [](const Seq& lo, const Seq& hi) { return PyAabb::from_sequences(lo, hi); });
  c.method("get_min($self)", "The minimum corner.", [](const PyAabb& b) { return b.min; });
  c.method("get_max($self)", "The maximum corner.", [](const PyAabb& b) { return b.max; });
  c.method("center($self)", "The centre of the box.", [](const PyAabb& b) { return b.center(); });
  // For a box from (0, 0, 0) to (2, 4, 6) this is (1, 2, 3), and the surface area is 2 * (8 + 24 +
  // 12) = 88.
  c.method("half_extents($self)", "Half the size of the box along each axis.",
           [](const PyAabb& b) { return b.half_extents(); });
  c.method("surface_area($self)", "The surface area of the box.",
           [](const PyAabb& b) { return b.surface_area(); });
  // Boxes spanning 0 to 1 and 1 to 2 on an axis do overlap on it, unlike the strict test of
  // PyConvexHull.gjk_overlap.
  c.method("overlaps($self, other)", "Whether the boxes overlap (touching counts).",
           [](const PyAabb& b, const PyAabb& o) { return b.overlaps(o); });
}

BIND_CLASS(kinetra::geometry::PyBvhNode, "PyBvhNode") {
  // The marker is the largest unsigned 64-bit value, so compare a link with it before using the
  // link as an index.
  c.doc(
      "One node of a bounding-volume hierarchy; 18446744073709551615 stands for no child or no "
      "item.");
  c.field("left", &PyBvhNode::left, "Index of the left child.", kinetra::bind::readonly);
  c.field("right", &PyBvhNode::right, "Index of the right child.", kinetra::bind::readonly);
  c.field("item", &PyBvhNode::item, "Index of the item of a leaf.", kinetra::bind::readonly);
  c.method("get_aabb($self)", "The node's bounds.", [](const PyBvhNode& n) { return n.box; });
}

BIND_CLASS(kinetra::geometry::PyBvh, "PyBvh") {
  c.doc("A bounding-volume hierarchy over a list of boxes; items are their list positions.");
  // Input order defines the item numbers: the third box is item 2 in every query result and in
  // get_items.
  c.static_method("build(aabbs)", "Build the hierarchy over a sequence of PyAabb boxes.",
                  [](const std::vector<PyAabb>& boxes) { return PyBvh::build(boxes); });
  c.field("root", &PyBvh::root, "Index of the root node.", kinetra::bind::readonly);
  c.method("query_aabb($self, query)", "The items whose boxes overlap the query box.",
           [](const PyBvh& b, const PyAabb& q) { return b.query_aabb(q); });
  // Reports boxes, not the surfaces inside them, so treat the hits as candidates for a finer test.
  // The direction is passed on as given, without being normalised here.
  c.method("raycast($self, origin, direction)",
           "The (distance, item) pairs of every box the ray meets, nearest first.",
           [](const PyBvh& b, const Seq& o, const Seq& d) { return b.raycast(o, d); });
  // Centres decide, not box surfaces. For a point at x = 0, a box from 2 to 3 (centre 2.5) beats
  // one from -1 to 9 (centre 4), even though the latter contains the point.
  c.method("nearest_neighbor($self, point)",
           "The item whose box centre is nearest to the point, or None.",
           [](const PyBvh& b, const Seq& p) { return b.nearest_neighbor(p); });
  c.method("node_count($self)", "The number of nodes.",
           [](const PyBvh& b) { return static_cast<uint64_t>(b.node_count()); });
  c.method("get_items($self)", "Copies of the item boxes in input order.",
           [](const PyBvh& b) { return b.items; });
}
