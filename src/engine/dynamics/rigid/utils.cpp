/*
 * Fills and formats small records for filtering bodies, batching forces and reporting on islands.
 */
#include "engine/dynamics/rigid/utils.hpp"

#include "engine/common/text.hpp"

namespace kinetra::dynamics::rigid {

// Narrows by kind only; the mass range stays open and sleeping bodies remain included.
BodyFilter BodyFilter::dynamic_only() {
  BodyFilter f;
  f.include_static = false;
  f.include_kinematic = false;
  return f;
}

std::string BodyFilter::repr() const {
  return text::format("PyBodyFilter(mass=[{}, {}], static={}, kinematic={})", min_mass, max_mass,
                      include_static, include_kinematic);
}

std::string BatchForce::repr() const {
  return text::format("PyBatchForce(handle={}, force={}, impulse={})", handle,
                      text::list(force.data(), 3), is_impulse);
}

std::string IslandStats::repr() const {
  return text::format("PyIslandStats(id={}, bodies={}, joints={}, sleeping={})", island_id,
                      body_count, joint_count, all_sleeping);
}

// Takes a count, not the handles, so it cannot look at bodies; joint_count, all_sleeping and the
// energy and speed figures keep their defaults.
IslandStats compute_island_stats(uint32_t island_id, size_t handle_count) {
  IslandStats s;
  s.island_id = island_id;
  s.body_count = handle_count;
  return s;
}

}  // namespace kinetra::dynamics::rigid
