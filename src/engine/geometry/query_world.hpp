// Scene-query store: a flat list of spheres and boxes tagged with caller-chosen body ids,
// answering ray casts, overlap and nearest queries by a scan in insertion order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kinetra::geometry::query {

using V3 = std::array<double, 3>;

struct QueryShape {
  enum class Kind { Sphere, Aabb };
  Kind kind = Kind::Sphere;
  V3 a{};             // Sphere: center; Aabb: min
  V3 b{};             // Aabb: max
  double radius = 0;  // Sphere only

  static QueryShape sphere(const V3& center, double radius);
  static QueryShape aabb(const V3& min, const V3& max);

  /// (t, normal) of the first hit at t >= 0, in multiples of the ray direction.
  std::optional<std::pair<double, V3>> ray_intersect(const struct QueryRay& ray) const;
  double distance_sq_to_point(const V3& p) const;
  /// Bounding box (min, max) used by the box overlap.
  std::pair<V3, V3> bounds() const;
};

struct QueryEntry {
  QueryShape shape;
  uint64_t id = 0;
  bool sleeping = false;
};

struct QueryRay {
  V3 origin{};
  V3 direction{};
};

struct QueryFilter {
  std::vector<uint64_t> excluded;
  double max_distance = 1.7976931348623157e308;
  bool include_sleeping = true;

  bool passes(const QueryEntry& e) const;
};

struct RayHit {
  double t = 0;
  uint64_t body_index = 0;
  V3 normal{};
  V3 point{};

  /// {"t":T,"body_index":ID,"normal":[..],"point":[..]} with numbers in plain text.
  std::string to_json() const;
};

std::optional<std::pair<double, V3>> ray_sphere_intersect(const QueryRay& ray, const V3& center,
                                                          double radius);

class QueryWorld {
 public:
  std::vector<QueryEntry> entries;

  void add_sphere(uint64_t id, const V3& center, double radius, bool sleeping);
  void add_aabb(uint64_t id, const V3& min, const V3& max, bool sleeping);
  /// Removes every entry with `id`; returns how many there were.
  size_t remove(uint64_t id);
  size_t len() const { return entries.size(); }
  void clear() { entries.clear(); }

  std::optional<RayHit> raycast(const QueryRay& ray, const QueryFilter& filter) const;
  std::vector<RayHit> raycast_all(const QueryRay& ray, const QueryFilter& filter) const;
  std::vector<uint64_t> overlap_aabb(const V3& min, const V3& max, const QueryFilter& filter) const;
  std::vector<uint64_t> overlap_sphere(const V3& center, double radius,
                                       const QueryFilter& filter) const;
  std::vector<std::pair<uint64_t, double>> k_nearest(const V3& point, size_t k,
                                                     const QueryFilter& filter) const;
};

/// "[" hits "," ... "]".
std::string hits_to_json(const std::vector<RayHit>& hits);
/// "[[ID,D],...]".
std::string pairs_to_json(const std::vector<std::pair<uint64_t, double>>& pairs);

}  // namespace kinetra::geometry::query
