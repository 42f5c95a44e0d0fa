// Axis-aligned boxes and a bounding-volume hierarchy over them (post-order node list).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::geometry {

// Keeps its corners as given and does not reorder them, so callers supply min at or below max on
// each axis.
class PyAabb {
 public:
  Vec3 min{0.0, 0.0, 0.0};
  Vec3 max{0.0, 0.0, 0.0};

  PyAabb() = default;
  PyAabb(const Vec3& lo, const Vec3& hi) : min(lo), max(hi) {}
  /// Each corner from the first three values, or (0, 0, 0) when fewer are given.
  static PyAabb from_sequences(const std::vector<double>& lo, const std::vector<double>& hi);

  Vec3 center() const;
  Vec3 half_extents() const;
  double surface_area() const;
  bool overlaps(const PyAabb& o) const;
};

// A leaf holds an item index and no children; an inner node holds two children and no item.
// UINT64_MAX marks what is absent.
class PyBvhNode {
 public:
  PyAabb box;
  uint64_t left = UINT64_MAX;
  uint64_t right = UINT64_MAX;
  uint64_t item = UINT64_MAX;
  // Testing left alone is enough, because the builder sets both children or neither.
  bool is_leaf() const { return left == UINT64_MAX; }
};

// left, right and root index nodes, while item indexes items. The node boxes are copies, so
// changing items afterwards calls for a new build.
class PyBvh {
 public:
  std::vector<PyBvhNode> nodes;
  std::vector<PyAabb> items;
  uint64_t root = 0;

  static PyBvh build(std::vector<PyAabb> boxes);
  std::vector<uint64_t> query_aabb(const PyAabb& q) const;
  // Returns pairs of entry distance and item index, nearest first.
  std::vector<std::pair<double, uint64_t>> raycast(const std::vector<double>& origin,
                                                   const std::vector<double>& direction) const;
  std::optional<uint64_t> nearest_neighbor(const std::vector<double>& point) const;
  // For n > 0 items a built tree has 2n - 1 nodes: 5 items give 9.
  size_t node_count() const { return nodes.size(); }
};

}  // namespace kinetra::geometry
