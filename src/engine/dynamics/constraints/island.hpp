// A group of body and constraint ids with a sleep state machine fed one speed per frame.
#pragma once

#include <cstdint>
#include <vector>

namespace kinetra::dynamics::constraints {

enum class IslandSleepState : int { Awake, Sleeping, Drowsy };

struct PyIsland {
  uint32_t id = 0;
  std::vector<uint32_t> bodies;
  std::vector<uint32_t> constraints;
  IslandSleepState sleep_state = IslandSleepState::Awake;
  uint32_t quiet_frames = 0;
  double sleep_threshold = 0.05;
  uint32_t sleep_frames = 60;

  static PyIsland make(uint32_t id) {
    PyIsland i;
    i.id = id;
    return i;
  }

  void add_body(uint32_t body) { add_unique(bodies, body); }
  void add_constraint(uint32_t constraint) { add_unique(constraints, constraint); }
  /// Sleeps after `sleep_frames` quiet frames; wakes only above twice the threshold.
  void update_sleep(double max_speed);
  /// Takes over the other island's ids, and its wakefulness when it is awake.
  void merge(const PyIsland& other);
  bool is_active() const { return sleep_state != IslandSleepState::Sleeping; }

 private:
  static void add_unique(std::vector<uint32_t>& ids, uint32_t id);
  static void merge_ids(std::vector<uint32_t>& ids, const std::vector<uint32_t>& more);
};

}  // namespace kinetra::dynamics::constraints
