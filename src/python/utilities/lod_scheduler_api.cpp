// LodSystem and Scheduler.
#include <array>
#include <optional>
#include <string>

#include "bind/bind.hpp"
#include "engine/utilities/lod.hpp"
#include "engine/utilities/scheduler.hpp"

using kinetra::utilities::LodSystem;
using kinetra::utilities::Scheduler;
using V3 = std::array<double, 3>;

// Two bookkeeping systems are driven from Python frame by frame, one for detail tiers and one for
// substeps and sleep. In LodSystem, moving a body or the focus just stores the position;
// update_json then recomputes the tiers, and the tier queries read what it stored. In Scheduler,
// islands are described by priority, body count and velocity; schedule_json reads them without
// changing anything, while auto_sleep_step advances the sleep state. Tier and priority names
// arrive as strings and are parsed here, and larger results leave as JSON.
BIND_CLASS(LodSystem, "LodSystem") {
  namespace u = kinetra::utilities;
  c.doc("Sorts bodies into Full, Reduced, Minimal and Frozen tiers by distance from a focus.");
  c.ctor("LodSystem(focus)", [](V3 focus) {
    // The system is default-constructed and just the focus is replaced, so its other settings keep
    // their defaults.
    LodSystem s;
    s.focus = focus;
    return s;
  });
  // A far body therefore reports Full, with that tier's substeps, until the first update_json
  // sorts it by distance.
  c.method(
      "add_body($self, position, priority)",
      "Adds a body (priority clamped to [0, 1], tier Full); returns its id.",
      [](LodSystem& s, V3 position, float priority) { return s.add_body(position, priority); });
  c.method("remove_body($self, id)", "Removes every body with the id.",
           [](LodSystem& s, uint32_t id) { s.remove_body(id); });
  c.method("update_position($self, id, position)", "Moves a body; tiers wait for update_json.",
           [](LodSystem& s, uint32_t id, V3 position) { s.update_position(id, position); });
  c.method("set_focus($self, focus)", "Moves the focus; tiers wait for update_json.",
           [](LodSystem& s, V3 focus) { s.focus = focus; });
  // The new tiers are stored as the list is built, so a change is reported by the call that finds
  // it. A caller that mirrors tiers must apply each list.
  c.method("update_json($self)", "Recomputes the tiers; JSON list of the bodies that changed.",
           [](LodSystem& s) { return u::lod_updates_to_json(s.update()); });
  c.method("tier_for_body($self, id)", "The body's stored tier name, or None.",
           [](const LodSystem& s, uint32_t id) -> std::optional<std::string> {
             // An unknown id yields an empty optional, which becomes None in Python.
             auto t = s.tier(id);
             if (!t) return std::nullopt;
             return std::string(u::lod_tier_name(*t));
           });
  // Unlike tier_for_body this gives a number even for an unknown id, so use that method to find
  // out whether a body exists.
  c.method("substeps_for_body($self, id)", "Substeps of the body's stored tier (0 if unknown).",
           [](const LodSystem& s, uint32_t id) { return s.substeps_for(id); });
  c.method("bodies_in_tier($self, tier)", "Ids of the bodies in a tier, in storage order.",
           [](const LodSystem& s, std::string tier) {
             return s.bodies_in_tier(u::parse_lod_tier(tier));
           });
  c.method("body_count($self)", "Number of bodies.",
           [](const LodSystem& s) { return s.bodies.size(); });
  c.method("tier_counts($self)", "(Full, Reduced, Minimal, Frozen) body counts.",
           [](const LodSystem& s) { return s.tier_counts(); });
  c.method("distance_to_focus($self, id)", "Plain distance from the body to the focus, or None.",
           [](const LodSystem& s, uint32_t id) { return s.distance_to_focus(id); });
}

BIND_CLASS(Scheduler, "Scheduler") {
  namespace u = kinetra::utilities;
  c.doc("Allocates substeps to simulation islands by priority and puts slow islands to sleep.");
  c.ctor("Scheduler(substeps, max_substeps)", [](uint32_t substeps, uint32_t max_substeps) {
    return Scheduler::create(substeps, max_substeps);
  });
  c.method("add_island($self, priority, body_count)", "Adds an island; returns its id.",
           [](Scheduler& s, std::string priority, uint64_t body_count) {
             // The name is parsed before the engine call starts, so a parse that throws leaves the
             // islands unchanged.
             return s.add_island(u::parse_priority(priority), body_count);
           });
  c.method("remove_island($self, id)", "Removes every island with the id.",
           [](Scheduler& s, uint32_t id) { s.remove_island(id); });
  c.method("set_priority($self, id, priority)", "Sets an island's priority.",
           [](Scheduler& s, uint32_t id, std::string priority) {
             s.set_priority(id, u::parse_priority(priority));
           });
  // This value decides whether auto_sleep_step counts the island as slow, so refresh it before
  // that call; otherwise the old velocity is judged again.
  c.method("update_velocity($self, id, velocity)", "Sets an island's velocity metric.",
           [](Scheduler& s, uint32_t id, double velocity) { s.update_velocity(id, velocity); });
  c.method("update_body_count($self, id, count)", "Sets an island's body count.",
           [](Scheduler& s, uint32_t id, uint64_t count) { s.update_body_count(id, count); });
  c.method("island_count($self)", "Number of islands.",
           [](const Scheduler& s) { return s.islands.size(); });
  c.method("active_count($self)", "Number of islands that are not sleeping.",
           [](const Scheduler& s) { return s.active_count(); });
  // Works on a const scheduler, so asking for a schedule does not advance the sleep counters.
  c.method("schedule_json($self, dt)", "JSON frame schedule for a frame of dt seconds.",
           [](const Scheduler& s, double dt) { return u::frame_schedule_to_json(s.schedule(dt)); });
  // Progress is measured in calls, not seconds, as there is no dt. Calling it twice per frame
  // sends a slow island to sleep in half as many frames.
  c.method("auto_sleep_step($self)", "Counts slow calls; returns the ids put to sleep now.",
           [](Scheduler& s) { return s.auto_sleep_step(); });
}
