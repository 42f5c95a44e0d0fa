// Points under integer ids, bucketed by the cubic grid cell that holds them.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::geometry {

struct HashCell {
  int64_t x, y, z;
  bool operator==(const HashCell& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct HashCellHasher {
  size_t operator()(const HashCell& k) const {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

class PySpatialHash {
 public:
  double cell_size = 1.0;
  std::vector<Vec3> points;
  std::unordered_map<HashCell, std::vector<uint64_t>, HashCellHasher> cells;

  explicit PySpatialHash(double cell_size) : cell_size(cell_size) {}

  HashCell key(const Vec3& p) const;
  /// The new id, or 0 (nothing stored) when `p` has fewer than three values.
  uint64_t insert(const std::vector<double>& p);
  void remove(uint64_t id);
  std::vector<uint64_t> query(const std::vector<double>& p) const;
  std::vector<uint64_t> sphere_query(const std::vector<double>& center, double radius) const;
};

}  // namespace kinetra::geometry
