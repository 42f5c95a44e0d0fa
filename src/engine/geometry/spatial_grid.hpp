// Point index for body positions keyed by 32-bit ids. Entries stay in insertion order and
// remember the integer cell of their position, which box and radius queries test first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kinetra::geometry::spatial_grid {

using V3 = std::array<double, 3>;
using Cell = std::array<int32_t, 3>;

class SpatialGrid {
 public:
  /// Throws Panic "cell_size must be positive" unless cell_size > 0.
  static SpatialGrid create(double cell_size);

  void insert(uint32_t id, const V3& position);
  void update(uint32_t id, const V3& position);
  void remove(uint32_t id);
  bool contains(uint32_t id) const { return index_.count(id) != 0; }
  std::optional<V3> position(uint32_t id) const;
  size_t len() const { return ids_.size(); }
  void clear();

  std::vector<uint32_t> query_aabb(const V3& min, const V3& max) const;
  std::vector<uint32_t> query_radius(const V3& center, double radius) const;
  std::vector<std::pair<uint32_t, uint32_t>> pairs_within_radius(double radius) const;
  /// Every pair examined in turn; the reference for the bucketed search above.
  std::vector<std::pair<uint32_t, uint32_t>> pairs_within_radius_scan(double radius) const;
  std::optional<std::pair<uint32_t, double>> nearest(const V3& point) const;
  std::vector<std::pair<uint32_t, double>> k_nearest(const V3& point, size_t k) const;

  double cell_size() const { return cell_size_; }
  Cell cell_of(const V3& p) const;

 private:
  explicit SpatialGrid(double cell_size) : cell_size_(cell_size) {}
  // Entries in insertion order, one field per array: the scans test the cells first and touch a
  // position only when its cell passes.
  std::vector<V3> positions_;
  std::vector<uint32_t> ids_;
  std::vector<Cell> cells_;
  double cell_size_;
  // id -> entry index; ids are unique, so this only speeds up the lookups by id.
  std::unordered_map<uint32_t, size_t> index_;
};

}  // namespace kinetra::geometry::spatial_grid
