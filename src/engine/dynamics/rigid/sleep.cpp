/*
 * Names wake reasons, formats sleep records and hands over queued wake events. Events wait in the
 * manager's public vector until drain_events() passes them to the caller, so a given event is
 * delivered once.
 */
#include "engine/dynamics/rigid/sleep.hpp"

#include <utility>

#include "engine/common/text.hpp"

namespace kinetra::dynamics::rigid {

const char* wake_reason_name(WakeReason r) {
  switch (r) {
    case WakeReason::ExternalForce:
      return "ExternalForce";
    case WakeReason::NearbyActivity:
      return "NearbyActivity";
    case WakeReason::ConstraintViolation:
      return "ConstraintViolation";
    case WakeReason::UserRequest:
      return "UserRequest";
  }
  return "ExternalForce";
}

std::string WakeEvent::repr() const {
  return text::format("PyWakeEvent(handle={}, time={:.3}, reason={})", handle, time,
                      wake_reason_name(reason));
}

std::vector<WakeEvent> SleepManager::drain_events() {
  std::vector<WakeEvent> out;
  // Swapping with an empty vector empties the queue without copying an event; a second drain
  // straight after returns nothing.
  out.swap(events);
  return out;
}

std::string SleepManager::repr() const {
  return text::format("PySleepManager(lin_thresh={}, ang_thresh={}, enabled={})", linear_threshold,
                      angular_threshold, enabled);
}

}  // namespace kinetra::dynamics::rigid
