// The rigid toolkit's world container and the pipeline that steps it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/dynamics/rigid/body.hpp"
#include "engine/dynamics/rigid/contact.hpp"
#include "engine/dynamics/rigid/joint.hpp"

namespace kinetra::dynamics::rigid {

/// Only `gravity` takes part in a step; the other settings are carried for the caller.
struct PipelineConfig {
  Vec3 gravity{0.0, -9.81, 0.0};
  uint32_t max_substeps = 1;
  bool sleep_enabled = true;
  double linear_sleep_threshold = 0.01;
  double angular_sleep_threshold = 0.01;
  double baumgarte_factor = 0.2;

  std::string repr() const;
};

struct World {
  RigidBodySet bodies;
  JointSet joints;
  std::vector<Contact> contacts;
  PipelineConfig config;
  double time = 0.0;

  explicit World(const Vec3& gravity) { config.gravity = gravity; }
  std::string repr() const;
};

class Pipeline {
 public:
  /// Advances `world` by `dt` in `substeps` equal substeps (0 counts as 1): gravity and linear
  /// damping on the dynamic bodies, then one soft distance correction per enabled joint.
  void step(World& world, double dt, uint32_t substeps);
  uint64_t step_count() const { return step_count_; }
  std::string repr() const;

 private:
  uint64_t step_count_ = 0;
};

}  // namespace kinetra::dynamics::rigid
