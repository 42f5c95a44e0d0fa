/*
 * Advances a world through time in equal substeps. Each substep first integrates the bodies, then
 * corrects their positions joint by joint, so joints work on positions already moved. Corrections
 * go straight into positions and leave velocities as they were.
 */
#include "engine/dynamics/rigid/pipeline.hpp"

#include <cmath>

#include "engine/common/cancel.hpp"
#include "engine/common/text.hpp"

namespace kinetra::dynamics::rigid {

std::string PipelineConfig::repr() const {
  return text::format("PyPipelineConfig(gravity={})", text::list(gravity.data(), 3));
}

std::string World::repr() const {
  return text::format("PyWorld(bodies={}, joints={}, time={:.3})", bodies.len(), joints.len(),
                      time);
}

std::string Pipeline::repr() const {
  return text::format("PyPhysicsPipeline(steps={})", step_count_);
}

namespace {

void body_pass(HandleStore<RigidBody>& bodies, const Vec3& g, double h) {
  bodies.for_each_mut([&](RigidBody& b) {
    if (b.is_static || b.is_kinematic || b.mass <= 0.0) return;
    double f = 1.0 - b.linear_damping * h;
    // Without the floor, strong damping would reverse the motion: damping 5 with h = 0.5 gives
    // -1.5.
    if (!(f > 0.0)) f = 0.0;  // NaN damps to rest as well
    // Velocity is updated before position, so the new velocity drives the move. From rest with g =
    // -9.81 and h = 0.1, velocity becomes -0.981 and the body moves -0.0981.
    for (int i = 0; i < 3; ++i) b.velocity[i] = (b.velocity[i] + g[i] * h) * f;
    for (int i = 0; i < 3; ++i) b.position[i] = b.position[i] + b.velocity[i] * h;
  });
}

// Joints run in insertion order, and later ones see the positions left by earlier ones.
void joint_pass(HandleStore<RigidBody>& bodies, const HandleStore<Joint>& joints) {
  const auto movable = [](const RigidBody& b) { return !b.is_static; };
  joints.for_each([&](const Joint& j) {
    if (!j.enabled) return;
    const RigidBody* a = bodies.get(j.body_a);
    const RigidBody* b = bodies.get(j.body_b);
    if (!a || !b) return;
    const Vec3 d = sub(b->position, a->position);
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Coincident bodies give no direction to divide out, and a tiny error is not worth correcting.
    if (len < 1e-12 || std::fabs(len - j.target_distance) < 1e-8) return;
    // Half the scaled error goes to each side. Length 3, target 1 and stiffness 0.8 give c = 0.8,
    // so two movable bodies end 1.4 apart; a static one stays put and leaves 2.2.
    const double c = (len - j.target_distance) * j.stiffness * 0.5;
    const Vec3 u{d[0] / len, d[1] / len, d[2] / len};
    const Vec3 cu{c * u[0], c * u[1], c * u[2]};
    if (RigidBody* ma = bodies.find_first(j.body_a, movable))
      for (int i = 0; i < 3; ++i) ma->position[i] = ma->position[i] + cu[i];
    if (RigidBody* mb = bodies.find_first(j.body_b, movable))
      for (int i = 0; i < 3; ++i) mb->position[i] = mb->position[i] - cu[i];
  });
}

}  // namespace

void Pipeline::step(World& world, double dt, uint32_t substeps) {
  const uint32_t n = substeps == 0 ? 1 : substeps;
  const double h = dt / static_cast<double>(n);
  const Vec3 g = world.config.gravity;
  HandleStore<RigidBody>& bodies = world.bodies.store();
  CancelPoller poll(bodies.size() + world.joints.store().size());
  for (uint32_t s = 0; s < n; ++s) {
    poll();
    body_pass(bodies, g, h);
    joint_pass(bodies, world.joints.store());
    world.time += h;
    // Counts substeps, not calls: a step with substeps = 4 adds 4.
    ++step_count_;
  }
}

}  // namespace kinetra::dynamics::rigid
