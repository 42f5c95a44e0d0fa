// A rolling window of per-step physics statistics and its summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetra::monitoring::telemetry {

/// The statistics of one step, as the caller gives them (nothing is validated or derived).
struct PhysicsStats {
  uint64_t step = 0;
  double dt = 0.0;
  uint64_t body_count = 0;
  uint64_t sleeping_count = 0;
  uint64_t contact_count = 0;
  uint64_t island_count = 0;
  uint64_t solve_iterations = 0;
  uint64_t broad_phase_pairs = 0;
  double kinetic_energy = 0.0;
  double elapsed_ms = 0.0;

  /// Compact JSON object, keys in field order.
  std::string to_json() const;
};

/// Means over the window.
struct PhysicsAverages {
  double dt = 0.0;
  double kinetic_energy = 0.0;
  double elapsed_ms = 0.0;
  uint64_t sample_count = 0;

  std::string to_json() const;
};

/// A first-in, first-out window of at most `window_size` entries, oldest first.
class TelemetrySession {
 public:
  /// ValueError "window_size must be positive" for 0; std::bad_alloc for a window that the
  /// machine's memory could not hold. Room for the whole window is reserved here.
  explicit TelemetrySession(uint64_t window_size);

  void push(const PhysicsStats& stats);
  void clear();
  size_t len() const { return ring_.size(); }
  bool is_empty() const { return ring_.empty(); }
  uint64_t window_size() const { return window_; }
  /// The i-th entry, oldest first (i < len()).
  const PhysicsStats& at(size_t i) const;
  std::optional<PhysicsStats> latest() const;
  /// The entries, oldest first.
  std::vector<PhysicsStats> entries() const;

  std::optional<PhysicsAverages> average() const;
  std::optional<double> avg_elapsed_ms() const;
  std::optional<double> peak_elapsed_ms() const;
  std::optional<double> peak_kinetic_energy() const;
  double energy_trend() const;
  std::string to_csv() const;
  /// One field of every entry as floats, oldest first; KeyError for an unknown field name.
  std::vector<double> time_series(std::string_view field) const;

 private:
  std::vector<PhysicsStats> ring_;  // once full, `head_` is the oldest entry
  size_t head_ = 0;
  uint64_t window_;
};

}  // namespace kinetra::monitoring::telemetry
