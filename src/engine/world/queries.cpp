// Read-only queries over every body, in ascending handle order.
#include <cmath>

#include "engine/world/physics_world.hpp"

namespace kinetra::world {

// A handle is the index of an occupied slot, so empty slots leave gaps in the numbers returned.
std::vector<uint32_t> PyPhysicsWorld::active_handles() const {
  std::vector<uint32_t> out;
  out.reserve(body_count());
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i]) out.push_back(static_cast<uint32_t>(i));
  }
  return out;
}

// Entry k belongs to entry k of active_handles, because both skip the same empty slots in the same
// order.
std::vector<Vec3> PyPhysicsWorld::all_positions() const {
  std::vector<Vec3> out;
  out.reserve(body_count());
  for (const auto& s : slots_) {
    if (s) out.push_back(s->position);
  }
  return out;
}

std::vector<Vec3> PyPhysicsWorld::all_velocities() const {
  std::vector<Vec3> out;
  out.reserve(body_count());
  for (const auto& s : slots_) {
    if (s) out.push_back(s->velocity);
  }
  return out;
}

std::vector<uint32_t> PyPhysicsWorld::bodies_in_aabb(const std::array<double, 6>& box) const {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) continue;
    const Vec3& p = slots_[i]->position;
    // Tests the body's position and ignores its sphere. Bounds are inclusive, and a box with a
    // minimum above its maximum matches nothing.
    if (box[0] <= p[0] && p[0] <= box[3] && box[1] <= p[1] && p[1] <= box[4] && box[2] <= p[2] &&
        p[2] <= box[5]) {
      out.push_back(static_cast<uint32_t>(i));
    }
  }
  return out;
}

std::optional<std::pair<uint32_t, double>> PyPhysicsWorld::raycast(const Vec3& origin,
                                                                   const Vec3& direction,
                                                                   double max_dist) const {
  const double len = length(direction);
  if (len < 1e-12) return std::nullopt;
  const Vec3 d{direction[0] / len, direction[1] / len, direction[2] / len};
  // The limit doubles as the best distance so far. The comparison below is strict, so a hit at
  // exactly max_dist is dropped and the lowest handle wins a tie.
  double best = max_dist;
  std::optional<uint32_t> hit;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) continue;
    const InternalBody& body = *slots_[i];
    if (!body.has_sphere || body.sphere_radius <= 0.0) continue;
    const double r = body.sphere_radius;
    const Vec3 oc = sub(origin, body.position);
    const double b = dot(oc, d);
    // d has unit length, so the quadratic's leading coefficient is 1 and drops out.
    const double disc = b * b - (dot(oc, oc) - r * r);
    if (disc < 0.0) continue;
    const double s = std::sqrt(disc);
    double t = -b - s;
    // From inside a sphere the near root is negative, so the exit point counts: at the centre of
    // radius 2, t goes from -2 to 2.
    if (!(t >= 0.0)) t = -b + s;
    if (0.0 <= t && t < best) {
      best = t;
      hit = static_cast<uint32_t>(i);
    }
  }
  if (!hit) return std::nullopt;
  return std::make_pair(*hit, best);
}

}  // namespace kinetra::world
