// A buffered queue of physics events with listeners: events wait until `flush` hands each of
// them to every listener.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kinetra::monitoring::event_bus {

struct CollisionBegin {
  uint64_t body_a, body_b;
  double depth;
};
struct CollisionEnd {
  uint64_t body_a, body_b;
};
struct BodySleep {
  uint64_t body;
};
struct BodyWake {
  uint64_t body;
};
struct ConstraintBreak {
  uint64_t id;
  double impulse;
};
struct BodyEnterRegion {
  uint64_t body, region;
};
struct BodyLeaveRegion {
  uint64_t body, region;
};
struct StepCompleted {
  uint64_t step;
  double t, dt;
};
struct UserDefined {
  uint32_t id;
  std::vector<uint8_t> payload;
};

/// The nine kinds, numbered from 0 in this order.
using PhysicsEvent =
    std::variant<CollisionBegin, CollisionEnd, BodySleep, BodyWake, ConstraintBreak,
                 BodyEnterRegion, BodyLeaveRegion, StepCompleted, UserDefined>;

/// The kind name of an event ("CollisionBegin", ...).
const char* kind_name(const PhysicsEvent& e);
/// The display text of an event ("CollisionBegin(1↔2, depth=0.0100m)", ...).
std::string display(const PhysicsEvent& e);

using ListenerId = uint64_t;
using Listener = std::function<void(const PhysicsEvent&)>;

class EventBus {
 public:
  /// Queues an event until the next flush, drain or clear.
  void publish(PhysicsEvent e);
  /// Registers a listener; ids are issued from 0 upwards.
  ListenerId subscribe(Listener callback);

  /// Hands every pending event to every listener (event by event, listeners in registration
  /// order), then drops them. Events published by a listener meanwhile wait for the next flush.
  void flush();
  /// Drops every pending event unseen.
  void clear() { pending_.clear(); }
  /// Takes every pending event and returns their display texts; no listener is called.
  std::vector<std::string> drain_as_strings();
  std::vector<std::string> pending_kind_names() const;

  size_t pending_count() const { return pending_.size(); }
  size_t listener_count() const { return listeners_.size(); }
  uint64_t total_published() const { return total_published_; }
  uint64_t total_dispatched() const { return total_dispatched_; }

 private:
  std::vector<PhysicsEvent> pending_;
  std::vector<std::pair<ListenerId, Listener>> listeners_;
  uint64_t total_published_ = 0;
  uint64_t total_dispatched_ = 0;
  ListenerId next_id_ = 0;
};

}  // namespace kinetra::monitoring::event_bus
