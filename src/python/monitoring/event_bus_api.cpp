// EventBus: the Python face of the event queue. Bound to the thread that created it.
#include "bind/bind.hpp"
#include "engine/monitoring/event_bus.hpp"

namespace kinetra::event_bus_api {
// Wraps an engine event queue so that Python can inspect it, empty it or deliver its contents.
// Events wait in the queue until `flush` passes them to the listeners, or until they are drained
// as text or cleared; after any of the three they are no longer pending.
struct PyEventBus {
  monitoring::event_bus::EventBus bus;
};
}  // namespace kinetra::event_bus_api

using kinetra::event_bus_api::PyEventBus;

BIND_CLASS(PyEventBus, "EventBus") {
  c.doc(
      "A buffered queue of physics events: pending events are delivered to every listener in "
      "batches by `flush`, drained as display texts or discarded.");
  // Ties the object to the thread that created it. The wrappers below take no lock, so they rely
  // on this.
  c.unsendable("kinetra::event_bus_api::PyEventBus");
  c.ctor("EventBus()", [] { return PyEventBus{}; });
  c.method("pending_count($self)", "Number of pending events.",
           [](const PyEventBus& b) { return b.bus.pending_count(); });
  c.method("listener_count($self)", "Number of listeners.",
           [](const PyEventBus& b) { return b.bus.listener_count(); });
  c.method("total_published($self)", "Events ever published.",
           [](const PyEventBus& b) { return b.bus.total_published(); });
  // Counts calls, not events: flushing 3 events to 2 listeners adds 6.
  c.method("total_dispatched($self)", "Listener calls ever made by flush.",
           [](const PyEventBus& b) { return b.bus.total_dispatched(); });
  // Calls no listener, so use `pending_kind_names` to look without removing anything.
  c.method("drain_as_strings($self)",
           "Removes every pending event and returns their display texts, in pending order.",
           [](PyEventBus& b) { return b.bus.drain_as_strings(); });
  c.method("pending_kind_names($self)", "Kind names of the pending events, in pending order.",
           [](const PyEventBus& b) { return b.bus.pending_kind_names(); });
  c.method("clear($self)", "Discards every pending event without calling a listener.",
           [](PyEventBus& b) { b.bus.clear(); });
  c.method("flush($self)", "Hands every pending event to every listener, then drops them.",
           [](PyEventBus& b) { b.bus.flush(); });
}
