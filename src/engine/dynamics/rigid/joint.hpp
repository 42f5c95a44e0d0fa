// Joint record of the rigid toolkit and the set that issues joint handles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/dynamics/rigid/handle_store.hpp"

namespace kinetra::dynamics::rigid {

enum class JointType { BallSocket, Hinge, Slider, Fixed, Distance };

/// The bare variant name ("BallSocket", ...).
const char* joint_type_name(JointType t);

/// Names its bodies by handle only; the pipeline treats every enabled joint as a distance
/// constraint between the two bodies' positions.
struct Joint {
  uint32_t handle = 0;
  JointType joint_type = JointType::BallSocket;
  uint32_t body_a = 0;
  uint32_t body_b = 0;
  Vec3 anchor_a{0.0, 0.0, 0.0};
  Vec3 anchor_b{0.0, 0.0, 0.0};
  Vec3 axis{0.0, 1.0, 0.0};
  double target_distance = 0.0;
  double stiffness = 0.8;
  bool enabled = true;

  static Joint ball_socket(uint32_t handle, uint32_t body_a, uint32_t body_b, const Vec3& pivot);
  static Joint hinge(uint32_t handle, uint32_t body_a, uint32_t body_b, const Vec3& pivot,
                     const Vec3& axis);
  static Joint distance(uint32_t handle, uint32_t body_a, uint32_t body_b, const Vec3& anchor_a,
                        const Vec3& anchor_b, double target);

  std::string repr() const;
};

class JointSet {
 public:
  uint32_t add(Joint joint) { return store_.add(std::move(joint)); }
  bool remove(uint32_t handle) { return store_.remove(handle); }
  const Joint* get(uint32_t handle) const { return store_.get(handle); }
  std::vector<Joint> all_joints() const { return store_.all(); }
  size_t len() const { return store_.size(); }
  bool is_empty() const { return store_.empty(); }
  std::string repr() const;

  const HandleStore<Joint>& store() const { return store_; }

 private:
  HandleStore<Joint> store_;
};

}  // namespace kinetra::dynamics::rigid
