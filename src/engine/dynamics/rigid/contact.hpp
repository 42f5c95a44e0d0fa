// Read-only result records of the rigid toolkit: a contact between two bodies and a ray hit.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/vec.hpp"

namespace kinetra::dynamics::rigid {

struct Contact {
  uint32_t body_a = 0;
  uint32_t body_b = 0;
  Vec3 contact_point{0.0, 0.0, 0.0};
  Vec3 normal{0.0, 0.0, 0.0};  // from B toward A
  double depth = 0.0;
  double impulse = 0.0;

  std::string repr() const;
};

struct RayResult {
  uint32_t handle = 0;
  double distance = 0.0;
  Vec3 hit_point{0.0, 0.0, 0.0};
  Vec3 normal{0.0, 0.0, 0.0};

  std::string repr() const;
};

}  // namespace kinetra::dynamics::rigid
