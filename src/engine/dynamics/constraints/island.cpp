/*
 * Keeps an island's id lists free of added duplicates and decides from one speed per update
 * whether it sleeps. Merging joins the lists first, then the sleep state.
 */
#include "engine/dynamics/constraints/island.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace kinetra::dynamics::constraints {

void PyIsland::add_unique(std::vector<uint32_t>& ids, uint32_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

void PyIsland::merge_ids(std::vector<uint32_t>& ids, const std::vector<uint32_t>& more) {
  // Small inputs use linear scans; larger ones pay for a hash set. Both append new ids in order of
  // first appearance.
  if (ids.size() * more.size() <= 4096) {
    for (uint32_t id : more) add_unique(ids, id);
    return;
  }
  // A set of the ids present answers the front-to-back search the same way, in O(1).
  std::unordered_set<uint32_t> present(ids.begin(), ids.end());
  std::vector<uint32_t> merged = ids;
  for (uint32_t id : more)
    if (present.insert(id).second) merged.push_back(id);
  ids.swap(merged);
}

void PyIsland::update_sleep(double max_speed) {
  const double t = sleep_threshold;
  if (sleep_state == IslandSleepState::Sleeping) {
    // Speeds between t and 2t leave a sleeping island asleep, so jitter near the threshold cannot
    // toggle it.
    if (max_speed > 2.0 * t) {
      sleep_state = IslandSleepState::Awake;
      quiet_frames = 0;
    }
    return;
  }
  if (max_speed < t) {
    // Saturates, because wrapping to zero would restart the count.
    if (quiet_frames < std::numeric_limits<uint32_t>::max()) ++quiet_frames;
    sleep_state =
        quiet_frames >= sleep_frames ? IslandSleepState::Sleeping : IslandSleepState::Drowsy;
  } else {
    quiet_frames = 0;
    sleep_state = IslandSleepState::Awake;
  }
}

void PyIsland::merge(const PyIsland& other) {
  // Build both lists before changing either, so a failed allocation changes nothing.
  std::vector<uint32_t> b = bodies, c = constraints;
  merge_ids(b, other.bodies);
  merge_ids(c, other.constraints);
  // Swapping vectors does not throw, so both lists change together.
  bodies.swap(b);
  constraints.swap(c);
  if (other.sleep_state == IslandSleepState::Awake) sleep_state = IslandSleepState::Awake;
}

}  // namespace kinetra::dynamics::constraints
