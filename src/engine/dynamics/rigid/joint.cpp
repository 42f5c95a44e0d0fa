/*
 * Builds joint records and gives joints and joint sets their text form. The factories only fill in
 * fields; the bodies are named by handle and are not looked up until the pipeline runs, where a
 * joint with a missing body is skipped.
 */
#include "engine/dynamics/rigid/joint.hpp"

#include "engine/common/text.hpp"

namespace kinetra::dynamics::rigid {

const char* joint_type_name(JointType t) {
  switch (t) {
    case JointType::BallSocket:
      return "BallSocket";
    case JointType::Hinge:
      return "Hinge";
    case JointType::Slider:
      return "Slider";
    case JointType::Fixed:
      return "Fixed";
    case JointType::Distance:
      return "Distance";
  }
  return "BallSocket";
}

// One pivot serves as both anchors. target_distance stays 0, so the pipeline's joint pass draws
// the two body positions together.
Joint Joint::ball_socket(uint32_t handle, uint32_t body_a, uint32_t body_b, const Vec3& pivot) {
  Joint j;
  j.handle = handle;
  j.body_a = body_a;
  j.body_b = body_b;
  j.anchor_a = pivot;
  j.anchor_b = pivot;
  return j;
}

Joint Joint::hinge(uint32_t handle, uint32_t body_a, uint32_t body_b, const Vec3& pivot,
                   const Vec3& axis) {
  Joint j = ball_socket(handle, body_a, body_b, pivot);
  j.joint_type = JointType::Hinge;
  j.axis = axis;
  return j;
}

Joint Joint::distance(uint32_t handle, uint32_t body_a, uint32_t body_b, const Vec3& anchor_a,
                      const Vec3& anchor_b, double target) {
  Joint j;
  // Holds only until JointSet::add, which stores the joint under a handle of its own.
  j.handle = handle;
  j.joint_type = JointType::Distance;
  j.body_a = body_a;
  j.body_b = body_b;
  j.anchor_a = anchor_a;
  j.anchor_b = anchor_b;
  j.target_distance = target;
  return j;
}

std::string Joint::repr() const {
  return text::format("PyJoint(handle={}, type={}, a={}, b={})", handle,
                      joint_type_name(joint_type), body_a, body_b);
}

std::string JointSet::repr() const { return text::format("PyJointSet(len={})", len()); }

}  // namespace kinetra::dynamics::rigid
