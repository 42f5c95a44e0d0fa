/*
 * Keeps impulses per ordered key in a list, with a hash index from the packed key to the list
 * position. Storing a key resets its age, while age_and_prune makes entries older and drops those
 * past max_age. Lookups go through the index, so it has to be corrected whenever positions shift.
 */
#include "engine/dynamics/constraints/warm_start.hpp"

#include <limits>

namespace kinetra::dynamics::constraints {

void PyWarmStart::store(std::array<uint32_t, 2> key, double lambda_n,
                        std::array<double, 2> lambda_t) {
  auto it = index_.find(pack(key));
  if (it != index_.end()) {
    CachedImpulse& e = cache_[it->second];
    e.lambda_n = lambda_n;
    e.lambda_t = lambda_t;
    e.age = 0;
    return;
  }
  cache_.push_back({key, lambda_n, lambda_t, 0});
  try {
    index_.emplace(pack(key), cache_.size() - 1);
  } catch (...) {
    cache_.pop_back();  // keep list and index in step
    throw;
  }
}

std::optional<std::pair<double, std::array<double, 2>>> PyWarmStart::retrieve(
    std::array<uint32_t, 2> key) const {
  auto it = index_.find(pack(key));
  if (it == index_.end()) return std::nullopt;
  const CachedImpulse& e = cache_[it->second];
  return std::make_pair(
      e.lambda_n * aging_factor,
      std::array<double, 2>{e.lambda_t[0] * aging_factor, e.lambda_t[1] * aging_factor});
}

void PyWarmStart::age_and_prune() {
  size_t kept = 0;
  bool removed = false;
  for (size_t i = 0; i < cache_.size(); ++i) {
    CachedImpulse e = cache_[i];
    // Stops at the largest value so that an old entry cannot wrap round to age 0. With max_age 3,
    // an entry not stored again goes on the fourth call.
    if (e.age < std::numeric_limits<uint32_t>::max()) ++e.age;
    if (e.age > max_age) {
      removed = true;
      continue;
    }
    cache_[kept++] = e;
  }
  cache_.resize(kept);
  // Positions shift only when something was dropped.
  if (removed) reindex();
}

void PyWarmStart::clear() {
  cache_.clear();
  index_.clear();
}

void PyWarmStart::reindex() {
  index_.clear();
  for (size_t i = 0; i < cache_.size(); ++i) index_.emplace(pack(cache_[i].key), i);
}

}  // namespace kinetra::dynamics::constraints
