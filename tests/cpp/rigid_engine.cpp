// Engine checks for what Python cannot reach: a rigid world filled with bodies and joints (the
// Python face has no way to add them), and the handle counter wrapping after 2^32 - 1.
// Built by meson, run by tests/cpp/test_engine_checks.py; prints "ok" on success.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "check.hpp"
#include "engine/dynamics/rigid/pipeline.hpp"

using namespace kinetra::dynamics::rigid;

static RigidBody body_at(double x, double mass = 1.0) {
  return RigidBody::make(0, mass, {x, 0.0, 0.0});
}

static void gravity_and_damping() {
  World w({0.0, -10.0, 0.0});
  const uint32_t free = w.bodies.add(body_at(0.0));
  RigidBody damped = body_at(1.0);
  damped.linear_damping = 10.0;
  const uint32_t d = w.bodies.add(damped);
  RigidBody nan_damp = body_at(2.0);
  nan_damp.linear_damping = NAN;
  const uint32_t nd = w.bodies.add(nan_damp);
  RigidBody st = RigidBody::static_body(0, {3.0, 0.0, 0.0});
  st.velocity = {1.0, 1.0, 1.0};
  const uint32_t s = w.bodies.add(st);
  RigidBody kin = body_at(4.0);
  kin.is_kinematic = true;
  const uint32_t k = w.bodies.add(kin);
  const uint32_t zero = w.bodies.add(body_at(5.0, 0.0));
  const uint32_t nanm = w.bodies.add(body_at(6.0, NAN));

  Pipeline p;
  p.step(w, 0.1, 1);
  const RigidBody* b = w.bodies.get(free);
  CHECK(b->velocity[0] == 0.0 && b->velocity[1] == -1.0 && b->velocity[2] == 0.0);
  CHECK(b->position[1] == 0.0 + -1.0 * 0.1);
  b = w.bodies.get(d);
  CHECK(b->velocity[1] == 0.0 && b->position[1] == 0.0 && b->position[0] == 1.0);
  b = w.bodies.get(nd);
  CHECK(b->velocity[1] == 0.0 && b->position[1] == 0.0);
  b = w.bodies.get(s);
  CHECK(b->velocity[0] == 1.0 && b->position[0] == 3.0 && b->position[1] == 0.0);
  CHECK(w.bodies.get(k)->position[1] == 0.0 && w.bodies.get(k)->velocity[1] == 0.0);
  CHECK(w.bodies.get(zero)->position[1] == 0.0);
  CHECK(std::isnan(w.bodies.get(nanm)->position[1]) == false);  // NaN mass is integrated
  CHECK(w.bodies.get(nanm)->velocity[1] == -1.0);
  CHECK(w.time == 0.1 && p.step_count() == 1);
}

// Two bodies 2 apart with a joint of target 1; returns their distance after one joint pass.
static double joint_pass(double stiffness, bool a_static, bool enabled = true, double x_b = 2.0) {
  World w({0.0, 0.0, 0.0});
  RigidBody a = body_at(0.0);
  a.is_static = a_static;
  const uint32_t ha = w.bodies.add(a);
  const uint32_t hb = w.bodies.add(body_at(x_b));
  Joint j = Joint::distance(0, ha, hb, {0, 0, 0}, {0, 0, 0}, 1.0);
  j.stiffness = stiffness;
  j.enabled = enabled;
  w.joints.add(j);
  Pipeline p;
  p.step(w, 0.0, 1);
  return w.bodies.get(hb)->position[0] - w.bodies.get(ha)->position[0];
}

static void joints() {
  CHECK(joint_pass(1.0, false) == 1.0);
  CHECK(std::fabs(joint_pass(0.8, false) - 1.2) < 1e-15);
  CHECK(std::fabs(joint_pass(0.8, true) - 1.6) < 1e-15);
  CHECK(joint_pass(0.8, false, false) == 2.0);
  CHECK(joint_pass(0.8, false, true, 1.0 + 5e-9) == 1.0 + 5e-9);  // within 1e-8 of the target
  CHECK(joint_pass(0.8, false, true, 1e-13) == 1e-13);            // bodies on top of each other
  // Compressed joint pushes apart.
  CHECK(std::fabs(joint_pass(1.0, false, true, 0.5) - 1.0) < 1e-15);

  // A joint naming a missing body is passed over; a ball socket pulls bodies together.
  World w({0.0, 0.0, 0.0});
  w.bodies.add(body_at(0.0));
  w.bodies.add(body_at(2.0));
  w.joints.add(Joint::ball_socket(0, 0, 7, {0, 0, 0}));
  w.joints.add(Joint::ball_socket(0, 0, 1, {0, 0, 0}));
  Pipeline p;
  p.step(w, 0.0, 1);
  CHECK(std::fabs(w.bodies.get(0)->position[0] - 0.8) < 1e-15);
  CHECK(std::fabs(w.bodies.get(1)->position[0] - 1.2) < 1e-15);
  CHECK(w.bodies.get(0)->velocity[0] == 0.0);  // positions only
}

static void joint_moves_kinematic_body() {
  World w({0.0, -10.0, 0.0});
  RigidBody kin = body_at(0.0);
  kin.is_kinematic = true;
  w.bodies.add(kin);
  RigidBody st = RigidBody::static_body(0, {2.0, 0.0, 0.0});
  w.bodies.add(st);
  Joint j = Joint::distance(0, 0, 1, {0, 0, 0}, {0, 0, 0}, 1.0);
  j.stiffness = 1.0;
  w.joints.add(j);
  Pipeline p;
  p.step(w, 0.5, 1);
  CHECK(w.bodies.get(0)->position[0] == 0.5 && w.bodies.get(0)->position[1] == 0.0);
  CHECK(w.bodies.get(1)->position[0] == 2.0);
}

static void handle_counter_wraps() {
  HandleStore<RigidBody> s;
  s.set_counter(4294967294u);
  CHECK(s.add(body_at(0.0)) == 4294967294u);
  CHECK(s.add(body_at(1.0)) == 4294967295u);
  CHECK(s.add(body_at(2.0)) == 0u && s.counter() == 1u);
}

// After a wrap two live records can share a handle: lookups answer with the first in order,
// removal takes every one of them, and the joint pass moves the first non-static one.
static void duplicate_handles() {
  World w({0.0, 0.0, 0.0});
  HandleStore<RigidBody>& s = w.bodies.store();
  RigidBody st = RigidBody::static_body(0, {0.0, 0.0, 0.0});
  s.add(st);            // 0, static, at x = 0
  s.add(body_at(9.0));  // 1
  s.set_counter(0);
  s.add(body_at(2.0));  // 0 again, dynamic, at x = 2
  s.add(body_at(4.0));  // 1 again
  CHECK(s.size() == 4 && s.get(0)->is_static && s.get(1)->position[0] == 9.0);
  Joint j = Joint::distance(0, 1, 0, {0, 0, 0}, {0, 0, 0}, 8.0);
  j.stiffness = 1.0;
  w.joints.add(j);
  Pipeline p;
  p.step(w, 0.0, 1);
  // A = first body 1 (x = 9), B = first body 0 (static, x = 0): L = 9, c = 0.5, u = (-1, 0, 0).
  // Body 1 at x = 9 moves by -0.5; the first non-static body 0 is the one at x = 2, moved by +0.5.
  std::vector<RigidBody> all = w.bodies.all_bodies();
  CHECK(all[0].position[0] == 0.0 && all[1].position[0] == 8.5);
  CHECK(all[2].position[0] == 2.5 && all[3].position[0] == 4.0);
  CHECK(w.bodies.remove(0) && s.size() == 2 && s.get(0) == nullptr);
  CHECK(s.get(1)->position[0] == 8.5);
  CHECK(w.bodies.remove(1) && w.bodies.is_empty() && !w.bodies.remove(1));
}

// Many removals compact the storage; order and lookups must come through unchanged.
static void compaction_keeps_order() {
  RigidBodySet s;
  for (int i = 0; i < 1000; ++i) s.add(body_at(i));
  for (uint32_t i = 0; i < 1000; i += 2) CHECK(s.remove(i));
  for (uint32_t i = 1; i < 1000; i += 2) CHECK(s.get(i) && s.get(i)->position[0] == i);
  std::vector<RigidBody> all = s.all_bodies();
  CHECK(all.size() == 500 && all.front().handle == 1 && all.back().handle == 999);
  CHECK(s.add(body_at(0.0)) == 1000u && s.all_bodies().back().handle == 1000u);
}

int main() {
  gravity_and_damping();
  joints();
  joint_moves_kinematic_body();
  handle_counter_wraps();
  duplicate_handles();
  compaction_keeps_order();
  return check_result();
}
