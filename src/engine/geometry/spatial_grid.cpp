/*
 * Stores points in three parallel arrays, positions, ids and cells, with a map from id to array
 * index. Insert, update and remove must keep all four in step. Box and radius queries turn their
 * bounds into a cell range, scan the cells, and run the exact test on the survivors. The pair
 * search does not use the stored cells; it builds temporary cubes sized to its radius. The nearest
 * queries measure all entries.
 */
#include "engine/geometry/spatial_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/errors.hpp"
#include "engine/common/sort.hpp"

namespace kinetra::geometry::spatial_grid {

namespace {

// Clamps before the cast because converting an out-of-range double to int32_t is undefined. NaN
// maps to 0, so a NaN position still gets a cell and is turned away later by the exact
// comparisons.
int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

double dist_sq(const V3& a, const V3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return (dx * dx + dy * dy) + dz * dz;
}

// Calls on_pass(i) for each i, ascending, whose cell lies in [lo, hi] on every axis. The cell
// test runs branch-free over blocks so that it vectorises; lo <= hi is required.
template <class F>
void scan_cells(const std::vector<Cell>& cells, const Cell& lo, const Cell& hi, F on_pass) {
  // Unsigned wrap-around checks both ends with one comparison. For lo = -2 and hi = 1 the width is
  // 3: cell 0 gives 2 and passes, while cell -3 wraps to 4294967295 and fails. With lo > hi the
  // width itself would wrap and let wrong cells through.
  const uint32_t l0 = uint32_t(lo[0]), l1 = uint32_t(lo[1]), l2 = uint32_t(lo[2]);
  const uint32_t w0 = uint32_t(hi[0]) - l0, w1 = uint32_t(hi[1]) - l1, w2 = uint32_t(hi[2]) - l2;
  constexpr size_t kBlock = 256;
  uint8_t pass[kBlock];
  const size_t n = cells.size();
  auto test = [&](const Cell& c) {
    return static_cast<uint8_t>((uint32_t(c[0]) - l0 <= w0) & (uint32_t(c[1]) - l1 <= w1) &
                                (uint32_t(c[2]) - l2 <= w2));
  };
  size_t base = 0;
  for (; base + kBlock <= n; base += kBlock) {
    const Cell* c = cells.data() + base;
    for (size_t i = 0; i < kBlock; ++i) pass[i] = test(c[i]);
    for (size_t i = 0; i < kBlock; ++i)
      if (pass[i]) on_pass(base + i);
  }
  // The remainder, shorter than a block, takes the same test one cell at a time.
  for (; base < n; ++base)
    if (test(cells[base])) on_pass(base);
}

bool inverted(const Cell& lo, const Cell& hi) {
  return lo[0] > hi[0] || lo[1] > hi[1] || lo[2] > hi[2];
}

}  // namespace

SpatialGrid SpatialGrid::create(double cell_size) {
  // Written as a negation so that NaN is rejected too.
  if (!(cell_size > 0)) throw Panic("cell_size must be positive");
  return SpatialGrid(cell_size);
}

// Floor, not truncation, keeps cells equally wide across zero: with cell size 2, -0.5 falls in
// cell -1 and 0.5 in cell 0. Cell numbers never fall as a coordinate grows, which lets queries
// compare cell ranges.
Cell SpatialGrid::cell_of(const V3& p) const {
  const double inv = 1.0 / cell_size_;
  return {saturate_i32(std::floor(p[0] * inv)), saturate_i32(std::floor(p[1] * inv)),
          saturate_i32(std::floor(p[2] * inv))};
}

// An id already present is moved in place and keeps its spot in the order, so ids stay unique.
void SpatialGrid::insert(uint32_t id, const V3& position) {
  const auto it = index_.find(id);
  if (it != index_.end()) {
    positions_[it->second] = position;
    cells_[it->second] = cell_of(position);
    return;
  }
  positions_.push_back(position);
  ids_.push_back(id);
  cells_.push_back(cell_of(position));
  index_.emplace(id, ids_.size() - 1);
}

// Unlike insert, an unknown id is ignored rather than added.
void SpatialGrid::update(uint32_t id, const V3& position) {
  const auto it = index_.find(id);
  if (it == index_.end()) return;
  positions_[it->second] = position;
  cells_[it->second] = cell_of(position);
}

void SpatialGrid::remove(uint32_t id) {
  const auto it = index_.find(id);
  if (it == index_.end()) return;
  const size_t at = it->second;
  index_.erase(it);
  const auto off = static_cast<std::ptrdiff_t>(at);
  positions_.erase(positions_.begin() + off);
  ids_.erase(ids_.begin() + off);
  cells_.erase(cells_.begin() + off);
  // Erasing shifted the later entries down by one, so their map indices are rewritten. This makes
  // removal linear, but keeps the insertion order that results and ties follow; moving the last
  // entry into the gap would not.
  for (size_t i = at; i < ids_.size(); ++i) index_[ids_[i]] = i;
}

std::optional<V3> SpatialGrid::position(uint32_t id) const {
  const auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return positions_[it->second];
}

void SpatialGrid::clear() {
  positions_.clear();
  ids_.clear();
  cells_.clear();
  index_.clear();
}

// The cell range only narrows the candidates, since border cells stick out of the box; the exact
// test decides and includes the faces. Ids come out in insertion order.
std::vector<uint32_t> SpatialGrid::query_aabb(const V3& min, const V3& max) const {
  const Cell lo = cell_of(min), hi = cell_of(max);
  std::vector<uint32_t> out;
  if (inverted(lo, hi)) return out;
  scan_cells(cells_, lo, hi, [&](size_t i) {
    const V3& p = positions_[i];
    if (min[0] <= p[0] && p[0] <= max[0] && min[1] <= p[1] && p[1] <= max[1] && min[2] <= p[2] &&
        p[2] <= max[2])
      out.push_back(ids_[i]);
  });
  return out;
}

std::vector<uint32_t> SpatialGrid::query_radius(const V3& center, double radius) const {
  const Cell lo = cell_of({center[0] - radius, center[1] - radius, center[2] - radius});
  const Cell hi = cell_of({center[0] + radius, center[1] + radius, center[2] + radius});
  const double r2 = radius * radius;
  std::vector<uint32_t> out;
  if (inverted(lo, hi)) return out;
  scan_cells(cells_, lo, hi, [&](size_t i) {
    if (dist_sq(positions_[i], center) <= r2) out.push_back(ids_[i]);
  });
  return out;
}

// Pairs come in order of entry index, while the two ids inside a pair are put smaller first.
// Inserting id 9 and then id 4 gives (4, 9).
std::vector<std::pair<uint32_t, uint32_t>> SpatialGrid::pairs_within_radius_scan(
    double radius) const {
  const double r2 = radius * radius;
  std::vector<std::pair<uint32_t, uint32_t>> out;
  const size_t n = ids_.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      if (r2 >= dist_sq(positions_[i], positions_[j])) {
        const uint32_t a = ids_[i], b = ids_[j];
        out.emplace_back(std::min(a, b), std::max(a, b));
      }
    }
  }
  return out;
}

// Gives the same pairs in the same order as the scan, but tests just points in equal or adjacent
// cubes. Small sets go straight to the scan, and so does an infinite squared radius, for which
// points with infinite coordinates can also match.
std::vector<std::pair<uint32_t, uint32_t>> SpatialGrid::pairs_within_radius(double radius) const {
  const size_t n = ids_.size();
  const double r2 = radius * radius;
  if (n < 2 || std::isnan(r2)) return {};
  if (n < 32 || !std::isfinite(r2)) return pairs_within_radius_scan(radius);

  // Bucket the finite positions into cubes at least as wide as the radius: a pair that passes
  // the distance test then lies in the same or in adjacent cubes. A position with an infinite
  // or NaN coordinate passes no finite test and is left out.
  V3 lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity()};
  V3 hi{-lo[0], -lo[1], -lo[2]};
  auto finite = [](const V3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  };
  size_t nfinite = 0;
  for (const V3& p : positions_) {
    if (!finite(p)) continue;
    ++nfinite;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  if (nfinite < 2) return {};
  const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // Two finite coordinates can lie so far apart that their difference overflows, which would leave
  // no usable cube width.
  if (!std::isfinite(extent)) return pairs_within_radius_scan(radius);
  // The margin over the radius absorbs the rounding of the distance test and of the cube
  // index; the floor on the width keeps cube indices within 21 bits. Squares of differences
  // below 2^-511 underflow, so such a pair can pass even a zero radius: no cube is narrower.
  const double w = std::max({std::fabs(radius) * (1.0 + 1e-6), extent * 0x1p-20, 0x1p-500});
  const double inv = 1.0 / w;
  auto cube = [&](double v, int k) {
    const double f = std::floor((v - lo[k]) * inv);
    return static_cast<uint64_t>(std::min(std::max(f, 0.0), 2097151.0));
  };
  struct Keyed {
    uint64_t key;
    uint32_t entry;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(nfinite);
  for (size_t i = 0; i < n; ++i) {
    const V3& p = positions_[i];
    if (!finite(p)) continue;
    // Packs x into the bits from 42, y into those from 21 and z into the lowest 21, so cube (1, 2,
    // 3) becomes (1 << 42) | (2 << 21) | 3.
    keyed.push_back(
        {(cube(p[0], 0) << 42) | (cube(p[1], 1) << 21) | cube(p[2], 2), static_cast<uint32_t>(i)});
  }
  // Sorting makes each cube's entries one run, so a group needs just a begin and an end: keys 5,
  // 5, 9 give 5 -> [0, 2) and 9 -> [2, 3).
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.entry < b.entry;
  });
  std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> groups;  // key -> [begin, end)
  groups.reserve(keyed.size());
  for (size_t i = 0; i < keyed.size();) {
    size_t j = i + 1;
    while (j < keyed.size() && keyed[j].key == keyed[i].key) ++j;
    groups.emplace(keyed[i].key,
                   std::make_pair(static_cast<uint32_t>(i), static_cast<uint32_t>(j)));
    i = j;
  }
  std::vector<uint64_t> found;  // (lower entry index << 32) | higher entry index
  auto test = [&](uint32_t a, uint32_t b) {
    if (r2 >= dist_sq(positions_[a], positions_[b])) {
      // Distance is the same both ways, so the swap changes only the packed value, which must hold
      // the lower index on top for the final sort.
      if (a > b) std::swap(a, b);
      found.push_back((static_cast<uint64_t>(a) << 32) | b);
    }
  };
  // Half of the 26 neighbours, one from each opposite pair: (1, -1, 0) is listed and (-1, 1, 0) is
  // not. Two adjacent cubes therefore meet once, and no pair is recorded twice.
  static const int kForward[13][3] = {{1, -1, -1}, {1, -1, 0}, {1, -1, 1}, {1, 0, -1}, {1, 0, 0},
                                      {1, 0, 1},   {1, 1, -1}, {1, 1, 0},  {1, 1, 1},  {0, 1, -1},
                                      {0, 1, 0},   {0, 1, 1},  {0, 0, 1}};
  const uint64_t kMask = (1u << 21) - 1;
  for (const auto& [key, range] : groups) {
    const auto [b0, e0] = range;
    for (uint32_t i = b0; i < e0; ++i)
      for (uint32_t j = i + 1; j < e0; ++j) test(keyed[i].entry, keyed[j].entry);
    const int64_t cx = static_cast<int64_t>(key >> 42),
                  cy = static_cast<int64_t>((key >> 21) & kMask),
                  cz = static_cast<int64_t>(key & kMask);
    for (const auto& d : kForward) {
      const int64_t x = cx + d[0], y = cy + d[1], z = cz + d[2];
      // An index outside 21 bits would spill into the next field and look up an unrelated cube,
      // for example z = 2097152 setting the lowest bit of y.
      if (x < 0 || y < 0 || z < 0 || x > int64_t(kMask) || y > int64_t(kMask) || z > int64_t(kMask))
        continue;
      const auto it = groups.find((uint64_t(x) << 42) | (uint64_t(y) << 21) | uint64_t(z));
      if (it == groups.end()) continue;
      const auto [b1, e1] = it->second;
      for (uint32_t i = b0; i < e0; ++i)
        for (uint32_t j = b1; j < e1; ++j) test(keyed[i].entry, keyed[j].entry);
    }
  }
  // The map is walked in no fixed order. Sorting by lower and then higher entry index restores the
  // order in which the scan reports pairs.
  std::sort(found.begin(), found.end());
  std::vector<std::pair<uint32_t, uint32_t>> out;
  out.reserve(found.size());
  for (uint64_t f : found) {
    const uint32_t a = ids_[f >> 32], b = ids_[f & 0xffffffffu];
    out.emplace_back(std::min(a, b), std::max(a, b));
  }
  return out;
}

// Returns the id and the plain, not squared, distance. The strict comparison keeps the earlier
// entry on a tie; an empty grid gives no result.
std::optional<std::pair<uint32_t, double>> SpatialGrid::nearest(const V3& point) const {
  if (ids_.empty()) return std::nullopt;
  uint32_t best_id = ids_[0];
  double best = std::sqrt(dist_sq(positions_[0], point));
  for (size_t i = 1; i < ids_.size(); ++i) {
    const double d = std::sqrt(dist_sq(positions_[i], point));
    if (d < best) {
      best = d;
      best_id = ids_[i];
    }
  }
  return std::make_pair(best_id, best);
}

std::vector<std::pair<uint32_t, double>> SpatialGrid::k_nearest(const V3& point, size_t k) const {
  std::vector<std::pair<uint32_t, double>> out;
  if (k == 0) return out;
  out.reserve(ids_.size());
  for (size_t i = 0; i < ids_.size(); ++i)
    out.emplace_back(ids_[i], std::sqrt(dist_sq(positions_[i], point)));
  // Only distances are compared, so insertion order among equals rests on the sort being stable.
  // The whole list is sorted before the cut to k.
  stable_merge_sort(out, [](const std::pair<uint32_t, double>& a,
                            const std::pair<uint32_t, double>& b) { return a.second < b.second; });
  if (out.size() > k) out.resize(k);
  return out;
}

}  // namespace kinetra::geometry::spatial_grid
