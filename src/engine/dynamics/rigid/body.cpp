/*
 * Builds body records and implements the set operations that need more than a plain store lookup.
 * Impulses reach a body by handle and change its velocity at once; the position follows only when
 * the pipeline next steps. Radius queries scan the live bodies in insertion order.
 */
#include "engine/dynamics/rigid/body.hpp"

#include <cmath>

#include "engine/common/text.hpp"

namespace kinetra::dynamics::rigid {

RigidBody RigidBody::make(uint32_t handle, double mass, const Vec3& position) {
  RigidBody b;
  b.handle = handle;
  b.mass = mass;
  b.position = position;
  return b;
}

// Zero mass and the flag both keep the body out of impulses and integration. RigidBodySet::add
// replaces the handle given here with its own.
RigidBody RigidBody::static_body(uint32_t handle, const Vec3& position) {
  RigidBody b = make(handle, 0.0, position);
  b.is_static = true;
  return b;
}

double RigidBody::kinetic_energy() const {
  if (is_static) return 0.0;
  if (mass <= 0.0) return 0.0;
  const Vec3& v = velocity;
  return 0.5 * mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

double RigidBody::speed() const {
  const Vec3& v = velocity;
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

std::string RigidBody::repr() const {
  return text::format("PyRigidBody(handle={}, mass={}, pos={})", handle, mass,
                      text::list(position.data(), 3));
}

void RigidBodySet::apply_impulse(uint32_t handle, const Vec3& impulse) {
  RigidBody* b = store_.get(handle);
  if (!b || b->is_static || b->is_kinematic) return;
  // Written as a negation so that a NaN mass is turned away too, before the division. With mass 2,
  // an impulse of 4 adds 2 to the velocity.
  if (!(b->mass > 0.0)) return;
  const double w = 1.0 / b->mass;
  for (int i = 0; i < 3; ++i) b->velocity[i] = b->velocity[i] + impulse[i] * w;
}

std::vector<uint32_t> RigidBodySet::bodies_in_radius(const Vec3& center, double radius) const {
  const double r2 = radius * radius;
  std::vector<uint32_t> out;
  store_.for_each([&](const RigidBody& b) {
    const double dx = b.position[0] - center[0];
    const double dy = b.position[1] - center[1];
    const double dz = b.position[2] - center[2];
    // Comparing squares avoids a root per body, and a NaN distance fails the test.
    if (r2 >= dx * dx + dy * dy + dz * dz) out.push_back(b.handle);
  });
  return out;
}

std::string RigidBodySet::repr() const { return text::format("PyRigidBodySet(len={})", len()); }

}  // namespace kinetra::dynamics::rigid
