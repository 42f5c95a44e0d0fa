/*
 * Bodies live in slots whose index is the handle. Handle lookups go through body(), which turns an
 * empty or out-of-range slot into a null pointer, so setters then do nothing and getters return
 * nullopt or false. Removing a body empties its slot and puts the handle on a free list that the
 * next add draws from, so an old handle can come to name a different body. Forces and torques are
 * summed on the body, while impulses change its velocities at once.
 */
#include "engine/world/physics_world.hpp"

#include <cmath>

namespace kinetra::world {

std::optional<double> InternalBody::first_sphere_radius() const {
  for (const ColliderShape& s : shapes) {
    if (const auto* sphere = std::get_if<SphereShape>(&s)) return sphere->radius;
  }
  return std::nullopt;
}

// The order of the shapes decides: the first sphere or box supplies the inertia and later shapes
// add nothing. A box gives the mean of its three diagonal moments, so mass 3 with half extents 1,
// 1, 2 yields (5 + 5 + 2) / 3 = 4. With neither shape, the body counts as a solid sphere of radius
// 1.
double InternalBody::scalar_inertia() const {
  // Written as a negation so that a NaN mass also gives 0.
  if (!(mass > 0.0)) return 0.0;
  for (const ColliderShape& s : shapes) {
    if (const auto* sphere = std::get_if<SphereShape>(&s)) {
      return 0.4 * mass * (sphere->radius * sphere->radius);
    }
    if (const auto* box = std::get_if<BoxShape>(&s)) {
      const double k = mass * (1.0 / 3.0);
      const double hx2 = box->hx * box->hx, hy2 = box->hy * box->hy, hz2 = box->hz * box->hz;
      return (k * (hy2 + hz2) + k * (hx2 + hz2) + k * (hx2 + hy2)) / 3.0;
    }
  }
  return 0.4 * mass;
}

double InternalBody::inverse_inertia() const {
  const double i = scalar_inertia();
  // A tiny, zero or NaN inertia gives 0 rather than a huge or undefined inverse; finite impulses
  // then leave the spin unchanged.
  return i > 1e-12 ? 1.0 / i : 0.0;
}

// The pointer leads into slots_, so it must not be kept across add_rigid_body, which may
// reallocate the vector, or across removal of the body.
InternalBody* PyPhysicsWorld::body(uint32_t handle) {
  if (handle >= slots_.size() || !slots_[handle]) return nullptr;
  return &*slots_[handle];
}

const InternalBody* PyPhysicsWorld::body(uint32_t handle) const {
  if (handle >= slots_.size() || !slots_[handle]) return nullptr;
  return &*slots_[handle];
}

uint32_t PyPhysicsWorld::add_rigid_body(PyRigidBodyConfig config) {
  InternalBody b;
  b.shapes = std::move(config.shapes);
  b.tag = std::move(config.tag);
  b.position = config.position;
  b.velocity = config.velocity;
  b.orientation = config.orientation;
  b.mass = config.mass;
  b.friction = config.friction;
  b.restitution = config.restitution;
  b.linear_damping = config.linear_damping;
  b.angular_damping = config.angular_damping;
  b.is_static = config.is_static;
  b.can_sleep = config.can_sleep;
  if (const auto r = b.first_sphere_radius()) {
    b.has_sphere = true;
    b.sphere_radius = *r;
  }
  // Must come after the shapes and mass are set, since both are read here; impulses then use the
  // stored value without walking the shapes.
  b.inv_inertia = b.inverse_inertia();
  if (!free_slots_.empty()) {
    // Last freed, first reused: after removing 2 and then 5, the next body gets handle 5.
    const uint32_t h = free_slots_.back();
    free_slots_.pop_back();
    slots_.at(h) = std::move(b);
    return h;
  }
  // Handles are 32-bit: a world never holds more slots than a handle can name.
  if (slots_.size() >= static_cast<size_t>(UINT32_MAX)) throw std::bad_alloc();
  slots_.emplace_back(std::move(b));
  return static_cast<uint32_t>(slots_.size() - 1);
}

bool PyPhysicsWorld::remove_body(uint32_t handle) {
  // Also stops a second removal of the same handle, which would list it as free twice, give one
  // slot to two later bodies and upset body_count().
  if (!body(handle)) return false;
  slots_[handle].reset();
  free_slots_.push_back(handle);
  return true;
}

// Settings and the chosen contact path survive. Handles start again from 0, so those given out
// earlier may name new bodies.
void PyPhysicsWorld::reset() {
  slots_.clear();
  free_slots_.clear();
  contacts_.clear();
  time_ = 0.0;
}

std::optional<Vec3> PyPhysicsWorld::get_position(uint32_t handle) const {
  if (const InternalBody* b = body(handle)) return b->position;
  return std::nullopt;
}

std::optional<Vec3> PyPhysicsWorld::get_velocity(uint32_t handle) const {
  if (const InternalBody* b = body(handle)) return b->velocity;
  return std::nullopt;
}

std::optional<Quat> PyPhysicsWorld::get_orientation(uint32_t handle) const {
  if (const InternalBody* b = body(handle)) return b->orientation;
  return std::nullopt;
}

std::optional<Vec3> PyPhysicsWorld::get_angular_velocity(uint32_t handle) const {
  if (const InternalBody* b = body(handle)) return b->angular_velocity;
  return std::nullopt;
}

std::optional<std::string> PyPhysicsWorld::get_tag(uint32_t handle) const {
  if (const InternalBody* b = body(handle)) return b->tag;
  return std::nullopt;
}

bool PyPhysicsWorld::is_sleeping(uint32_t handle) const {
  const InternalBody* b = body(handle);
  return b && b->sleeping;
}

void PyPhysicsWorld::set_position(uint32_t handle, const Vec3& p) {
  if (InternalBody* b = body(handle)) {
    b->position = p;
    b->sleeping = false;
  }
}

void PyPhysicsWorld::set_velocity(uint32_t handle, const Vec3& v) {
  if (InternalBody* b = body(handle)) {
    b->velocity = v;
    b->sleeping = false;
  }
}

void PyPhysicsWorld::set_angular_velocity(uint32_t handle, const Vec3& w) {
  if (InternalBody* b = body(handle)) {
    b->angular_velocity = w;
    b->sleeping = false;
  }
}

void PyPhysicsWorld::set_orientation(uint32_t handle, const Quat& q) {
  if (InternalBody* b = body(handle)) {
    // Stored at unit length: (0, 0, 0, 2) becomes (0, 0, 0, 1). A near-zero quaternion has no
    // usable direction and becomes the identity, while a NaN fails the comparison below and is
    // carried through the division.
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n < 1e-12) {
      b->orientation = kQuatIdentity;
    } else {
      b->orientation = {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
    }
    b->sleeping = false;
  }
}

// The setters only clear the sleeping flag; this restarts the sleep timer as well.
void PyPhysicsWorld::wake_body(uint32_t handle) {
  if (InternalBody* b = body(handle)) {
    b->sleeping = false;
    b->sleep_timer = 0.0;
  }
}

// Motion is dropped at once, but force and torque already summed on the body are kept.
void PyPhysicsWorld::sleep_body(uint32_t handle) {
  if (InternalBody* b = body(handle)) {
    b->sleeping = true;
    b->velocity = {0.0, 0.0, 0.0};
    b->angular_velocity = {0.0, 0.0, 0.0};
  }
}

void PyPhysicsWorld::apply_force(uint32_t handle, const Vec3& f, const std::optional<Vec3>& point) {
  InternalBody* b = body(handle);
  if (!b || b->is_static) return;
  b->force = add(b->force, f);
  // The lever arm runs from the body's position: a force (0, 1, 0) applied 2 units along x adds a
  // torque of (0, 0, 2). Without a point the force adds no torque.
  if (point) b->torque = add(b->torque, cross(sub(*point, b->position), f));
  b->sleeping = false;
}

void PyPhysicsWorld::apply_torque(uint32_t handle, const Vec3& t) {
  InternalBody* b = body(handle);
  if (!b || b->is_static) return;
  b->torque = add(b->torque, t);
  b->sleeping = false;
}

void PyPhysicsWorld::apply_impulse(uint32_t handle, const Vec3& j,
                                   const std::optional<Vec3>& point) {
  InternalBody* b = body(handle);
  if (!b || b->is_static) return;
  // Only a mass <= 0 leaves the velocity alone; everything else goes through the formulas, so
  // non-finite input propagates as it does in the step (a zero inverse inertia included).
  if (!(b->mass <= 0.0)) b->velocity = add(b->velocity, scale(j, b->inverse_mass()));
  if (point) {
    b->angular_velocity =
        add(b->angular_velocity, scale(cross(sub(*point, b->position), j), b->inv_inertia));
  }
  b->sleeping = false;
}

size_t PyPhysicsWorld::sleeping_count() const {
  size_t n = 0;
  // Each term is a bool counted as 0 or 1; the check of s comes first so that an empty slot is not
  // dereferenced.
  for (const auto& s : slots_) n += s && s->sleeping;
  return n;
}

}  // namespace kinetra::world
