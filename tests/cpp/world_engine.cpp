// World checks that the Python interface cannot reach: an impulse at a point (neither Python
// class offers one). Built by meson, run by tests/cpp/test_engine_checks.py; prints "ok" on
// success.
#include <cmath>
#include <cstdio>
#include <limits>

#include "check.hpp"
#include "engine/world/physics_world.hpp"

using namespace kinetra;
using namespace kinetra::world;

static uint32_t add_body(PyPhysicsWorld& w, double mass, ColliderShape shape) {
  PyRigidBodyConfig c = PyRigidBodyConfig::dynamic(mass, {1.0, 2.0, 3.0});
  c.shapes.push_back(shape);
  return w.add_rigid_body(c);
}

int main() {
  const double inf = std::numeric_limits<double>::infinity();
  PyPhysicsWorld w(PySimConfig::with_gravity({0.0, 0.0, 0.0}));

  // A capsule-only body takes the fallback inertia 0.4 m: 0.8 for mass 2.
  const uint32_t cap = add_body(w, 2.0, CapsuleShape{0.5, 1.0});
  w.sleep_body(cap);
  w.apply_impulse(cap, {0.0, 1.0, 0.0}, Vec3{2.0, 2.0, 3.0});  // lever arm (1, 0, 0)
  CHECK(!w.is_sleeping(cap));
  CHECK(*w.get_velocity(cap) == (Vec3{0.0, 0.5, 0.0}));
  CHECK(*w.get_angular_velocity(cap) == (Vec3{0.0, 0.0, 1.25}));

  // A massless body keeps its velocity; its zero inverse inertia still multiplies the lever
  // arm, so a non-finite point gives what the step gives for the same torque: NaN.
  const uint32_t free_a = add_body(w, 0.0, SphereShape{1.0});
  const uint32_t free_b = add_body(w, 0.0, SphereShape{1.0});
  w.apply_impulse(free_a, {0.0, 1.0, 0.0}, Vec3{inf, 2.0, 3.0});
  CHECK(*w.get_velocity(free_a) == (Vec3{0.0, 0.0, 0.0}));
  const Vec3 wa = *w.get_angular_velocity(free_a);
  CHECK(wa[0] == 0.0 && std::isnan(wa[1]) && std::isnan(wa[2]));
  w.apply_force(free_b, {0.0, 1.0, 0.0}, Vec3{inf, 2.0, 3.0});
  w.step(0.1);
  const Vec3 wb = *w.get_angular_velocity(free_b);
  CHECK(wb[0] == 0.0 && std::isnan(wb[1]) && std::isnan(wb[2]));

  // Only a mass <= 0 exempts the velocity: a NaN mass has inverse mass 0 and goes through the
  // formula like any other.
  const uint32_t nan_mass = add_body(w, std::nan(""), SphereShape{1.0});
  w.apply_impulse(nan_mass, {inf, 1.0, 0.0}, std::nullopt);
  const Vec3 vn = *w.get_velocity(nan_mass);
  CHECK(std::isnan(vn[0]) && vn[1] == 0.0 && vn[2] == 0.0);

  // A sphere of radius 0 has no inertia either: a finite lever arm changes nothing.
  const uint32_t dot = add_body(w, 1.0, SphereShape{0.0});
  w.apply_impulse(dot, {0.0, 0.0, 1.0}, Vec3{2.0, 2.0, 3.0});
  CHECK(*w.get_velocity(dot) == (Vec3{0.0, 0.0, 1.0}));
  CHECK(*w.get_angular_velocity(dot) == (Vec3{0.0, 0.0, 0.0}));

  // A static body ignores impulses and stays asleep; a missing handle is passed over.
  PyRigidBodyConfig s = PyRigidBodyConfig::static_body({0.0, 0.0, 0.0});
  const uint32_t st = w.add_rigid_body(s);
  w.sleep_body(st);
  w.apply_impulse(st, {1.0, 0.0, 0.0}, Vec3{1.0, 0.0, 0.0});
  CHECK(w.is_sleeping(st) && *w.get_angular_velocity(st) == (Vec3{0.0, 0.0, 0.0}));
  w.apply_impulse(1000, {1.0, 0.0, 0.0}, Vec3{1.0, 0.0, 0.0});

  return check_result();
}
