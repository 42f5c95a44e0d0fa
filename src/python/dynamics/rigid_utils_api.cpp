// rigid: WakeReason, PyWakeEvent, PySleepManager, PyBodyFilter, PyIslandStats, PyBatchForce and
// compute_island_stats.
#include <optional>
#include <vector>

#include "python/dynamics/rigid_types.hpp"

using kinetra::Vec3;
using kinetra::dynamics::rigid::BatchForce;
using kinetra::dynamics::rigid::BodyFilter;
using kinetra::dynamics::rigid::IslandStats;
using kinetra::dynamics::rigid::SleepManager;
using kinetra::dynamics::rigid::WakeEvent;
using kinetra::dynamics::rigid::WakeReason;

// Binds the types for sleeping, filtering and batched forces, along with a function for island
// statistics. PySleepManager is the one with a queue: wake events leave it through drain_events,
// each carrying a WakeReason. PyBodyFilter and PyBatchForce describe a selection and a force and
// can be edited from Python, while the fields of PyWakeEvent and PyIslandStats are read-only once
// built.
BIND_ENUM(kinetra::dynamics::rigid::WakeReason, "WakeReason", "Reason for waking a sleeping body.",
          "ExternalForce", "NearbyActivity", "ConstraintViolation", "UserRequest")

BIND_CLASS(kinetra::dynamics::rigid::WakeEvent, "PyWakeEvent") {
  c.doc("An event recorded when a body goes from sleeping to awake.");
  // An event built here stands alone: PySleepManager has no method that takes one, so this doesn't
  // queue it.
  c.ctor("PyWakeEvent(handle, time, reason)", [](uint32_t handle, double time, WakeReason reason) {
    return WakeEvent{handle, time, reason};
  });
  c.field("handle", &WakeEvent::handle, "Handle of the body that woke up.",
          kinetra::bind::readonly);
  c.field("time", &WakeEvent::time, "Simulation time at which the event occurred.",
          kinetra::bind::readonly);
  c.field("reason", &WakeEvent::reason, "Reason for waking.", kinetra::bind::readonly);
  c.repr([](const WakeEvent& e) { return e.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::SleepManager, "PySleepManager") {
  c.doc("Holds the sleep settings of rigid bodies and a queue of pending wake events.");
  c.ctor(
      "PySleepManager(linear_threshold=0.01, angular_threshold=0.01, time_before_sleep=0.5)",
      [](double linear, double angular, double time_before_sleep) {
        // Starts from the engine's defaults and overwrites three settings, so enabled keeps its
        // default and has to be changed through its field.
        SleepManager m;
        m.linear_threshold = linear;
        m.angular_threshold = angular;
        m.time_before_sleep = time_before_sleep;
        return m;
      },
      kinetra::bind::defaults(0.01, 0.01, 0.5));
  // Takes the manager as non-const because reading empties the queue. Each event is handed out
  // once, so two consumers would each see a part of them; pending_event_count looks without
  // removing.
  c.method("drain_events($self)", "Return and clear all pending wake events.",
           [](SleepManager& m) { return m.drain_events(); });
  c.method("pending_event_count($self)", "Number of pending wake events.",
           [](const SleepManager& m) { return m.pending_event_count(); });
  c.field("linear_threshold", &SleepManager::linear_threshold,
          "Linear velocity threshold below which a body is considered at rest.");
  c.field("angular_threshold", &SleepManager::angular_threshold, "Angular velocity threshold.");
  // A body has to stay slow for this long: with steps of 0.02 s, the default 0.5 s is 25 steps in
  // a row.
  c.field("time_before_sleep", &SleepManager::time_before_sleep,
          "Time in seconds a body must be below thresholds before sleeping.");
  // Separate from sleep_enabled in PyPipelineConfig and can_sleep on a body; setting one doesn't
  // write the others.
  c.field("enabled", &SleepManager::enabled, "Whether sleep is globally enabled.");
  c.repr([](const SleepManager& m) { return m.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::BodyFilter, "PyBodyFilter") {
  c.doc("A predicate filter for selecting rigid bodies by attribute.");
  c.ctor("PyBodyFilter()", [] { return BodyFilter{}; });
  c.static_method("dynamic_only()",
                  "Create a filter that only includes dynamic (non-static, non-kinematic) bodies.",
                  [] { return BodyFilter::dynamic_only(); });
  // Both mass bounds are exclusive: with min_mass 1.0 and max_mass 5.0, a body of exactly 1.0 or
  // 5.0 is left out.
  c.field("min_mass", &BodyFilter::min_mass,
          "Only include bodies with mass greater than this value.");
  c.field("max_mass", &BodyFilter::max_mass, "Only include bodies with mass less than this value.");
  c.field("include_static", &BodyFilter::include_static, "Include static bodies.");
  c.field("include_kinematic", &BodyFilter::include_kinematic, "Include kinematic bodies.");
  c.field("include_sleeping", &BodyFilter::include_sleeping, "Include sleeping bodies.");
  c.field("tag_contains", &BodyFilter::tag_contains, "Optional tag substring filter.");
  c.repr([](const BodyFilter& f) { return f.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::IslandStats, "PyIslandStats") {
  c.doc(
      "Statistics for a single sleeping island.\n\n"
      "An island is a connected component of bodies that constrain one another through\n"
      "contacts or joints, and so can all fall asleep together.");
  c.ctor("PyIslandStats(island_id, body_count, joint_count)",
         [](uint32_t island_id, size_t body_count, size_t joint_count) {
           // Three members are set by name and the rest keep the defaults of IslandStats. Since
           // the fields are read-only, a record built from Python can't be given energy, speed or
           // sleeping state later.
           IslandStats s;
           s.island_id = island_id;
           s.body_count = body_count;
           s.joint_count = joint_count;
           return s;
         });
  c.field("island_id", &IslandStats::island_id, "Island index.", kinetra::bind::readonly);
  c.field("body_count", &IslandStats::body_count, "Number of bodies in the island.",
          kinetra::bind::readonly);
  c.field("joint_count", &IslandStats::joint_count, "Number of joints in the island.",
          kinetra::bind::readonly);
  c.field("all_sleeping", &IslandStats::all_sleeping, "Whether the entire island is sleeping.",
          kinetra::bind::readonly);
  c.field("total_kinetic_energy", &IslandStats::total_kinetic_energy,
          "Total kinetic energy of all bodies in the island.", kinetra::bind::readonly);
  c.field("max_linear_speed", &IslandStats::max_linear_speed, "Maximum linear speed in the island.",
          kinetra::bind::readonly);
  c.repr([](const IslandStats& s) { return s.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::BatchForce, "PyBatchForce") {
  c.doc("A batch force application record.\n\nA force or impulse addressed to one body handle.");
  c.ctor(
      "PyBatchForce(handle, force, point=None, is_impulse=False)",
      [](uint32_t handle, Vec3 force, std::optional<Vec3> point, bool is_impulse) {
        // point stays optional because None and (0, 0, 0) differ: None means the centre of mass,
        // while the zero vector is the world origin, which is off the centre for a body elsewhere.
        // Building the record applies no force.
        return BatchForce{handle, force, point, is_impulse};
      },
      kinetra::bind::defaults(std::optional<Vec3>{}, false));
  c.field("handle", &BatchForce::handle, "Target body handle.");
  c.field("force", &BatchForce::force, "Force vector `[fx, fy, fz]`.");
  c.field("point", &BatchForce::point,
          "Optional application point (world space). `None` = centre of mass.");
  c.field("is_impulse", &BatchForce::is_impulse,
          "Whether this is an impulse (instantaneous \xCE\x94v) rather than a force.");
  c.repr([](const BatchForce& b) { return b.repr(); });
}

namespace kinetra::python::rigid_api {

void add_compute_island_stats(bind::Module& m) {
  m.add_function("compute_island_stats(island_id, handles)",
                 "Compute island statistics for a list of body handles.\n\n"
                 "Only the handles are counted: no body is looked up.",
                 [](uint32_t island_id, std::vector<uint32_t> handles) {
                   // Passes on the length of the list, not its contents, so duplicates and unknown
                   // handles count too: [4, 4, 7] passes 3 and an empty list passes 0. The name
                   // dynamics resolves through the enclosing kinetra namespace.
                   return dynamics::rigid::compute_island_stats(island_id, handles.size());
                 });
}

}  // namespace kinetra::python::rigid_api
