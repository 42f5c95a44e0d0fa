#include "engine/geometry/spatial_hash.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/sort.hpp"
#include "engine/geometry/numeric.hpp"

namespace kinetra::geometry {

HashCell PySpatialHash::key(const Vec3& p) const {
  return {saturate_i64(std::floor(p[0] / cell_size)), saturate_i64(std::floor(p[1] / cell_size)),
          saturate_i64(std::floor(p[2] / cell_size))};
}

uint64_t PySpatialHash::insert(const std::vector<double>& p) {
  if (p.size() < 3) return 0;
  const Vec3 q = {p[0], p[1], p[2]};
  const uint64_t id = points.size();
  points.push_back(q);
  cells[key(q)].push_back(id);
  return id;
}

void PySpatialHash::remove(uint64_t id) {
  if (id >= points.size()) return;
  auto it = cells.find(key(points[id]));
  if (it == cells.end()) return;
  auto& ids = it->second;
  ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

std::vector<uint64_t> PySpatialHash::query(const std::vector<double>& p) const {
  if (p.size() < 3) return {};
  auto it = cells.find(key({p[0], p[1], p[2]}));
  if (it == cells.end()) return {};
  return it->second;
}

std::vector<uint64_t> PySpatialHash::sphere_query(const std::vector<double>& center,
                                                  double radius) const {
  std::vector<uint64_t> out;
  if (center.size() < 3 || cells.empty()) return out;
  const Vec3 c = {center[0], center[1], center[2]};
  const HashCell k = key(c);
  const int64_t r = saturating_add(saturate_i64(std::ceil(radius / cell_size)), 1);
  if (r < 0) return out;
  const double r2 = radius * radius;
  // The visited cells: keys within r of the centre's on each axis. With saturated arithmetic
  // (tiny cell sizes, huge radii) the range is clamped to the key range, each key visited once.
  const int64_t kmin = std::numeric_limits<int64_t>::min();
  const int64_t kmax = std::numeric_limits<int64_t>::max();
  // A range that runs past the key range (a saturated radius, tiny cells) reaches its end.
  auto low = [&](int64_t c) {
    int64_t v;
    return r == kmax || __builtin_sub_overflow(c, r, &v) ? kmin : v;
  };
  auto high = [&](int64_t c) {
    int64_t v;
    return r == kmax || __builtin_add_overflow(c, r, &v) ? kmax : v;
  };
  const int64_t lo[3] = {low(k.x), low(k.y), low(k.z)};
  const int64_t hi[3] = {high(k.x), high(k.y), high(k.z)};
  auto visit = [&](const std::vector<uint64_t>& ids) {
    for (uint64_t id : ids) {
      const Vec3& q = points[id];
      const double dx = q[0] - c[0], dy = q[1] - c[1], dz = q[2] - c[2];
      if (dx * dx + dy * dy + dz * dz <= r2) out.push_back(id);
    }
  };
  // Number of cells in the range (as a float: it may exceed 64 bits).
  double span = 1.0;
  for (int a = 0; a < 3; ++a) {
    span *= static_cast<double>(static_cast<long double>(hi[a]) - lo[a] + 1.0L);
  }
  if (span <= 4.0 * static_cast<double>(cells.size())) {
    for (int64_t x = lo[0];; ++x) {
      for (int64_t y = lo[1];; ++y) {
        for (int64_t z = lo[2];; ++z) {
          auto it = cells.find({x, y, z});
          if (it != cells.end()) visit(it->second);
          if (z == hi[2]) break;
        }
        if (y == hi[1]) break;
      }
      if (x == hi[0]) break;
    }
    return out;
  }
  // More cells than buckets: visit the buckets in range, in the same cell order.
  std::vector<const std::pair<const HashCell, std::vector<uint64_t>>*> hit;
  for (const auto& kv : cells) {
    const HashCell& h = kv.first;
    if (h.x >= lo[0] && h.x <= hi[0] && h.y >= lo[1] && h.y <= hi[1] && h.z >= lo[2] &&
        h.z <= hi[2]) {
      hit.push_back(&kv);
    }
  }
  std::sort(hit.begin(), hit.end(), [](const auto* a, const auto* b) {
    if (a->first.x != b->first.x) return a->first.x < b->first.x;
    if (a->first.y != b->first.y) return a->first.y < b->first.y;
    return a->first.z < b->first.z;
  });
  for (const auto* kv : hit) visit(kv->second);
  return out;
}

}  // namespace kinetra::geometry
