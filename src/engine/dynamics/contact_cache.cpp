/*
 * Stores contact points and impulses per body pair in insertion order, with a hash index from pair
 * to slot. Ages grow in begin_step, return to 0 in update_pair and are compared with the limit in
 * evict_stale, so a pair must be updated regularly to stay. Removal only marks a slot dead;
 * compact later closes the gaps and corrects the index. Walks over the slots therefore test alive_
 * first, while index lookups reach live slots only.
 */
#include "engine/dynamics/contact_cache.hpp"

#include <algorithm>

#include "engine/common/text.hpp"

namespace kinetra::dynamics {

double CachedContact::impulse_total() const {
  double total = -0.0;
  for (double j : normal_impulses) total += j;
  return total;
}

// Sorting the ids makes the key independent of argument order: (7, 3) and (3, 7) both pack 3 high
// and 7 low.
uint64_t ContactCache::key(uint32_t a, uint32_t b) {
  const uint32_t lo = std::min(a, b), hi = std::max(a, b);
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

void ContactCache::begin_step() {
  for (CachedContact& e : slots_) ++e.age;  // tombstones too: harmless, they are never read
}

void ContactCache::update_pair(uint32_t a, uint32_t b, std::vector<CachedContactPoint> points) {
  const uint64_t k = key(a, b);
  auto it = index_.find(k);
  if (it != index_.end()) {
    CachedContact& e = slots_[it->second];
    // Impulses are matched to points by position alone, so a different count resets them all to
    // zero.
    if (points.size() != e.points.size()) e.normal_impulses.assign(points.size(), 0.0);
    e.points = std::move(points);
    e.age = 0;
    return;
  }
  CachedContact e;
  e.normal_impulses.assign(points.size(), 0.0);
  e.points = std::move(points);
  e.pair = {std::min(a, b), std::max(a, b)};
  e.age = 0;
  // The size before the push is the position the new entry will take.
  index_.emplace(k, slots_.size());
  slots_.push_back(std::move(e));
  alive_.push_back(1);
  ++live_;
}

size_t ContactCache::evict_stale() {
  size_t removed = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    // With a limit of 2, a pair goes at the first eviction after three begin_step calls without an
    // update.
    if (alive_[i] && slots_[i].age > max_ttl_) {
      alive_[i] = 0;
      index_.erase(key(slots_[i].pair.first, slots_[i].pair.second));
      ++removed;
    }
  }
  live_ -= removed;
  // Also clears out dead slots left by earlier remove calls.
  if (slots_.size() != live_) compact();
  return removed;
}

void ContactCache::remove(uint32_t a, uint32_t b) {
  auto it = index_.find(key(a, b));
  if (it == index_.end()) return;
  const size_t slot = it->second;
  index_.erase(it);
  alive_[slot] = 0;
  // Frees the point and impulse storage at once; the slot itself stays so that later positions
  // remain valid.
  slots_[slot] = CachedContact{};
  --live_;
  // Waiting until dead slots outnumber live ones spreads the cost of compaction over many
  // removals: 65 slots with 33 dead compact, 64 slots never do.
  if (slots_.size() - live_ > live_ && slots_.size() > 64) compact();
}

void ContactCache::clear() {
  slots_.clear();
  alive_.clear();
  index_.clear();
  live_ = 0;
}

// Slides live entries forward without changing their order. The write position never passes the
// read position, so no unread entry is overwritten. Keys of dead slots must already be out of the
// index, as only moved entries are updated here.
void ContactCache::compact() {
  size_t w = 0;
  for (size_t r = 0; r < slots_.size(); ++r) {
    if (!alive_[r]) continue;
    if (w != r) {
      slots_[w] = std::move(slots_[r]);
      index_[key(slots_[w].pair.first, slots_[w].pair.second)] = w;
    }
    ++w;
  }
  slots_.resize(w);
  alive_.assign(w, 1);
}

std::optional<std::tuple<uint32_t, uint32_t, double>> ContactCache::highest_impact_pair() const {
  const CachedContact* best = nullptr;
  double best_total = 0.0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!alive_[i]) continue;
    const double total = slots_[i].impulse_total();
    // A later entry wins unless the best so far is strictly greater (NaN lets it win too).
    if (!best || !(best_total > total)) {
      best = &slots_[i];
      best_total = total;
    }
  }
  if (!best) return std::nullopt;
  return std::make_tuple(best->pair.first, best->pair.second, best_total);
}

std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>>
ContactCache::pairs_above_impulse_threshold(double threshold) const {
  std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>> out;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!alive_[i]) continue;
    const double total = slots_[i].impulse_total();
    // A NaN total fails this comparison and is left out.
    if (total > threshold) out.emplace_back(slots_[i].pair, total);
  }
  return out;
}

std::string ContactCache::pairs_above_impulse_threshold_json(double threshold) const {
  std::string out = "[";
  bool first = true;
  for (const auto& [pair, total] : pairs_above_impulse_threshold(threshold)) {
    if (!first) out += ',';
    first = false;
    out += text::format("[{},{},{}]", pair.first, pair.second, total);
  }
  out += ']';
  return out;
}

std::vector<CachedContact> ContactCache::entries() const {
  std::vector<CachedContact> out;
  out.reserve(live_);
  for (size_t i = 0; i < slots_.size(); ++i)
    if (alive_[i]) out.push_back(slots_[i]);
  return out;
}

}  // namespace kinetra::dynamics
