// Per-frame substep allocation for simulation islands, with sleeping after slow frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinetra::utilities {

// Sleeping islands receive no substeps. Critical is the one awake level that auto_sleep_step
// leaves alone.
enum class IslandPriority { Sleeping, Low, Normal, High, Critical };

/// Exact names only; ValueError "Unknown priority '...'. Use: ..." otherwise.
IslandPriority parse_priority(const std::string& s);

struct ScheduledIsland {
  uint64_t body_count = 0;
  double velocity = 0.0;
  uint32_t id = 0;
  // Length of the current run of slow auto_sleep_step calls; one call at or above the threshold
  // sets it back to zero.
  uint32_t low_velocity_frames = 0;
  IslandPriority priority = IslandPriority::Normal;
};

struct StepAllocation {
  uint32_t island_id, substeps;
  double dt_per_substep;
};

struct FrameSchedule {
  std::vector<StepAllocation> allocations;
  std::vector<uint32_t> skipped_islands;
  double frame_dt = 0.0;
};

// create establishes max_substeps >= substeps >= 1, which schedule relies on when it divides; code
// that writes these fields directly must keep that rule.
struct Scheduler {
  std::vector<ScheduledIsland> islands;
  uint32_t substeps = 1;
  uint32_t max_substeps = 1;
  double sleep_velocity = 0.01;
  // Counted in calls to auto_sleep_step, so it means frames only if that runs once per frame.
  uint32_t sleep_after_frames = 60;
  uint64_t next_id = 0;  // wider than the ids: see issue_id

  static Scheduler create(uint32_t substeps, uint32_t max_substeps);
  uint32_t add_island(IslandPriority priority, uint64_t body_count);
  void remove_island(uint32_t id);
  void set_priority(uint32_t id, IslandPriority p);
  void update_velocity(uint32_t id, double v);
  void update_body_count(uint32_t id, uint64_t n);
  size_t active_count() const;
  FrameSchedule schedule(double dt) const;
  std::vector<uint32_t> auto_sleep_step();
};

std::string frame_schedule_to_json(const FrameSchedule& s);

}  // namespace kinetra::utilities
