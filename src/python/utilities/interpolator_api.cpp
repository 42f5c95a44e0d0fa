// Spring followers and the blending functions.
#include <array>

#include "bind/bind.hpp"
#include "engine/utilities/interpolator.hpp"
#include "python/registry.hpp"

namespace kinetra::python {
/// Python `SpringFollower3`: the engine follower and the target it chases.
struct PySpringFollower3 {
  // Its update takes the target as an argument, so the target has to be kept beside it.
  utilities::SpringFollower3 follower;
  // Starts at the initial value, changes through set_target and is handed to the follower at each
  // step.
  std::array<double, 3> target;
};
}  // namespace kinetra::python

using kinetra::python::PySpringFollower3;
using kinetra::utilities::SpringFollower;
using V3 = std::array<double, 3>;

// The scalar follower carries its own target, so it is bound directly, without a wrapper such as
// PySpringFollower3.
BIND_CLASS(SpringFollower, "SpringFollower") {
  c.doc("Scalar spring follower: chases its target with a semi-implicit spring step.");
  c.ctor("SpringFollower(initial_value, stiffness)", [](double initial_value, double stiffness) {
    return SpringFollower::create(initial_value, stiffness);
  });
  // For unit mass, 2*sqrt(k) is critical damping: stiffness 100 gives 20. A smaller coefficient
  // lets the value overshoot the target, a larger one makes the approach slower.
  c.static_method("with_damping(initial_value, stiffness, damping)",
                  "A follower with an explicit damping coefficient (same units as 2*sqrt(k)).",
                  [](double initial_value, double stiffness, double damping) {
                    return SpringFollower::with_damping(initial_value, stiffness, damping);
                  });
  c.method("step($self, dt)", "One spring step; returns the new value.",
           [](SpringFollower& f, double dt) { return f.step(dt); });
  // A follower that is moving when its value is set carries on at the same speed from the new
  // place at the next step.
  c.method("set_value($self, value)", "Sets the value; the velocity is kept.",
           [](SpringFollower& f, double value) { f.value = value; });
  c.method("set_target($self, target)", "Sets the target.",
           [](SpringFollower& f, double target) { f.target = target; });
}

BIND_CLASS(PySpringFollower3, "SpringFollower3") {
  c.doc("Three-component spring follower, critically damped by default.");
  c.ctor("SpringFollower3(initial_value, stiffness)", [](V3 initial_value, double stiffness) {
    // The initial value also becomes the target, so a new follower has nothing to chase until
    // set_target is called.
    return PySpringFollower3{kinetra::utilities::SpringFollower3::create(initial_value, stiffness),
                             initial_value};
  });
  c.method("step($self, dt)", "One spring step; returns the new value [x, y, z].",
           [](PySpringFollower3& f, double dt) { return f.follower.update(f.target, dt); });
  c.method("set_value($self, value)", "Sets the value; the velocity is kept.",
           [](PySpringFollower3& f, V3 value) { f.follower.value = value; });
  c.method("set_target($self, target)", "Sets the target.",
           [](PySpringFollower3& f, V3 target) { f.target = target; });
}

namespace kinetra::python {
// Adds free functions to the module. They hold no state between calls, so callers keep the current
// value themselves and pass it back in.
void add_interpolation_functions(Module& m) {
  namespace u = utilities;
  // A t outside [0, 1] extrapolates: lerp(2, 6, 1.5) is 4 * 1.5 + 2 = 8. At t = 1 rounding can
  // leave the result slightly off b.
  m.add_function("lerp(a, b, t)", "(b - a) * t + a, without clamping t.",
                 [](double a, double b, double t) { return u::lerp(a, b, t); });
  m.add_function("lerp3(a, b, t)", "Per-component lerp of two 3-vectors.",
                 [](V3 a, V3 b, double t) { return u::lerp3(a, b, t); });
  // Two calls with dt / 2 give the same result as one with dt, apart from rounding, so the motion
  // does not depend on the frame rate. From 10 toward 0 with rate 1 and dt 1 the result is about
  // 3.68.
  m.add_function("exp_decay(current, target, rate, dt)",
                 "Exponential approach: (current - target) * exp(-rate * dt) + target.",
                 [](double current, double target, double rate, double dt) {
                   return u::exp_decay(current, target, rate, dt);
                 });
  // Sharing one factor between the components moves the point along the straight line to its
  // target.
  m.add_function("exp_decay3(current, target, rate, dt)",
                 "Per-component exponential approach with one decay factor.",
                 [](V3 current, V3 target, double rate, double dt) {
                   return u::exp_decay3(current, target, rate, dt);
                 });
  // remap(15, 10, 20, 0, 100) gives 50, and a value of 25, outside the input range, gives 150.
  m.add_function("remap(value, in_min, in_max, out_min, out_max)",
                 "Maps value from [in_min, in_max] onto [out_min, out_max] without clamping.",
                 [](double value, double in_min, double in_max, double out_min, double out_max) {
                   return u::remap(value, in_min, in_max, out_min, out_max);
                 });
  // Here s is the position of x between the edges, held in [0, 1]. With edges 0 and 2 and x = 0.5,
  // s is 0.25 and the result is 0.0625 * 2.5 = 0.15625.
  m.add_function(
      "smoothstep(edge0, edge1, x)", "Hermite smoothstep s*s*(3 - 2s).",
      [](double edge0, double edge1, double x) { return u::smoothstep(edge0, edge1, x); });
}
}  // namespace kinetra::python
