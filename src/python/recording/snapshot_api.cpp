// BodySnapshot, WorldSnapshot and SnapshotManager: world captures and their bounded history.
#include <array>

#include "bind/bind.hpp"
#include "engine/recording/snapshot.hpp"

using kinetra::recording::BodySnapshot;
using kinetra::recording::SnapshotManager;
using kinetra::recording::WorldSnapshot;

// Binds the state of one body, the state of a whole world at one step, and a bounded history of
// such worlds. A world snapshot is made with a tick and a time or read from JSON, then pushed into
// the manager, which keeps its own copy. The manager hands its content back as a list of steps or
// as the JSON of the latest entry.
BIND_CLASS(BodySnapshot, "BodySnapshot") {
  c.doc("The state of one body at one step.");
  c.ctor("BodySnapshot(index, position, rotation, velocity, angular_velocity)",
         [](uint64_t index, std::array<double, 3> position, std::array<double, 4> rotation,
            std::array<double, 3> velocity, std::array<double, 3> angular_velocity) {
           // Starts from a default object, so members not set below keep their engine defaults.
           // The four rotation numbers are stored in the order given, without being normalised
           // here.
           BodySnapshot b;
           b.index = index;
           b.position = position;
           b.rotation = rotation;
           b.velocity = velocity;
           b.angular_velocity = angular_velocity;
           return b;
         });
  c.method("speed($self)", "Magnitude of the linear velocity.",
           [](const BodySnapshot& b) { return b.speed(); });
  c.method("angular_speed($self)", "Magnitude of the angular velocity.",
           [](const BodySnapshot& b) { return b.angular_speed(); });
}

BIND_CLASS(WorldSnapshot, "WorldSnapshot") {
  c.doc("The state of a rigid-body world at one step, stamped with its creation time.");
  // The creation time is taken inside `stamped`, so two snapshots with equal arguments can still
  // differ in that stamp.
  c.ctor("WorldSnapshot(tick, sim_time)",
         [](uint64_t tick, double sim_time) { return WorldSnapshot::stamped(tick, sim_time); });
  c.method("body_count($self)", "Number of bodies.",
           [](const WorldSnapshot& s) { return s.bodies.size(); });
  // With unit mass and inertia, a body with speed 3 and angular speed 4 adds 0.5 * 9 + 0.5 * 16 =
  // 12.5. The figure suits comparisons between steps, not real energies.
  c.method("total_kinetic_energy_unit_mass($self)",
           "Kinetic energy of the non-static bodies, each of unit mass and inertia.",
           [](const WorldSnapshot& s) { return s.total_kinetic_energy_unit_mass(); });
  // The argument true selects the indented form.
  c.method("to_json($self)", "The snapshot document as indented JSON.",
           [](const WorldSnapshot& s) { return s.to_json(true); });
  c.method("summary($self)", "A one-line summary.",
           [](const WorldSnapshot& s) { return s.summary(); });
  c.static_method("from_json(json)", "Reads a snapshot document.",
                  [](std::string json) { return WorldSnapshot::from_json(json); });
}

BIND_CLASS(SnapshotManager, "SnapshotManager") {
  c.doc("A bounded history of world snapshots, oldest first.");
  c.ctor("SnapshotManager(max_count)",
         [](uint64_t max_count) { return SnapshotManager(max_count); });
  // The snapshot is taken by const reference and stays usable by the caller. With a bound of 2,
  // pushing steps 1, 2 and 3 leaves 2 and 3.
  c.method("push($self, snapshot)", "Stores a copy, dropping the oldest when full.",
           [](SnapshotManager& m, const WorldSnapshot& s) { m.push(s); });
  c.method("len($self)", "Number of stored snapshots.",
           [](const SnapshotManager& m) { return m.snapshots.size(); });
  c.method("is_empty($self)", "Whether no snapshot is stored.",
           [](const SnapshotManager& m) { return m.snapshots.empty(); });
  c.method("max_count($self)", "The bound given to the constructor.",
           [](const SnapshotManager& m) { return m.max_count; });
  // Only the list is emptied; the bound stays, so the manager can be filled again.
  c.method("clear($self)", "Removes every stored snapshot.",
           [](SnapshotManager& m) { m.snapshots.clear(); });
  c.method("steps($self)", "The step of every stored snapshot, ascending.",
           [](const SnapshotManager& m) { return m.steps(); });
  // An empty history gives None, so callers should test the result before parsing it.
  c.method("latest_json($self)", "The most recently pushed snapshot as compact JSON, or None.",
           [](const SnapshotManager& m) { return m.latest_json(); });
}
