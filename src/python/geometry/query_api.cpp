// QueryWorld: spheres and boxes under body ids, with ray, overlap and nearest queries.
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "bind/bind.hpp"
#include "engine/geometry/query_world.hpp"

namespace kinetra::python {

/// Python `QueryWorld`: owns one query store.
struct PyQueryWorld {
  geometry::query::QueryWorld world;
};

}  // namespace kinetra::python

namespace {

namespace q = kinetra::geometry::query;
using V3 = std::array<double, 3>;

// No exclusions, no length limit, sleeping entries included.
const q::QueryFilter& open_filter() {
  // Built once on the first call and then shared by reference, so every query in this binding runs
  // with the same filter.
  static const q::QueryFilter f{};
  return f;
}

// Unit direction, so that hit distances are in the units of the coordinates.
q::QueryRay unit_ray(const V3& origin, const V3& d) {
  // For d = (0, 3, 4) the length is 5 and the direction becomes (0, 0.6, 0.8). A surface 10 units
  // away is then reported at t = 10, where the raw vector would give 2.
  const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  q::QueryRay r;
  r.origin = origin;
  // A zero or nearly zero vector has no usable direction, and dividing by its length would give
  // infinite or undefined components. It becomes an exact zero vector instead, and the ray is
  // still passed to the query.
  if (len < 1e-12) {
    r.direction = {0, 0, 0};
  } else {
    const double inv = 1.0 / len;
    r.direction = {d[0] * inv, d[1] * inv, d[2] * inv};
  }
  return r;
}

}  // namespace

BIND_CLASS(kinetra::python::PyQueryWorld, "QueryWorld") {
  using kinetra::python::PyQueryWorld;
  c.doc(
      "Scene-query store of spheres and axis-aligned boxes tagged with body ids.\n\n"
      "Answers ray casts (closest hit and all hits, as JSON), box and sphere overlaps and\n"
      "k-nearest queries.");
  c.ctor("QueryWorld()", [] { return PyQueryWorld{}; });
  // The sleeping flag is stored with the entry but does not hide it from the queries below,
  // because they all use open_filter.
  c.method("add_sphere($self, id, center, radius, sleeping)", "Adds a sphere entry.",
           [](PyQueryWorld& w, uint64_t id, V3 center, double radius, bool sleeping) {
             w.world.add_sphere(id, center, radius, sleeping);
           });
  c.method("add_aabb($self, id, min, max, sleeping)", "Adds an axis-aligned box entry.",
           [](PyQueryWorld& w, uint64_t id, V3 min, V3 max, bool sleeping) {
             w.world.add_aabb(id, min, max, sleeping);
           });
  // Ids need not be unique: a sphere and a box both added under id 7 are removed together, and the
  // result is 2.
  c.method("remove($self, id)", "Removes every entry with the id; returns how many there were.",
           [](PyQueryWorld& w, uint64_t id) { return w.world.remove(id); });
  c.method("clear($self)", "Removes every entry.", [](PyQueryWorld& w) { w.world.clear(); });
  c.method("len($self)", "Number of entries.", [](const PyQueryWorld& w) { return w.world.len(); });
  // Derived from the same count as len, so the two cannot disagree.
  c.method("is_empty($self)", "Whether there are no entries.",
           [](const PyQueryWorld& w) { return w.world.len() == 0; });
  c.method("raycast_closest_json($self, origin, direction)",
           "Closest hit as JSON {\"t\", \"body_index\", \"normal\", \"point\"}, or None.",
           [](const PyQueryWorld& w, V3 origin, V3 direction) -> std::optional<std::string> {
             const auto hit = w.world.raycast(unit_ray(origin, direction), open_filter());
             // A miss is an ordinary outcome and reaches Python as None, not as an exception or an
             // empty JSON object.
             if (!hit) return std::nullopt;
             return hit->to_json();
           });
  c.method(
      "raycast_all_json($self, origin, direction)", "Every hit as a JSON list, nearest first.",
      [](const PyQueryWorld& w, V3 origin, V3 direction) {
        return q::hits_to_json(w.world.raycast_all(unit_ray(origin, direction), open_filter()));
      });
  // The test uses bounds, not exact shapes. A sphere of radius 1 at the origin is reported for a
  // box from (0.9, 0.9, 0.9) to (2, 2, 2), although the nearest corner is about 1.56 from its
  // centre. Use overlap_sphere for a test by distance.
  c.method("overlap_aabb($self, min, max)", "Ids of the entries whose bounds overlap the box.",
           [](const PyQueryWorld& w, V3 min, V3 max) {
             return w.world.overlap_aabb(min, max, open_filter());
           });
  c.method("overlap_sphere($self, center, radius)",
           "Ids of the entries within radius of the centre.",
           [](const PyQueryWorld& w, V3 center, double radius) {
             return w.world.overlap_sphere(center, radius, open_filter());
           });
  c.method("k_nearest_json($self, point, k)",
           "The k nearest entries as a JSON list of [id, distance], nearest first.",
           [](const PyQueryWorld& w, V3 point, size_t k) {
             // The engine's pairs are turned into text here, so Python callers must parse the
             // string before using the ids and distances.
             return q::pairs_to_json(w.world.k_nearest(point, k, open_filter()));
           });
}
