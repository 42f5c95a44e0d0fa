// Per-step statistics of a world as a plain record; nothing in the world fills one yet.
#pragma once

#include <cstddef>

namespace kinetra::world {

struct SimStats {
  size_t body_count = 0;
  size_t sleeping_count = 0;
  size_t awake_count = 0;
  size_t contact_count = 0;
  double simulation_time = 0.0;
  double total_kinetic_energy = 0.0;
  double max_linear_speed = 0.0;
  double max_angular_speed = 0.0;
};

}  // namespace kinetra::world
