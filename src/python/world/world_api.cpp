// world.PyPhysicsWorld: the world record with vectors passed as sequences and returned as lists.
#include "bind/bind.hpp"
#include "python/world/types.hpp"

using kinetra::world::PyPhysicsWorld;
using kinetra::world::PySimConfig;
using Vec = std::array<double, 3>;
using QuatArg = std::array<double, 4>;

// Binds the world record itself as a Python class whose methods forward to the engine with plain
// handles and arrays. Queries take the world by const reference, and calls that change it take a
// mutable one. A typical cycle applies forces or sets state on bodies already in the world, calls
// `step` or `step_substeps`, and then reads positions, velocities or contact counts. Forces and
// torques accumulate between steps, so they must be applied before the step they are meant to
// affect.
BIND_CLASS(kinetra::world::PyPhysicsWorld, "PyPhysicsWorld") {
  c.doc(
      "A self-contained physics simulation world with Python-friendly methods: bodies are "
      "named by unsigned 32-bit integer handles, and vectors are plain lists.");
  // Only gravity can be chosen here; the remaining settings are those that `with_gravity` puts in
  // the temporary configuration.
  c.ctor(
      "PyPhysicsWorld(gx=0.0, gy=..., gz=0.0)",
      [](double gx, double gy, double gz) {
        return PyPhysicsWorld(PySimConfig::with_gravity({gx, gy, gz}));
      },
      kinetra::bind::defaults(0.0, -9.81, 0.0));
  // Semi-implicit Euler updates velocity first and moves the body with the new value: from rest
  // under -10 with dt 0.1, velocity becomes -1 and the position changes by -0.1. Since forces are
  // cleared at the end, a lasting push must be applied again before each step.
  c.method("step($self, dt)",
           "Advance the simulation by `dt` seconds: semi-implicit Euler integration, sphere "
           "contacts with an impulse response, the sleep update, and clearing of accumulated "
           "forces.",
           [](PyPhysicsWorld& w, double dt) { w.step(dt); });
  // Here `dt` is the whole span, not the length of one sub-step: 0.02 with four sub-steps advances
  // time by 0.02 in pieces of 0.005.
  c.method("step_substeps($self, dt, substeps)",
           "Advance by `dt` in `substeps` equal sub-steps (for example four sub-steps of "
           "1/240 s for a frame of 1/60 s).",
           [](PyPhysicsWorld& w, double dt, uint32_t substeps) { w.step_substeps(dt, substeps); });
  // Handles kept from before the reset no longer name the bodies they were issued for, so callers
  // should drop them.
  c.method("reset($self)", "Remove all bodies, clear the contacts and reset the time.",
           [](PyPhysicsWorld& w) { w.reset(); });
  c.method("time($self)", "Simulated seconds.", [](const PyPhysicsWorld& w) { return w.time(); });
  c.method("gravity($self)", "The world's gravity [gx, gy, gz].",
           [](const PyPhysicsWorld& w) { return w.gravity(); });
  // Calls the same engine getter as `gravity`; a change to one binding must be repeated in the
  // other for the two names to agree.
  c.method("gravity_vec($self)", "The world's gravity [gx, gy, gz] (same as `gravity`).",
           [](const PyPhysicsWorld& w) { return w.gravity(); });
  c.method("set_gravity($self, g)", "Replace the world's gravity.",
           [](PyPhysicsWorld& w, Vec g) { w.set_gravity(g); });
  c.method("remove_body($self, handle)", "Remove a body; returns whether it existed.",
           [](PyPhysicsWorld& w, uint32_t h) { return w.remove_body(h); });
  // None keeps a missing body distinct from one that sits at the origin.
  c.method("get_position($self, handle)", "Position [x, y, z], or None when there is no body.",
           [](const PyPhysicsWorld& w, uint32_t h) { return w.get_position(h); });
  c.method("get_velocity($self, handle)", "Velocity [vx, vy, vz], or None when there is no body.",
           [](const PyPhysicsWorld& w, uint32_t h) { return w.get_velocity(h); });
  c.method("get_orientation($self, handle)",
           "Orientation [x, y, z, w], or None when there is no body.",
           [](const PyPhysicsWorld& w, uint32_t h) { return w.get_orientation(h); });
  c.method("get_angular_velocity($self, handle)",
           "Angular velocity [wx, wy, wz], or None when there is no body.",
           [](const PyPhysicsWorld& w, uint32_t h) { return w.get_angular_velocity(h); });
  // None has two meanings here. To tell an untagged body from a missing one, check a getter such
  // as `get_position` as well.
  c.method("get_tag($self, handle)", "The body's tag, or None when there is no body or tag.",
           [](const PyPhysicsWorld& w, uint32_t h) { return w.get_tag(h); });
  // False likewise covers both an awake body and a missing one.
  c.method("is_sleeping($self, handle)", "Whether the body sleeps (False when there is no body).",
           [](const PyPhysicsWorld& w, uint32_t h) { return w.is_sleeping(h); });
  c.method("set_position($self, handle, pos)", "Set the position and wake the body.",
           [](PyPhysicsWorld& w, uint32_t h, Vec p) { w.set_position(h, p); });
  c.method("set_velocity($self, handle, vel)", "Set the velocity and wake the body.",
           [](PyPhysicsWorld& w, uint32_t h, Vec v) { w.set_velocity(h, v); });
  // The scalar part comes last, and the length is scaled away: [0, 0, 0, 2] is stored as the
  // identity [0, 0, 0, 1].
  c.method("set_orientation($self, handle, orientation)",
           "Set the orientation [x, y, z, w] (normalised) and wake the body.",
           [](PyPhysicsWorld& w, uint32_t h, QuatArg q) { w.set_orientation(h, q); });
  c.method("set_angular_velocity($self, handle, omega)",
           "Set the angular velocity and wake the body.",
           [](PyPhysicsWorld& w, uint32_t h, Vec om) { w.set_angular_velocity(h, om); });
  // Without a point the force adds no torque. With one, the torque is the offset from the centre
  // of mass crossed with the force: offset (1, 0, 0) and force (0, 10, 0) give (0, 0, 10).
  c.method(
      "apply_force($self, handle, force, point)",
      "Apply a force at the centre of mass, or at a world-space point when `point` is "
      "given; it accumulates until the next step.",
      [](PyPhysicsWorld& w, uint32_t h, Vec f, std::optional<Vec> p) { w.apply_force(h, f, p); });
  c.method("apply_torque($self, handle, torque)", "Accumulate a torque until the next step.",
           [](PyPhysicsWorld& w, uint32_t h, Vec t) { w.apply_torque(h, t); });
  // Unlike a force, an impulse does not wait for a step or scale with `dt`: (6, 0, 0) on a mass of
  // 2 adds 3 to the x velocity immediately.
  c.method(
      "apply_impulse($self, handle, impulse, point)",
      "Change the velocity at once by impulse / mass and, with a point, the angular "
      "velocity too.",
      [](PyPhysicsWorld& w, uint32_t h, Vec j, std::optional<Vec> p) { w.apply_impulse(h, j, p); });
  c.method("wake_body($self, handle)", "Wake the body and reset its sleep timer.",
           [](PyPhysicsWorld& w, uint32_t h) { w.wake_body(h); });
  // The velocities are lost, not saved, so a later `wake_body` starts the body from rest.
  c.method("sleep_body($self, handle)", "Put the body to sleep and zero its velocities.",
           [](PyPhysicsWorld& w, uint32_t h) { w.sleep_body(h); });
  c.method("body_count($self)", "The number of bodies in the world.",
           [](const PyPhysicsWorld& w) { return w.body_count(); });
  c.method("sleeping_count($self)", "The number of sleeping bodies.",
           [](const PyPhysicsWorld& w) { return w.sleeping_count(); });
  c.method("contact_count($self)", "The number of contacts of the last step.",
           [](const PyPhysicsWorld& w) { return w.contact_count(); });
  c.method("get_contact_count($self)", "The number of contacts of the last step.",
           [](const PyPhysicsWorld& w) { return w.contact_count(); });
  // List indices are not handles: if handles 0, 1 and 2 existed and 1 was removed, the second
  // entry belongs to handle 2. Pair the entries with `active_handles`, read with no addition or
  // removal in between.
  c.method("all_positions($self)",
           "Positions of the bodies in handle order, skipping removed ones.",
           [](const PyPhysicsWorld& w) { return w.all_positions(); });
  c.method("all_velocities($self)",
           "Velocities of the bodies in handle order, skipping removed ones.",
           [](const PyPhysicsWorld& w) { return w.all_velocities(); });
  c.method("active_handles($self)", "Handles of the bodies in ascending order.",
           [](const PyPhysicsWorld& w) { return w.active_handles(); });
  // The box is one flat array with all minimums first, not a `PyAabb`. A large body that reaches
  // into the box but is centred outside it is left out.
  c.method(
      "bodies_in_aabb($self, aabb)",
      "Handles of the bodies whose centre of mass lies in the box "
      "[xmin, ymin, zmin, xmax, ymax, zmax].",
      [](const PyPhysicsWorld& w, std::array<double, 6> box) { return w.bodies_in_aabb(box); });
  // Normalising makes the distance a world length rather than a multiple of `dir`: from the origin
  // along (0, 0, 10), a sphere of radius 1 centred at z = 5 is hit at distance 4.
  c.method("raycast($self, origin, dir, max_dist)",
           "(handle, distance) of the nearest body whose sphere collider the ray strikes "
           "within `max_dist`, or None; the direction is normalised internally.",
           [](const PyPhysicsWorld& w, Vec o, Vec d, double max_dist) {
             return w.raycast(o, d, max_dist);
           });
}
