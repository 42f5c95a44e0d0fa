/*
 * Answers ray, overlap and nearest queries over a flat list of spheres and boxes by visiting the
 * entries one after another. A query first asks the filter whether an entry counts, then leaves
 * the geometry to the entry's shape, which branches on its kind. Shapes return a ray distance and
 * a normal, and the world turns these into hits carrying an id and a point. Ties are settled by
 * insertion order, so adding appends and removing keeps the order of what is left.
 */
#include "engine/geometry/query_world.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/sort.hpp"
#include "engine/common/text.hpp"

namespace kinetra::geometry::query {

namespace {

constexpr double kMaxF64 = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();

double dot3(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 sub3(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Slab test: each axis gives the range of t in which the ray lies between two faces, and [t_enter,
// t_exit] shrinks to the overlap of the three. An origin inside the box yields t = 0 with a zero
// normal, since no face was crossed.
std::optional<std::pair<double, V3>> ray_aabb(const QueryRay& ray, const V3& mn, const V3& mx) {
  double t_enter = 0, t_exit = 0;
  V3 normal{0, 0, 0};
  for (int axis = 0; axis < 3; ++axis) {
    const double o = ray.origin[axis], d = ray.direction[axis];
    // A nearly parallel ray gets an infinite inverse whatever the sign of d. An origin strictly
    // between the faces then spans -inf to +inf and leaves the range alone, while one outside gets
    // the same infinity twice and misses.
    const double inv = std::fabs(d) >= 1e-12 ? 1.0 / d : kInf;
    const double t1 = (mn[axis] - o) * inv;
    const double t2 = (mx[axis] - o) * inv;
    double near, far, side;
    // For faces at 1 and 2, origin 0 and direction 2 give t1 = 0.5 and t2 = 1, so the ray enters
    // by the min face and side is -1. Origin 3 and direction -1 give t1 = 2 and t2 = 1, so it
    // enters by the max face and side is +1.
    if (t2 > t1) {
      near = t1, far = t2, side = -1.0;
    } else {
      near = t2, far = t1, side = 1.0;
    }
    if (axis == 0) {
      // The cap at the largest finite value makes an entry at +inf count as beyond the exit, which
      // rejects a parallel ray that starts below the slab.
      t_exit = far < kMaxF64 ? far : kMaxF64;
      if (near > 0) {
        if (near > t_exit) return std::nullopt;
        t_enter = near;
        normal = {side, 0, 0};
      } else if (near <= 0) {
        if (t_exit < 0) return std::nullopt;
        t_enter = 0;
      } else {
        return std::nullopt;  // NaN entry distance: no comparison holds, so no hit
      }
    } else {
      // The strict comparison keeps the earlier axis's normal when the ray enters exactly through
      // an edge or corner.
      if (near > t_enter) {
        t_enter = near;
        normal = {0, 0, 0};
        normal[axis] = side;
      }
      if (far < t_exit) t_exit = far;
    }
  }
  if (t_enter > t_exit) return std::nullopt;
  return std::make_pair(t_enter, normal);
}

}  // namespace

// Solves |origin + t * direction - center|^2 = radius^2 for t. With origin (-3, 0, 0), direction
// (1, 0, 0) and a unit sphere at zero, a = 1, b = -6, c = 8 and disc = 4, so t = (6 - 2) / 2 = 2.
// A zero direction makes both roots NaN and is a miss.
std::optional<std::pair<double, V3>> ray_sphere_intersect(const QueryRay& ray, const V3& center,
                                                          double radius) {
  const V3 oc = sub3(ray.origin, center);
  const double a = dot3(ray.direction, ray.direction);
  const double b = 2.0 * dot3(oc, ray.direction);
  const double c = dot3(oc, oc) - radius * radius;
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0) return std::nullopt;
  const double sq = std::sqrt(disc);
  double t = (-b - sq) / (2.0 * a);
  // The near root is negative when the origin is inside the sphere, so the far root, where the ray
  // leaves, is tried next. The negated tests also send NaN to the miss.
  if (!(t >= 0)) {
    t = (sq - b) / (2.0 * a);
    if (!(t >= 0)) return std::nullopt;
  }
  const V3 hit{ray.origin[0] + t * ray.direction[0], ray.origin[1] + t * ray.direction[1],
               ray.origin[2] + t * ray.direction[2]};
  const V3 rel = sub3(hit, center);
  const double len = std::sqrt(dot3(rel, rel));
  V3 normal{0, 0, 0};
  // A hit that coincides with the center, as on a sphere of zero radius, has no direction to
  // normalise and keeps the zero normal.
  if (!(len < 1e-12)) {
    const double inv = 1.0 / len;
    normal = {rel[0] * inv, rel[1] * inv, rel[2] * inv};
  }
  return std::make_pair(t, normal);
}

QueryShape QueryShape::sphere(const V3& center, double radius) {
  QueryShape s;
  s.kind = Kind::Sphere;
  s.a = center;
  s.radius = radius;
  return s;
}

QueryShape QueryShape::aabb(const V3& min, const V3& max) {
  QueryShape s;
  s.kind = Kind::Aabb;
  s.a = min;
  s.b = max;
  return s;
}

std::optional<std::pair<double, V3>> QueryShape::ray_intersect(const QueryRay& ray) const {
  if (kind == Kind::Sphere) return ray_sphere_intersect(ray, a, radius);
  return ray_aabb(ray, a, b);
}

// A sphere is measured to its surface from either side, so its own center gives radius squared. A
// box clamps the point into its range on each axis, so a point inside gives 0.
double QueryShape::distance_sq_to_point(const V3& p) const {
  if (kind == Kind::Sphere) {
    const V3 d = sub3(p, a);
    const double s = std::sqrt(dot3(d, d)) - radius;
    return s * s;
  }
  V3 d;
  for (int k = 0; k < 3; ++k) d[k] = p[k] - std::fmin(std::fmax(p[k], a[k]), b[k]);
  return dot3(d, d);
}

std::pair<V3, V3> QueryShape::bounds() const {
  if (kind == Kind::Sphere)
    return {{a[0] - radius, a[1] - radius, a[2] - radius},
            {a[0] + radius, a[1] + radius, a[2] + radius}};
  return {a, b};
}

// Checks sleep state and exclusion only; max_distance is compared by the ray casts, as it needs a
// hit to compare with.
bool QueryFilter::passes(const QueryEntry& e) const {
  if (!include_sleeping && e.sleeping) return false;
  return std::find(excluded.begin(), excluded.end(), e.id) == excluded.end();
}

std::string RayHit::to_json() const {
  std::string s = "{\"t\":";
  s += text::display(t);
  s += ",\"body_index\":";
  s += std::to_string(body_index);
  s += ",\"normal\":[";
  s += text::display(normal[0]) + "," + text::display(normal[1]) + "," + text::display(normal[2]);
  s += "],\"point\":[";
  s += text::display(point[0]) + "," + text::display(point[1]) + "," + text::display(point[2]);
  s += "]}";
  return s;
}

std::string hits_to_json(const std::vector<RayHit>& hits) {
  std::string s = "[";
  for (size_t i = 0; i < hits.size(); ++i) {
    if (i) s += ',';
    s += hits[i].to_json();
  }
  s += ']';
  return s;
}

std::string pairs_to_json(const std::vector<std::pair<uint64_t, double>>& pairs) {
  std::string s = "[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) s += ',';
    s += '[';
    s += std::to_string(pairs[i].first);
    s += ',';
    s += text::display(pairs[i].second);
    s += ']';
  }
  s += ']';
  return s;
}

// The id is not checked for duplicates: adding one twice stores two entries, and both are
// reported.
void QueryWorld::add_sphere(uint64_t id, const V3& center, double radius, bool sleeping) {
  entries.push_back({QueryShape::sphere(center, radius), id, sleeping});
}

void QueryWorld::add_aabb(uint64_t id, const V3& min, const V3& max, bool sleeping) {
  entries.push_back({QueryShape::aabb(min, max), id, sleeping});
}

size_t QueryWorld::remove(uint64_t id) {
  const size_t before = entries.size();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [id](const QueryEntry& e) { return e.id == id; }),
                entries.end());
  return before - entries.size();
}

namespace {

// The point is rebuilt from t, so t must be in multiples of this same ray's direction.
RayHit make_hit(const QueryRay& ray, const QueryEntry& e, double t, const V3& normal) {
  RayHit h;
  h.t = t;
  h.body_index = e.id;
  h.normal = normal;
  h.point = {ray.origin[0] + t * ray.direction[0], ray.origin[1] + t * ray.direction[1],
             ray.origin[2] + t * ray.direction[2]};
  return h;
}

}  // namespace

// Keeps the smallest t seen; the strict comparison lets the entry added first win a tie.
std::optional<RayHit> QueryWorld::raycast(const QueryRay& ray, const QueryFilter& filter) const {
  std::optional<RayHit> best;
  for (const QueryEntry& e : entries) {
    if (!filter.passes(e)) continue;
    const auto hit = e.shape.ray_intersect(ray);
    // max_distance is in the units of t, so it is a length only for a unit direction: with
    // direction (2, 0, 0), a limit of 3 reaches 6 units. A hit exactly at the limit counts.
    if (!hit || !(hit->first <= filter.max_distance)) continue;
    if (!best || hit->first < best->t) best = make_hit(ray, e, hit->first, hit->second);
  }
  return best;
}

std::vector<RayHit> QueryWorld::raycast_all(const QueryRay& ray, const QueryFilter& filter) const {
  std::vector<RayHit> hits;
  for (const QueryEntry& e : entries) {
    if (!filter.passes(e)) continue;
    const auto hit = e.shape.ray_intersect(ray);
    if (!hit || !(hit->first <= filter.max_distance)) continue;
    hits.push_back(make_hit(ray, e, hit->first, hit->second));
  }
  // The comparison sees t alone, so hits at equal t stay in insertion order only if the sort is
  // stable.
  stable_merge_sort(hits, [](const RayHit& x, const RayHit& y) { return x.t < y.t; });
  return hits;
}

// Compares bounding boxes, and shared faces count as overlap. A sphere is represented by its box,
// so a query touching just a corner of that box reports it.
std::vector<uint64_t> QueryWorld::overlap_aabb(const V3& min, const V3& max,
                                               const QueryFilter& filter) const {
  std::vector<uint64_t> out;
  for (const QueryEntry& e : entries) {
    if (!filter.passes(e)) continue;
    const auto [bmin, bmax] = e.shape.bounds();
    bool hit = true;
    for (int k = 0; k < 3 && hit; ++k) hit = bmin[k] <= max[k] && min[k] <= bmax[k];
    if (hit) out.push_back(e.id);
  }
  return out;
}

// Compares squared values, so a shape whose distance equals the radius is included.
std::vector<uint64_t> QueryWorld::overlap_sphere(const V3& center, double radius,
                                                 const QueryFilter& filter) const {
  std::vector<uint64_t> out;
  const double r2 = radius * radius;
  for (const QueryEntry& e : entries) {
    if (!filter.passes(e)) continue;
    if (e.shape.distance_sq_to_point(center) <= r2) out.push_back(e.id);
  }
  return out;
}

// Measures and sorts every entry that passes the filter before cutting to k, so the cost does not
// fall with a small k. Fewer than k pairs come back when fewer entries pass.
std::vector<std::pair<uint64_t, double>> QueryWorld::k_nearest(const V3& point, size_t k,
                                                               const QueryFilter& filter) const {
  std::vector<std::pair<uint64_t, double>> out;
  if (k == 0) return out;
  for (const QueryEntry& e : entries) {
    if (!filter.passes(e)) continue;
    out.emplace_back(e.id, std::sqrt(e.shape.distance_sq_to_point(point)));
  }
  stable_merge_sort(out, [](const std::pair<uint64_t, double>& x,
                            const std::pair<uint64_t, double>& y) { return x.second < y.second; });
  if (out.size() > k) out.resize(k);
  return out;
}

}  // namespace kinetra::geometry::query
