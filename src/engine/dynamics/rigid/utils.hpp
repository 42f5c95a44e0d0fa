// Small value records of the rigid toolkit: body filters, queued forces and island statistics.
// None of them acts on bodies by itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "engine/common/vec.hpp"

namespace kinetra::dynamics::rigid {

struct BodyFilter {
  double min_mass = 0.0;
  double max_mass = std::numeric_limits<double>::infinity();
  bool include_static = true;
  bool include_kinematic = true;
  bool include_sleeping = true;
  std::optional<std::string> tag_contains;

  static BodyFilter dynamic_only();
  std::string repr() const;
};

struct BatchForce {
  uint32_t handle = 0;
  Vec3 force{0.0, 0.0, 0.0};
  std::optional<Vec3> point;  // absent: the centre of mass
  bool is_impulse = false;

  std::string repr() const;
};

struct IslandStats {
  uint32_t island_id = 0;
  size_t body_count = 0;
  size_t joint_count = 0;
  bool all_sleeping = false;
  double total_kinetic_energy = 0.0;
  double max_linear_speed = 0.0;

  std::string repr() const;
};

/// Statistics of an island given only its handles: the count of them, every other figure zero.
IslandStats compute_island_stats(uint32_t island_id, size_t handle_count);

}  // namespace kinetra::dynamics::rigid
