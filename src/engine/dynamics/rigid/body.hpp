// Body record of the rigid toolkit and the ordered set that issues handles for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/dynamics/rigid/collider.hpp"
#include "engine/dynamics/rigid/handle_store.hpp"

namespace kinetra::dynamics::rigid {

struct RigidBody {
  uint32_t handle = 0;
  double mass = 1.0;
  Vec3 position{0.0, 0.0, 0.0};
  Vec3 velocity{0.0, 0.0, 0.0};
  Quat orientation = kQuatIdentity;
  Vec3 angular_velocity{0.0, 0.0, 0.0};
  bool is_static = false;
  bool is_kinematic = false;
  bool can_sleep = true;
  double friction = 0.5;
  double restitution = 0.3;
  double linear_damping = 0.0;
  double angular_damping = 0.0;
  std::optional<std::string> tag;
  std::vector<Collider> colliders;

  static RigidBody make(uint32_t handle, double mass, const Vec3& position);
  static RigidBody static_body(uint32_t handle, const Vec3& position);

  /// 0.5·m·|v|²; zero for static bodies and for a mass that is not positive (NaN passes through).
  double kinetic_energy() const;
  double speed() const;
  std::string repr() const;
};

/// Bodies in insertion order under handles 0, 1, 2, ... issued by the set itself.
class RigidBodySet {
 public:
  /// Stores a copy of `body` under the next handle and returns it.
  uint32_t add(RigidBody body) { return store_.add(std::move(body)); }
  bool remove(uint32_t handle) { return store_.remove(handle); }
  const RigidBody* get(uint32_t handle) const { return store_.get(handle); }
  std::vector<RigidBody> all_bodies() const { return store_.all(); }
  size_t len() const { return store_.size(); }
  bool is_empty() const { return store_.empty(); }

  /// Adds impulse/mass to the linear velocity of a dynamic body of positive mass.
  void apply_impulse(uint32_t handle, const Vec3& impulse);
  /// Handles of the bodies whose position lies within `radius` of `center` (bound inclusive).
  std::vector<uint32_t> bodies_in_radius(const Vec3& center, double radius) const;

  std::string repr() const;

  HandleStore<RigidBody>& store() { return store_; }
  const HandleStore<RigidBody>& store() const { return store_; }

 private:
  HandleStore<RigidBody> store_;
};

}  // namespace kinetra::dynamics::rigid
