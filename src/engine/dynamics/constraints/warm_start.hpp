// Impulses kept per body pair from one frame to the next, aged and pruned once per frame.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kinetra::dynamics::constraints {

struct CachedImpulse {
  std::array<uint32_t, 2> key{0, 0};  // (body_a, body_b), ordered
  double lambda_n = 0.0;
  std::array<double, 2> lambda_t{0.0, 0.0};
  uint32_t age = 0;
};

class PyWarmStart {
 public:
  double aging_factor = 0.85;
  double quality_threshold = 0.5;  // read by nothing
  uint32_t max_age = 3;

  const std::vector<CachedImpulse>& cache() const { return cache_; }

  void store(std::array<uint32_t, 2> key, double lambda_n, std::array<double, 2> lambda_t);
  /// The entry's impulses scaled by `aging_factor`, or nothing when the pair is not cached.
  std::optional<std::pair<double, std::array<double, 2>>> retrieve(
      std::array<uint32_t, 2> key) const;
  void age_and_prune();
  void clear();

 private:
  static uint64_t pack(std::array<uint32_t, 2> k) {
    return (static_cast<uint64_t>(k[0]) << 32) | k[1];
  }
  void reindex();

  // Entries in storage order; the index maps a key to its position and gives the same answer as
  // a front-to-back search, since keys are unique.
  std::vector<CachedImpulse> cache_;
  std::unordered_map<uint64_t, size_t> index_;
};

}  // namespace kinetra::dynamics::constraints
