/*
 * Splits a frame's time step into substeps for each island according to its priority, and puts
 * islands to sleep once they have been slow for long enough. Callers feed in velocities and body
 * counts by id, auto_sleep_step turns slow islands into Sleeping ones, and schedule then reads the
 * resulting priorities without changing anything. The schedule it returns can be written out as
 * JSON.
 */
#include "engine/utilities/scheduler.hpp"

#include <algorithm>

#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/utilities/ids.hpp"

namespace kinetra::utilities {

IslandPriority parse_priority(const std::string& s) {
  if (s == "Critical") return IslandPriority::Critical;
  if (s == "High") return IslandPriority::High;
  if (s == "Normal") return IslandPriority::Normal;
  if (s == "Low") return IslandPriority::Low;
  if (s == "Sleeping") return IslandPriority::Sleeping;
  throw ValueError("Unknown priority '" + s + "'. Use: Critical, High, Normal, Low, Sleeping");
}

Scheduler Scheduler::create(uint32_t substeps, uint32_t max_substeps) {
  Scheduler s;
  s.substeps = std::max<uint32_t>(substeps, 1);
  // Raising the maximum to at least the normal count means High and Critical islands created under
  // it get no fewer substeps than Normal ones: create(8, 4) yields 8 and 8.
  s.max_substeps = std::max(max_substeps, s.substeps);
  return s;
}

uint32_t Scheduler::add_island(IslandPriority priority, uint64_t body_count) {
  ScheduledIsland i;
  i.id = issue_id(next_id, "island");
  i.body_count = body_count;
  i.priority = priority;
  islands.push_back(i);
  return i.id;
}

// The remaining islands keep their relative order, which is also the order of later allocations.
// An unknown id changes nothing.
void Scheduler::remove_island(uint32_t id) {
  islands.erase(std::remove_if(islands.begin(), islands.end(),
                               [id](const ScheduledIsland& i) { return i.id == id; }),
                islands.end());
}

namespace {
// Applies f to the first island with this id and stops. An unknown id is ignored silently, so the
// setters built on this give no sign of a miss.
template <class F>
void first_with(std::vector<ScheduledIsland>& v, uint32_t id, F f) {
  for (auto& i : v)
    if (i.id == id) {
      f(i);
      return;
    }
}
}  // namespace

void Scheduler::set_priority(uint32_t id, IslandPriority p) {
  first_with(islands, id, [p](ScheduledIsland& i) { i.priority = p; });
}
void Scheduler::update_velocity(uint32_t id, double v) {
  first_with(islands, id, [v](ScheduledIsland& i) { i.velocity = v; });
}
void Scheduler::update_body_count(uint32_t id, uint64_t n) {
  first_with(islands, id, [n](ScheduledIsland& i) { i.body_count = n; });
}

size_t Scheduler::active_count() const {
  return static_cast<size_t>(std::count_if(
      islands.begin(), islands.end(),
      [](const ScheduledIsland& i) { return i.priority != IslandPriority::Sleeping; }));
}

FrameSchedule Scheduler::schedule(double dt) const {
  FrameSchedule s;
  s.frame_dt = dt;
  for (const auto& i : islands) {
    uint32_t n;
    switch (i.priority) {
      case IslandPriority::Sleeping:
        s.skipped_islands.push_back(i.id);
        continue;
      case IslandPriority::Low:
        // Half the normal count, rounded down but held at one: 5 substeps become 2, and 1 stays 1.
        n = std::max<uint32_t>(substeps / 2, 1);
        break;
      case IslandPriority::Normal:
        n = substeps;
        break;
      // High and Critical both land here; they differ only in auto_sleep_step, which exempts
      // Critical.
      default:
        n = max_substeps;
        break;
    }
    // The substeps of an island add up to the frame: dt 0.016 over 4 substeps gives 0.004 each.
    // The counts set by create are at least 1, so the divisor is not zero.
    s.allocations.push_back({i.id, n, dt / n});
  }
  return s;
}

// Returns just the ids that fell asleep during this call, not those already sleeping.
std::vector<uint32_t> Scheduler::auto_sleep_step() {
  std::vector<uint32_t> out;
  for (auto& i : islands) {
    if (i.priority == IslandPriority::Critical || i.priority == IslandPriority::Sleeping) continue;
    // Strict comparison: a velocity equal to the threshold, or NaN, counts as moving and resets
    // the run of slow frames.
    if (sleep_velocity > i.velocity) {
      // Stops at the top of the range, since wrapping to zero would restart the count.
      if (i.low_velocity_frames < UINT32_MAX) ++i.low_velocity_frames;
      if (i.low_velocity_frames >= sleep_after_frames) {
        i.priority = IslandPriority::Sleeping;
        out.push_back(i.id);
      }
    } else {
      i.low_velocity_frames = 0;
    }
  }
  return out;
}

std::string frame_schedule_to_json(const FrameSchedule& s) {
  json::Writer w;
  w.begin_object();
  w.key("frame_dt").value(s.frame_dt);
  w.key("allocations").begin_array();
  for (const auto& a : s.allocations) {
    w.begin_object();
    w.key("island_id").value(a.island_id);
    w.key("substeps").value(a.substeps);
    w.key("dt_per_substep").value(a.dt_per_substep);
    w.end_object();
  }
  w.end_array();
  w.key("skipped_islands").begin_array();
  for (uint32_t id : s.skipped_islands) w.value(id);
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace kinetra::utilities
