// SpatialGrid: a point index of body positions keyed by 32-bit ids.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bind/bind.hpp"
#include "engine/geometry/spatial_grid.hpp"

namespace kinetra::python {

/// Python `SpatialGrid`: owns one grid.
struct PySpatialGrid {
  // Held by value, so each Python object has its own entries and shares none with another grid.
  geometry::spatial_grid::SpatialGrid grid;
};

}  // namespace kinetra::python

namespace {
using V3 = std::array<double, 3>;
}

BIND_CLASS(kinetra::python::PySpatialGrid, "SpatialGrid") {
  using kinetra::geometry::spatial_grid::SpatialGrid;
  using kinetra::python::PySpatialGrid;
  c.doc(
      "Point index of body positions keyed by 32-bit ids, with box, radius, nearest and\n"
      "pair queries. Each entry remembers the integer cell of its position.");
  // The grid is made by the engine's create function and wrapped at once; no bound method changes
  // the cell size afterwards.
  c.ctor("SpatialGrid(cell_size)",
         [](double cell_size) { return PySpatialGrid{SpatialGrid::create(cell_size)}; });
  // An id has at most one entry: inserting 7 at two positions in turn leaves len at 1 and the
  // second position stored.
  c.method("insert($self, id, position)",
           "Inserts the id at the position, or moves it there when it is present.",
           [](PySpatialGrid& g, uint32_t id, V3 position) { g.grid.insert(id, position); });
  // Unlike insert, this does not add an unknown id, so a late update for a removed body does not
  // bring it back.
  c.method("update($self, id, position)", "Moves the id to the position; nothing when absent.",
           [](PySpatialGrid& g, uint32_t id, V3 position) { g.grid.update(id, position); });
  c.method("remove($self, id)", "Removes the id; nothing when absent.",
           [](PySpatialGrid& g, uint32_t id) { g.grid.remove(id); });
  c.method("clear($self)", "Removes every entry.", [](PySpatialGrid& g) { g.grid.clear(); });
  c.method("contains($self, id)", "Whether the id has an entry.",
           [](const PySpatialGrid& g, uint32_t id) { return g.grid.contains(id); });
  // None tells an absent id apart from one stored at the origin.
  c.method("position($self, id)", "Stored position [x, y, z] of the id, or None.",
           [](const PySpatialGrid& g, uint32_t id) { return g.grid.position(id); });
  c.method("len($self)", "Number of entries.", [](const PySpatialGrid& g) { return g.grid.len(); });
  c.method("is_empty($self)", "Whether there are no entries.",
           [](const PySpatialGrid& g) { return g.grid.len() == 0; });
  // Points exactly on the boundary count: a box from 0 to 1 includes a point at 1.0. The order
  // does not reflect distance.
  c.method("query_aabb($self, min, max)", "Ids inside the box (faces included), in entry order.",
           [](const PySpatialGrid& g, V3 min, V3 max) { return g.grid.query_aabb(min, max); });
  // Results carry ids only, without distances; use k_nearest when the order by distance matters.
  c.method("query_radius($self, center, radius)",
           "Ids within radius of the centre (inclusive), in entry order.",
           [](const PySpatialGrid& g, V3 center, double radius) {
             return g.grid.query_radius(center, radius);
           });
  // None covers the empty grid, where there is no entry to measure.
  c.method("nearest($self, point)", "(id, distance) of the nearest entry, or None.",
           [](const PySpatialGrid& g, V3 point) { return g.grid.nearest(point); });
  c.method("k_nearest($self, point, k)", "(id, distance) of the k nearest entries, nearest first.",
           [](const PySpatialGrid& g, V3 point, size_t k) { return g.grid.k_nearest(point, k); });
  // A pair is listed once with its ids sorted, whatever order they were inserted in. With id 9 at
  // x = 0, id 4 at x = 1.5 and radius 2, the result is (4, 9), not (9, 4) as well.
  c.method(
      "pairs_within_radius($self, radius)",
      "Every pair (smaller id, larger id) of entries at most radius apart.",
      [](const PySpatialGrid& g, double radius) { return g.grid.pairs_within_radius(radius); });
}
