/*
 * Queues physics events, then either hands them to the registered listeners or turns them into
 * text. Publishing only appends to the pending list; a flush or a drain swaps that list out whole,
 * so the queue is already empty while the batch is worked through. Text comes from the variant
 * itself: its index picks the kind name, and a visitor builds the display string.
 */
#include "engine/monitoring/event_bus.hpp"

#include "engine/common/text.hpp"

namespace kinetra::monitoring::event_bus {

namespace {

// Indexed by the variant's alternative number, so the order must match the PhysicsEvent list; the
// assertion below compares the counts, not the order.
const char* const kKindNames[] = {
    "CollisionBegin",  "CollisionEnd",    "BodySleep",     "BodyWake",    "ConstraintBreak",
    "BodyEnterRegion", "BodyLeaveRegion", "StepCompleted", "UserDefined",
};
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == std::variant_size_v<PhysicsEvent>);

// U+2194 LEFT RIGHT ARROW and U+00B7 MIDDLE DOT in UTF-8.
#define KINETRA_ARROW "\xE2\x86\x94"
#define KINETRA_MIDDOT "\xC2\xB7"

// std::visit needs an overload for each alternative, so a new event kind without one here fails to
// compile.
struct Display {
  std::string operator()(const CollisionBegin& e) const {
    return text::format("CollisionBegin({}" KINETRA_ARROW "{}, depth={:.4}m)", e.body_a, e.body_b,
                        e.depth);
  }
  std::string operator()(const CollisionEnd& e) const {
    return text::format("CollisionEnd({}" KINETRA_ARROW "{})", e.body_a, e.body_b);
  }
  std::string operator()(const BodySleep& e) const {
    return text::format("BodySleep(body={})", e.body);
  }
  std::string operator()(const BodyWake& e) const {
    return text::format("BodyWake(body={})", e.body);
  }
  std::string operator()(const ConstraintBreak& e) const {
    return text::format("ConstraintBreak(id={}, impulse={:.2}N" KINETRA_MIDDOT "s)", e.id,
                        e.impulse);
  }
  std::string operator()(const BodyEnterRegion& e) const {
    return text::format("BodyEnterRegion(body={}, region={})", e.body, e.region);
  }
  std::string operator()(const BodyLeaveRegion& e) const {
    return text::format("BodyLeaveRegion(body={}, region={})", e.body, e.region);
  }
  std::string operator()(const StepCompleted& e) const {
    return text::format("StepCompleted(step={}, t={:.4}s, dt={:.6}s)", e.step, e.t, e.dt);
  }
  std::string operator()(const UserDefined& e) const {
    return text::format("UserDefined(id={}, {}B)", e.id, e.payload.size());
  }
};

#undef KINETRA_ARROW
#undef KINETRA_MIDDOT

}  // namespace

const char* kind_name(const PhysicsEvent& e) { return kKindNames[e.index()]; }

std::string display(const PhysicsEvent& e) { return std::visit(Display{}, e); }

void EventBus::publish(PhysicsEvent e) {
  pending_.push_back(std::move(e));
  ++total_published_;
}

ListenerId EventBus::subscribe(Listener callback) {
  const ListenerId id = next_id_++;
  listeners_.emplace_back(id, std::move(callback));
  return id;
}

// total_dispatched_ counts deliveries, not events: 3 events with 2 listeners add 6. With no
// listener the batch is dropped and nothing is added.
void EventBus::flush() {
  if (pending_.empty()) return;
  // Both lists are taken first, so that a listener that publishes or subscribes never
  // invalidates what is being walked.
  std::vector<PhysicsEvent> batch;
  batch.swap(pending_);
  // The callbacks are copied along with the list, so changes a callback makes to state it holds by
  // value end with this flush.
  const auto listeners = listeners_;
  for (const PhysicsEvent& e : batch) {
    for (const auto& l : listeners) {
      l.second(e);
      ++total_dispatched_;
    }
  }
}

std::vector<std::string> EventBus::drain_as_strings() {
  std::vector<PhysicsEvent> batch;
  // Drained events stay in total_published_ and do not count as dispatched.
  batch.swap(pending_);
  std::vector<std::string> out;
  out.reserve(batch.size());
  for (const PhysicsEvent& e : batch) out.push_back(display(e));
  return out;
}

std::vector<std::string> EventBus::pending_kind_names() const {
  std::vector<std::string> out;
  out.reserve(pending_.size());
  for (const PhysicsEvent& e : pending_) out.push_back(kind_name(e));
  return out;
}

}  // namespace kinetra::monitoring::event_bus
