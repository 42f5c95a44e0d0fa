/*
 * Captures the state of a world's bodies, measures and summarises it, converts it to JSON and
 * back, and keeps a bounded history of captures. A snapshot starts either from stamped(), whose
 * caller then adds label and bodies, or from from_json(). The manager stores copies in push order,
 * and its queries read that list without changing it.
 */
#include "engine/recording/snapshot.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/common/json_read.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/text.hpp"

namespace kinetra::recording {
namespace {

// For (3, 4, 0) this gives 5. The squares are formed without scaling, so components beyond roughly
// 1e154 give infinity.
double magnitude(const std::array<double, 3>& v) {
  return std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
}

}  // namespace

// Found by the lookup by argument type, so outside the unnamed namespace.
static void read(const json::Value& v, BodySnapshot& b) {
  // index, position and rotation are required
  json::Record(v, "struct BodySnapshot",
               {"index", "label", "position", "rotation", "velocity", "angular_velocity",
                "is_sleeping", "is_static"},
               4)
      .fields(0b1101, b.index, b.label, b.position, b.rotation, b.velocity, b.angular_velocity,
              b.is_sleeping, b.is_static);
}

double BodySnapshot::speed() const { return magnitude(velocity); }
double BodySnapshot::angular_speed() const { return magnitude(angular_velocity); }

WorldSnapshot WorldSnapshot::stamped(uint64_t tick, double sim_time) {
  WorldSnapshot s;
  s.step = tick;
  s.sim_time = sim_time;
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() > 0) {
    // Whole seconds and the remainder are converted separately, then joined: 1.5 s becomes 1 *
    // 1000000000 + 500000000. The clock's own tick length therefore does not matter.
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    auto sub = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
    s.created_at_ns =
        static_cast<uint64_t>(secs.count()) * 1000000000ULL + static_cast<uint64_t>(sub.count());
  }
  return s;
}

double WorldSnapshot::total_kinetic_energy_unit_mass() const {
  // Adding to -0.0 leaves any first term unchanged, even a negative zero. A world with no bodies,
  // or only static ones, returns -0.0 itself.
  double e = -0.0;
  for (const BodySnapshot& b : bodies) {
    // Static bodies are left out even if they carry a velocity, whereas sleeping ones still count.
    // A body with speed 2 and no spin adds 2.0.
    if (b.is_static) continue;
    double s = b.speed(), w = b.angular_speed();
    e += (s * s) * 0.5 + (w * w) * 0.5;
  }
  return e;
}

// The keys must match the names in from_json() and in the body reader above. The pretty flag is
// handed to the writer and leaves keys and values the same.
std::string WorldSnapshot::to_json(bool pretty) const {
  kinetra::json::Writer w(pretty);
  w.begin_object();
  w.key("step").value(step);
  w.key("sim_time").value(sim_time);
  w.key("label").value(label);
  w.key("bodies").begin_array();
  for (const BodySnapshot& b : bodies) {
    w.begin_object();
    w.key("index").value(b.index);
    w.key("label").value(b.label);
    w.key("position").array(b.position);
    w.key("rotation").array(b.rotation);
    w.key("velocity").array(b.velocity);
    w.key("angular_velocity").array(b.angular_velocity);
    w.key("is_sleeping").value(b.is_sleeping);
    w.key("is_static").value(b.is_static);
    w.end_object();
  }
  w.end_array();
  w.key("created_at_ns").value(created_at_ns);
  w.end_object();
  return w.take();
}

std::string WorldSnapshot::summary() const {
  size_t sleeping = 0;
  for (const BodySnapshot& b : bodies) sleeping += b.is_sleeping ? 1 : 0;
  return "WorldSnapshot { step=" + std::to_string(step) + ", sim_time=" + text::fixed(sim_time, 4) +
         "s, bodies=" + std::to_string(bodies.size()) + ", sleeping=" + std::to_string(sleeping) +
         " }";
}

// Bit i of the mask stands for name i, so 0b1011 skips bit 2, the label. The timestamp is optional
// too.
WorldSnapshot WorldSnapshot::from_json(std::string_view text) {
  json::Document doc(text);
  WorldSnapshot s;
  // step, sim_time and bodies are required
  json::Record(doc.root(), "struct WorldSnapshot",
               {"step", "sim_time", "label", "bodies", "created_at_ns"}, 4)
      .fields(0b1011, s.step, s.sim_time, s.label, s.bodies, s.created_at_ns);
  return s;
}

// The size is checked before the reservation, which takes room for the full bound at once so that
// push() need not reallocate.
SnapshotManager::SnapshotManager(uint64_t max) : max_count(max) {
  require_memory(max, sizeof(WorldSnapshot));
  snapshots.reserve(max);
}

void SnapshotManager::push(const WorldSnapshot& s) {
  // A bound of 0 keeps nothing: there is no oldest entry to give way.
  if (max_count == 0) return;
  // With a bound of 3 and steps 1, 2, 3 stored, pushing 4 leaves 2, 3, 4. Erasing at the front
  // shifts the remaining entries, so a push at the bound costs time linear in it.
  if (snapshots.size() >= max_count) snapshots.erase(snapshots.begin());
  snapshots.push_back(s);
}

// Sorted by step number, which may differ from the stored order; duplicates stay.
std::vector<uint64_t> SnapshotManager::steps() const {
  std::vector<uint64_t> out;
  out.reserve(snapshots.size());
  for (const WorldSnapshot& s : snapshots) out.push_back(s.step);
  std::sort(out.begin(), out.end());
  return out;
}

// The latest is the one pushed last, not the one with the highest step.
std::optional<std::string> SnapshotManager::latest_json() const {
  if (snapshots.empty()) return std::nullopt;
  return snapshots.back().to_json(false);
}

}  // namespace kinetra::recording
