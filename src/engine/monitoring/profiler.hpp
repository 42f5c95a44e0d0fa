// Per-frame scope profiler: flat scope records while a frame runs, a tree of scopes under the
// root "frame" when it ends, rendered as CSV, folded stacks or JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kinetra::monitoring::profiler {

/// One timed scope of the current frame; `parent` is an earlier record's index, so the records
/// form a forest.
struct ScopeRecord {
  std::optional<size_t> parent;
  std::string name;
  uint64_t call_count = 0;
  uint64_t total_ns = 0;
  uint64_t max_ns = 0;
};

struct ScopeNode {
  std::string name;
  uint64_t call_count = 0;
  uint64_t total_ns = 0;
  uint64_t max_ns = 0;
  std::vector<ScopeNode> children;  // in record order
};

struct FrameReport {
  uint64_t frame_ns = 0;  // 0 when no frame was begun
  ScopeNode root;

  std::string to_json() const;  // compact
  std::string to_csv() const;
  std::string to_folded_stacks() const;
};

class ProfilerSession {
 public:
  using Clock = std::chrono::steady_clock;

  /// Empties the records and starts (or restarts) the frame on the monotonic clock.
  void begin_frame();
  /// Ends the frame (begun or not): measures it, builds the tree and empties the records.
  FrameReport end_frame();
  size_t node_count() const { return records_.size(); }

  /// Engine-side recording: enters a scope named `name` under the innermost open scope (the
  /// record of that name under that parent is reused, so repeated calls count up).
  void open_scope(const std::string& name);
  /// Leaves the innermost open scope after `elapsed_ns`; does nothing when none is open.
  void close_scope(uint64_t elapsed_ns);

  const std::vector<ScopeRecord>& records() const { return records_; }

 private:
  std::vector<ScopeRecord> records_;
  std::vector<size_t> open_;
  std::optional<Clock::time_point> frame_start_;
};

/// The tree of `records` under a root named "frame" (exposed for checks of the tree shape).
ScopeNode build_tree(const std::vector<ScopeRecord>& records);

}  // namespace kinetra::monitoring::profiler
