// Captures of a rigid-body world at one step, their JSON document, and a bounded history.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetra::recording {

struct BodySnapshot {
  uint64_t index = 0;
  std::string label;
  std::array<double, 3> position{};
  std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};
  std::array<double, 3> velocity{};
  std::array<double, 3> angular_velocity{};
  bool is_sleeping = false;
  bool is_static = false;

  double speed() const;
  double angular_speed() const;
};

struct WorldSnapshot {
  uint64_t step = 0;
  double sim_time = 0.0;
  std::string label;
  std::vector<BodySnapshot> bodies;
  uint64_t created_at_ns = 0;

  /// A snapshot stamped with the wall-clock time (nanoseconds since the Unix epoch, 0 before).
  static WorldSnapshot stamped(uint64_t tick, double sim_time);
  /// Throws ValueError with the reader's message.
  static WorldSnapshot from_json(std::string_view text);

  /// Unit mass and inertia: (s·s)·0.5 + (w·w)·0.5 over the non-static bodies, from -0.0.
  double total_kinetic_energy_unit_mass() const;
  std::string to_json(bool pretty) const;
  std::string summary() const;
};

/// The last `max_count` world snapshots, oldest first.
struct SnapshotManager {
  std::vector<WorldSnapshot> snapshots;
  uint64_t max_count = 0;

  explicit SnapshotManager(uint64_t max_count);
  void push(const WorldSnapshot& s);
  std::vector<uint64_t> steps() const;
  std::optional<std::string> latest_json() const;
};

}  // namespace kinetra::recording
