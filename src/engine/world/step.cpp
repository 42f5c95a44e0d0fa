// The step: integration, contacts, sleep, time, in this order, in handle order throughout.
#include <cmath>

#include "engine/common/cancel.hpp"
#include "engine/world/physics_world.hpp"

namespace kinetra::world {

// Contacts are sought at the positions integrate has just written, and the clock moves last.
void PyPhysicsWorld::step(double dt) {
  integrate(dt);
  find_contacts(dt);
  sleep_pass(dt);
  time_ += dt;
}

// Zero substeps count as one. A force set before the call acts in the first substep alone, since
// integrate clears it.
void PyPhysicsWorld::step_substeps(double dt, uint32_t substeps) {
  const uint32_t n = substeps == 0 ? 1 : substeps;
  const double h = dt / static_cast<double>(n);
  run_interruptibly(n, slots_.size(), [&] { step(h); });
}

void PyPhysicsWorld::integrate(double dt) {
  const Vec3 g = config_.gravity;
  for (auto& slot : slots_) {
    if (!slot) continue;
    InternalBody& b = *slot;
    if (!b.is_static && !b.sleeping) {
      const double m = b.mass;
      // A mass of zero or less gives w = 0, so neither gravity nor force changes the velocity.
      const double w = m > 0.0 ? 1.0 / m : 0.0;
      // The floor at zero stops a heavily damped body instead of reversing it: damping 3 with dt
      // 0.5 gives -0.5, raised to 0.
      const double dl = std::fmax(0.0, 1.0 - b.linear_damping * dt);
      for (int k = 0; k < 3; ++k) {
        b.velocity[k] = (b.velocity[k] + (m * g[k] + b.force[k]) * w * dt) * dl;
      }
      // Uses the velocity just updated (semi-implicit Euler), so the two loops must not be
      // swapped.
      for (int k = 0; k < 3; ++k) b.position[k] = b.position[k] + b.velocity[k] * dt;

      const double ii = b.inv_inertia;
      const double da = std::fmax(0.0, 1.0 - b.angular_damping * dt);
      for (int k = 0; k < 3; ++k) {
        b.angular_velocity[k] = (b.angular_velocity[k] + b.torque[k] * ii * dt) * da;
      }

      const Vec3& om = b.angular_velocity;
      const double x = b.orientation[0], y = b.orientation[1], z = b.orientation[2],
                   qw = b.orientation[3];
      // Adds h times quat_mul(q, (om, 0)), with om on the right; swapping the factors would change
      // the frame in which om is read.
      const double h = 0.5 * dt;
      const double nx = x + h * (qw * om[0] + y * om[2] - z * om[1]);
      const double ny = y + h * (qw * om[1] + z * om[0] - x * om[2]);
      const double nz = z + h * (qw * om[2] + x * om[1] - y * om[0]);
      const double nw = qw - h * (x * om[0] + y * om[1] + z * om[2]);
      // The first-order update lengthens the quaternion, so it is rescaled at once.
      const double n = std::sqrt(nx * nx + ny * ny + nz * nz + nw * nw);
      if (n < 1e-12) {
        b.orientation = kQuatIdentity;
      } else {
        b.orientation = {nx / n, ny / n, nz / n, nw / n};
      }
    }
    // Static and sleeping bodies are cleared too, so no force piles up while they rest.
    b.force = {0.0, 0.0, 0.0};
    b.torque = {0.0, 0.0, 0.0};
  }
}

void PyPhysicsWorld::sleep_pass(double dt) {
  if (!config_.sleep_enabled) return;
  for (auto& slot : slots_) {
    if (!slot) continue;
    InternalBody& b = *slot;
    if (!b.can_sleep || b.is_static || b.sleeping) continue;
    const double s = length(b.velocity);
    const double a = length(b.angular_velocity);
    if (s < config_.linear_sleep_threshold && a < config_.angular_sleep_threshold) {
      b.sleep_timer += dt;
      if (b.sleep_timer >= config_.time_before_sleep) {
        b.sleeping = true;
        b.velocity = {0.0, 0.0, 0.0};
        b.angular_velocity = {0.0, 0.0, 0.0};
      }
    } else {
      // One step at or above either threshold restarts the wait.
      b.sleep_timer = 0.0;
    }
  }
}

}  // namespace kinetra::world
