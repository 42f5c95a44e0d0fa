// Contact manifolds kept per unordered body pair between steps, aged and evicted by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::dynamics {

struct CachedContactPoint {
  Vec3 pos_a{0.0, 0.0, 0.0};
  Vec3 pos_b{0.0, 0.0, 0.0};
  Vec3 normal{0.0, 0.0, 0.0};
  double depth = 0.0;
};

struct CachedContact {
  std::vector<CachedContactPoint> points;
  std::vector<double> normal_impulses;       // one per point
  std::pair<uint32_t, uint32_t> pair{0, 0};  // smaller id first
  uint32_t age = 0;

  /// Impulses summed in point order from -0.0, so an entry without points totals -0.0.
  double impulse_total() const;
};

/// Entries stay in order of first insertion. A pair index sits beside the ordered list, and
/// removed entries are tombstoned until the next compaction, so lookups and single removals
/// do not cost a pass over the whole list.
class ContactCache {
 public:
  explicit ContactCache(uint32_t max_ttl) : max_ttl_(max_ttl) {}

  /// Every entry grows one step older (wrapping at 2^32).
  void begin_step();
  /// Inserts or refreshes the entry of the unordered pair (a, b); impulses are kept only when
  /// the number of points is unchanged.
  void update_pair(uint32_t a, uint32_t b, std::vector<CachedContactPoint> points);
  /// Removes the entries older than `max_ttl`; returns how many.
  size_t evict_stale();
  void remove(uint32_t a, uint32_t b);
  void clear();

  size_t entry_count() const { return live_; }
  bool is_empty() const { return live_ == 0; }
  uint32_t max_ttl() const { return max_ttl_; }

  /// (body_a, body_b, total) of the entry with the largest total; ties go to the later entry.
  std::optional<std::tuple<uint32_t, uint32_t, double>> highest_impact_pair() const;
  /// The entries whose total is strictly above `threshold`, in order.
  std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>> pairs_above_impulse_threshold(
      double threshold) const;
  /// The same list as compact JSON: [[a,b,total],...].
  std::string pairs_above_impulse_threshold_json(double threshold) const;

  /// The live entries in order.
  std::vector<CachedContact> entries() const;

 private:
  static uint64_t key(uint32_t a, uint32_t b);
  void compact();

  std::vector<CachedContact> slots_;
  std::vector<unsigned char> alive_;
  size_t live_ = 0;
  std::unordered_map<uint64_t, size_t> index_;
  uint32_t max_ttl_;
};

}  // namespace kinetra::dynamics
