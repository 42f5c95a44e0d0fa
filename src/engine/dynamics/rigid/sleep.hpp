// Sleep settings and wake events of the rigid toolkit. The manager is a passive holder: nothing
// in the toolkit queues events into it, so draining it only ever yields what a caller queued.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinetra::dynamics::rigid {

enum class WakeReason { ExternalForce, NearbyActivity, ConstraintViolation, UserRequest };

const char* wake_reason_name(WakeReason r);

struct WakeEvent {
  uint32_t handle = 0;
  double time = 0.0;
  WakeReason reason = WakeReason::ExternalForce;

  std::string repr() const;
};

struct SleepManager {
  double linear_threshold = 0.01;
  double angular_threshold = 0.01;
  double time_before_sleep = 0.5;
  bool enabled = true;
  std::vector<WakeEvent> events;

  /// Takes every pending event out, in arrival order.
  std::vector<WakeEvent> drain_events();
  size_t pending_event_count() const { return events.size(); }
  std::string repr() const;
};

}  // namespace kinetra::dynamics::rigid
