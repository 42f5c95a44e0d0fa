// RigidBodyConfig, ContactResult and PhysicsWorld: the primary classes over the rigid-body world.
#include <string>

#include "bind/bind.hpp"
#include "engine/common/errors.hpp"
#include "python/world/types.hpp"

using kinetra::bind::as_tuple;
using kinetra::bind::as_tuple_opt;
using kinetra::bind::Obj;
using kinetra::python::ContactResult;
using kinetra::python::PhysicsWorld;
using kinetra::python::RigidBodyConfig;
using kinetra::python::SimConfig;
using kinetra::world::BoxShape;
using kinetra::world::CapsuleShape;
using kinetra::world::ContactPath;
using kinetra::world::PyRigidBodyConfig;
using kinetra::world::PySimConfig;
using kinetra::world::SphereShape;
using kinetra::world::WorldContact;

namespace {

// Flattens the positions (or velocities) of the present bodies straight into a new list.
PyObject* flat_list(const kinetra::world::PyPhysicsWorld& w, bool velocities) {
  const auto& slots = w.slots();
  // The list gets its final length at once: two bodies need 6 entries. This relies on body_count
  // being the number of filled slots, because the loop below writes without a bounds check. Ref
  // owns the list until release, so an exception on the way drops it.
  kinetra::bind::Ref list(PyList_New(static_cast<Py_ssize_t>(3 * w.body_count())));
  Py_ssize_t i = 0;
  for (const auto& s : slots) {
    // An empty slot holds no body and takes no room in the list. With slots A, empty, C, the
    // values of A fill entries 0 to 2 and those of C fill 3 to 5, so a row number is not a handle.
    if (!s) continue;
    const auto& v = velocities ? s->velocity : s->position;
    for (double x : v) {
      PyObject* f = PyFloat_FromDouble(x);
      // A null result means that Python has already set its error; PyErrSet passes that error on
      // without replacing it.
      if (!f) throw kinetra::bind::PyErrSet{};
      // PyList_SET_ITEM takes over the reference to f, so f must not be released here. It suits
      // only a new list, as it does not free an old entry.
      PyList_SET_ITEM(list.p, i++, f);
    }
  }
  // Ownership passes to the caller, which wraps the pointer in Obj.
  return list.release();
}

// Shared by the constructor and the two gravity factories, which differ only in the vector they
// pass. Settings other than gravity come from PySimConfig::with_gravity.
PhysicsWorld world_with_gravity(double gx, double gy, double gz) {
  return PhysicsWorld{kinetra::world::PyPhysicsWorld(PySimConfig::with_gravity({gx, gy, gz}))};
}

// Serves the add_*_body shortcuts: it makes a dynamic body at (x, y, z) with exactly one more
// collider than dynamic() gives. Friction, damping and the other settings keep the values that
// dynamic() sets.
PyRigidBodyConfig with_shape(double mass, double x, double y, double z,
                             kinetra::world::ColliderShape shape) {
  PyRigidBodyConfig c = PyRigidBodyConfig::dynamic(mass, {x, y, z});
  c.shapes.push_back(shape);
  return c;
}

}  // namespace

// A wrapper over one engine record that methods fill in step by step. Nothing reaches a world
// until add_rigid_body copies the record, so one config can serve for several bodies, and editing
// it later does not change bodies already added.
BIND_CLASS(kinetra::python::RigidBodyConfig, "RigidBodyConfig") {
  c.doc(
      "Configuration for creating a rigid body.\n\n"
      "Dynamic sphere:\n\n"
      "    cfg = RigidBodyConfig.dynamic(mass=1.0, y=10.0)\n"
      "    cfg.add_sphere(radius=0.5)\n"
      "    cfg.set_restitution(0.7)\n\n"
      "Static ground plane:\n\n"
      "    ground = RigidBodyConfig.static_body(y=-0.5)\n"
      "    ground.add_box(50.0, 0.5, 50.0)");
  // The three defaults belong to the last parameters, so mass must be given, while the position
  // falls back to the origin.
  c.static_method(
      "dynamic(mass, x=0.0, y=0.0, z=0.0)",
      "Create a dynamic (physics-simulated) body at (x, y, z).",
      [](double mass, double x, double y, double z) {
        return RigidBodyConfig{PyRigidBodyConfig::dynamic(mass, {x, y, z})};
      },
      kinetra::bind::defaults(0.0, 0.0, 0.0));
  c.static_method(
      "static_body(x=0.0, y=0.0, z=0.0)", "Create a static (immovable) body at (x, y, z).",
      [](double x, double y, double z) {
        return RigidBodyConfig{PyRigidBodyConfig::static_body({x, y, z})};
      },
      kinetra::bind::defaults(0.0, 0.0, 0.0));
  c.method("add_sphere($self, radius)", "Attach a sphere collider with the given radius.",
           [](RigidBodyConfig& c, double radius) {
             // The check comes before the push, so a refused radius leaves the config's shapes as
             // they were.
             if (radius <= 0.0) throw kinetra::ValueError("radius must be positive");
             // Shapes add up and do not replace each other: add_sphere followed by add_box leaves
             // two colliders on the body.
             c.record.shapes.push_back(SphereShape{radius});
           });
  c.method("add_box($self, hx, hy, hz)", "Attach an axis-aligned box collider (half-extents).",
           [](RigidBodyConfig& c, double hx, double hy, double hz) {
             // One extent at or below zero is enough to refuse the box. These are half sizes, so
             // add_box(50, 0.5, 50) is 100 x 1 x 100; on a body at y = -0.5 its top face lies at y
             // = 0.
             if (hx <= 0.0 || hy <= 0.0 || hz <= 0.0) {
               throw kinetra::ValueError("half-extents must be positive");
             }
             c.record.shapes.push_back(BoxShape{hx, hy, hz});
           });
  c.method("add_capsule($self, radius, half_height)",
           "Attach a capsule collider (cylinder and two hemispheres, Y-axis aligned).",
           [](RigidBodyConfig& c, double radius, double half_height) {
             // Both lengths must be above zero. A capsule without a cylinder part is refused, so
             // use add_sphere for a ball.
             if (radius <= 0.0 || half_height <= 0.0) {
               throw kinetra::ValueError("radius and half_height must be positive");
             }
             c.record.shapes.push_back(CapsuleShape{radius, half_height});
           });
  // This setter and those below assign to the record, so the last call wins, in contrast to the
  // add methods, which append.
  c.method("set_friction($self, friction)",
           "Set the friction coefficient (0 frictionless, 1 high friction).",
           [](RigidBodyConfig& c, double friction) { c.record.friction = friction; });
  c.method("set_restitution($self, restitution)",
           "Set the restitution (0 inelastic, 1 perfectly elastic).",
           [](RigidBodyConfig& c, double restitution) { c.record.restitution = restitution; });
  c.method("set_linear_damping($self, damping)",
           "Set the linear damping (air drag on translation).",
           [](RigidBodyConfig& c, double damping) { c.record.linear_damping = damping; });
  c.method("set_angular_damping($self, damping)", "Set the angular damping (air drag on rotation).",
           [](RigidBodyConfig& c, double damping) { c.record.angular_damping = damping; });
  c.method("set_tag($self, tag)", "Set a string tag for identification.",
           [](RigidBodyConfig& c, std::string tag) { c.record.tag = std::move(tag); });
  c.method("set_can_sleep($self, can_sleep)", "Enable or disable sleep for this body.",
           [](RigidBodyConfig& c, bool can_sleep) { c.record.can_sleep = can_sleep; });
  c.method("set_velocity($self, vx, vy, vz)", "Set the initial linear velocity.",
           [](RigidBodyConfig& c, double vx, double vy, double vz) {
             c.record.velocity = {vx, vy, vz};
           });
  // The scalar part comes last: no rotation is (0, 0, 0, 1), and a quarter turn about y is about
  // (0, 0.7071, 0, 0.7071). The values are stored as passed, so the caller supplies unit length.
  c.method("set_orientation($self, qx, qy, qz, qw)",
           "Set the initial orientation as a unit quaternion (x, y, z, w).",
           [](RigidBodyConfig& c, double qx, double qy, double qz, double qw) {
             c.record.orientation = {qx, qy, qz, qw};
           });
  // The properties are read-only. Mass and position have no setter in this class either: they are
  // chosen in dynamic() or static_body(), and other values need a new config.
  c.prop("mass", "Body mass in kilograms.", [](const RigidBodyConfig& c) { return c.record.mass; });
  // as_tuple builds a Python tuple from the stored vector, so Python code cannot move the body's
  // start by editing the result.
  c.prop("position", "Initial position `(x, y, z)`.",
         [](const RigidBodyConfig& c) { return as_tuple(c.record.position); });
  c.prop("friction", "Friction coefficient.",
         [](const RigidBodyConfig& c) { return c.record.friction; });
  c.prop("restitution", "Restitution coefficient.",
         [](const RigidBodyConfig& c) { return c.record.restitution; });
  c.prop("is_static", "`True` if this is a static (immovable) body.",
         [](const RigidBodyConfig& c) { return c.record.is_static; });
  c.prop("shape_count", "Number of collider shapes attached.",
         [](const RigidBodyConfig& c) { return c.record.shapes.size(); });
  c.repr([](const RigidBodyConfig& c) {
    const auto& p = c.record.position;
    const double pos[3] = {p[0], p[1], p[2]};
    return kinetra::text::format("RigidBodyConfig(mass={}, position={}, shapes={}, is_static={})",
                                 c.record.mass, pos, c.record.shapes.size(), c.record.is_static);
  });
}

// A read-only view of one engine contact. No constructor is bound, so Python code receives these
// objects from get_contacts and does not make its own.
BIND_CLASS(kinetra::python::ContactResult, "ContactResult") {
  c.doc(
      "A contact (collision event) from the most recent simulation step.\n\n"
      "Retrieve them with `PhysicsWorld.get_contacts()`.");
  c.prop("body_a", "Handle of the first body involved.",
         [](const ContactResult& r) { return r.contact.body_a; });
  c.prop("body_b", "Handle of the second body involved.",
         [](const ContactResult& r) { return r.contact.body_b; });
  c.prop("contact_point", "Contact point in world space `(x, y, z)`.",
         [](const ContactResult& r) { return as_tuple(r.contact.contact_point); });
  // The sign depends on the order of the bodies. If body_a is the ground and body_b a ball resting
  // on it, the normal points up, (0, 1, 0); with the two swapped it would be (0, -1, 0).
  c.prop("normal", "Contact normal from body_a toward body_b `(nx, ny, nz)`.",
         [](const ContactResult& r) { return as_tuple(r.contact.normal); });
  c.prop("depth", "Penetration depth (positive = overlapping).",
         [](const ContactResult& r) { return r.contact.depth; });
  c.prop("impulse", "Impulse applied to resolve this contact.",
         [](const ContactResult& r) { return r.contact.impulse; });
  c.prop("friction", "Combined friction coefficient.",
         [](const ContactResult& r) { return r.contact.friction; });
  c.prop("restitution", "Combined restitution coefficient.",
         [](const ContactResult& r) { return r.contact.restitution; });
  // The comparison is strict: a depth of exactly 0 counts as touching and gives False, while 0.001
  // gives True.
  c.method("is_colliding($self)",
           "Whether this contact represents genuine penetration (depth > 0).",
           [](const ContactResult& r) { return r.contact.depth > 0.0; });
  // Depth and impulse are shortened for display; read the properties for the full values.
  c.repr([](const ContactResult& r) {
    return kinetra::text::format("ContactResult(bodies=({}, {}), depth={:.4}, impulse={:.4})",
                                 r.contact.body_a, r.contact.body_b, r.contact.depth,
                                 r.contact.impulse);
  });
}

// Wraps one engine world and addresses its bodies by the integer handles that the add methods
// return. The usual cycle is to add bodies, apply forces, step, then read the state back. Contact
// queries describe the most recent step, so they do not reflect bodies moved since then. The
// getters for a body's state answer None when the handle has no body, so a caller can test for
// removal without catching an exception.
BIND_CLASS(kinetra::python::PhysicsWorld, "PhysicsWorld") {
  c.doc(
      "A self-contained physics simulation world.\n\n"
      "Quick start:\n\n"
      "    import numpy as np\n"
      "    from kinetra import PhysicsWorld, RigidBodyConfig\n\n"
      "    world = PhysicsWorld(gy=-9.81)\n"
      "    ball = RigidBodyConfig.dynamic(mass=1.0, y=10.0)\n"
      "    ball.add_sphere(radius=0.5)\n"
      "    h = world.add_rigid_body(ball)\n"
      "    ground = RigidBodyConfig.static_body(y=-0.5)\n"
      "    ground.add_box(50.0, 0.5, 50.0)\n"
      "    world.add_rigid_body(ground)\n\n"
      "    for _ in range(60):\n"
      "        world.step(1.0 / 60.0)\n"
      "    print(world.get_position(h))\n\n"
      "    positions = np.array(world.all_positions_flat()).reshape(-1, 3)");
  // Without arguments this makes the same world as with_earth_gravity(). Passing only gx keeps the
  // downward pull, because each component has its own default.
  c.ctor(
      "PhysicsWorld(gx=0.0, gy=..., gz=0.0)",
      [](double gx, double gy, double gz) { return world_with_gravity(gx, gy, gz); },
      kinetra::bind::defaults(0.0, -9.81, 0.0));
  c.static_method("with_earth_gravity()",
                  "Create an empty world with standard Earth gravity (0, -9.81, 0).",
                  [] { return world_with_gravity(0.0, -9.81, 0.0); });
  c.static_method("with_zero_gravity()", "Create an empty world without gravity.",
                  [] { return world_with_gravity(0.0, 0.0, 0.0); });
  // The other ways to make a world choose only its gravity; use this one when further simulation
  // settings matter.
  c.static_method("from_config(config)",
                  "Create an empty world from a copy of a `SimConfig` (every setting).",
                  [](const SimConfig& config) {
                    return PhysicsWorld{kinetra::world::PyPhysicsWorld(config.record)};
                  });

  // Keep the returned handle, as the later calls for this body need it. Adding the same config
  // twice makes two separate bodies.
  c.method("add_rigid_body($self, config)",
           "Add a body built from a copy of `config` (a `RigidBodyConfig`); returns its handle.",
           [](PhysicsWorld& w, const RigidBodyConfig& config) {
             return w.world.add_rigid_body(config.record);
           });
  // A shortcut for the config route: add_sphere_body(1, 0, 10, 0, 0.5) builds the same record as
  // dynamic(mass=1, y=10) followed by add_sphere(0.5). Use add_rigid_body when friction, a tag or
  // more than one shape is needed.
  c.method("add_sphere_body($self, mass, x, y, z, radius)",
           "Add a dynamic body with one sphere collider; returns its handle.",
           [](PhysicsWorld& w, double mass, double x, double y, double z, double radius) {
             return w.world.add_rigid_body(with_shape(mass, x, y, z, SphereShape{radius}));
           });
  c.method("add_box_body($self, mass, x, y, z, hx, hy, hz)",
           "Add a dynamic body with one box collider (half-extents); returns its handle.",
           [](PhysicsWorld& w, double mass, double x, double y, double z, double hx, double hy,
              double hz) {
             return w.world.add_rigid_body(with_shape(mass, x, y, z, BoxShape{hx, hy, hz}));
           });
  c.method(
      "add_capsule_body($self, mass, x, y, z, radius, half_height)",
      "Add a dynamic body with one capsule collider; returns its handle.",
      [](PhysicsWorld& w, double mass, double x, double y, double z, double radius,
         double half_height) {
        return w.world.add_rigid_body(with_shape(mass, x, y, z, CapsuleShape{radius, half_height}));
      });
  // With no collider there is no shape for other bodies to hit. For a floor or wall, build a
  // static config, give it a box and pass it to add_rigid_body.
  c.method("add_static_body($self, x, y, z)",
           "Add a static body without colliders at (x, y, z); returns its handle.",
           [](PhysicsWorld& w, double x, double y, double z) {
             return w.world.add_rigid_body(PyRigidBodyConfig::static_body({x, y, z}));
           });
  // Removal shortens the flat lists by three values and shifts later rows: with handles 0, 1 and
  // 2, removing 0 makes handle 1 the first row. Read active_handles again afterwards.
  c.method("remove_body($self, handle)", "Remove a body; returns True if it existed.",
           [](PhysicsWorld& w, uint32_t handle) { return w.world.remove_body(handle); });

  c.method("step($self, dt)",
           "Advance the simulation by `dt` seconds.\n\n"
           "The step holds the world for its whole duration and does not release the "
           "interpreter lock. To keep an asyncio event loop responsive, run it in a worker "
           "thread:\n\n"
           "    await asyncio.to_thread(world.step, 1.0 / 60.0)\n\n"
           "or through an executor:\n\n"
           "    await loop.run_in_executor(None, world.step, 1.0 / 60.0)",
           [](PhysicsWorld& w, double dt) { w.world.step(dt); });
  // Here dt is the whole span and not the length of a sub-step: dt = 1/60 with 4 sub-steps
  // advances four times by 1/240, and the time grows by 1/60 in total.
  c.method(
      "step_substeps($self, dt, substeps)",
      "Advance by `dt` in `substeps` equal sub-steps (0 counts as 1).",
      [](PhysicsWorld& w, double dt, uint32_t substeps) { w.world.step_substeps(dt, substeps); });
  // Handles kept from before the reset no longer stand for the bodies they were given for, so drop
  // them and add the bodies again.
  c.method("reset($self)",
           "Remove all bodies and contacts and set the time to 0; the configuration stays.",
           [](PhysicsWorld& w) { w.world.reset(); });

  // as_tuple_opt turns an empty optional into None. Test for None before unpacking the result if
  // the body may have been removed.
  c.method("get_position($self, handle)", "Position `(x, y, z)`, or None for no body.",
           [](const PhysicsWorld& w, uint32_t h) { return as_tuple_opt(w.world.get_position(h)); });
  c.method("get_velocity($self, handle)", "Linear velocity `(vx, vy, vz)`, or None for no body.",
           [](const PhysicsWorld& w, uint32_t h) { return as_tuple_opt(w.world.get_velocity(h)); });
  c.method(
      "get_orientation($self, handle)",
      "Orientation quaternion `(qx, qy, qz, qw)`, or None for no body.",
      [](const PhysicsWorld& w, uint32_t h) { return as_tuple_opt(w.world.get_orientation(h)); });
  c.method("get_angular_velocity($self, handle)",
           "Angular velocity `(wx, wy, wz)` in rad/s, or None for no body.",
           [](const PhysicsWorld& w, uint32_t h) {
             return as_tuple_opt(w.world.get_angular_velocity(h));
           });
  // None has two meanings here. To tell them apart, call get_position, which returns None only
  // when there is no body.
  c.method("get_tag($self, handle)", "The body's tag, or None for no body or no tag.",
           [](const PhysicsWorld& w, uint32_t h) { return w.world.get_tag(h); });

  // Waking belongs to the change: a body left asleep could keep resting at its new place with
  // nothing under it.
  c.method("set_position($self, handle, x, y, z)", "Set the position and wake the body.",
           [](PhysicsWorld& w, uint32_t h, double x, double y, double z) {
             w.world.set_position(h, {x, y, z});
           });
  c.method("set_velocity($self, handle, vx, vy, vz)", "Set the linear velocity and wake the body.",
           [](PhysicsWorld& w, uint32_t h, double vx, double vy, double vz) {
             w.world.set_velocity(h, {vx, vy, vz});
           });
  c.method("set_orientation($self, handle, qx, qy, qz, qw)",
           "Set the orientation (normalised) and wake the body.",
           [](PhysicsWorld& w, uint32_t h, double qx, double qy, double qz, double qw) {
             w.world.set_orientation(h, {qx, qy, qz, qw});
           });
  c.method("set_angular_velocity($self, handle, wx, wy, wz)",
           "Set the angular velocity and wake the body.",
           [](PhysicsWorld& w, uint32_t h, double wx, double wy, double wz) {
             w.world.set_angular_velocity(h, {wx, wy, wz});
           });
  c.method("apply_force($self, handle, fx, fy, fz)",
           "Apply a force at the centre of mass until the next step.",
           [](PhysicsWorld& w, uint32_t h, double fx, double fy, double fz) {
             // nullopt means that no point is given, so the force acts at the centre of mass and
             // does not turn the body. It lasts only until the next step, so a steady push has to
             // be applied again before each one.
             w.world.apply_force(h, {fx, fy, fz}, std::nullopt);
           });
  c.method("apply_force_at($self, handle, fx, fy, fz, px, py, pz)",
           "Apply a force at a world-space point until the next step.",
           [](PhysicsWorld& w, uint32_t h, double fx, double fy, double fz, double px, double py,
              double pz) {
             // A point away from the centre of mass also turns the body, by the cross product of
             // the offset and the force. One unit along x from the centre, a force of (0, 10, 0)
             // gives a torque of (0, 0, 10).
             w.world.apply_force(h, {fx, fy, fz}, kinetra::Vec3{px, py, pz});
           });
  c.method("apply_impulse($self, handle, ix, iy, iz)",
           "Change the velocity at once by impulse / mass.",
           [](PhysicsWorld& w, uint32_t h, double ix, double iy, double iz) {
             // The velocity changes here and not in the next step, and the length of that step
             // plays no part: an impulse of 2 on a mass of 4 adds 0.5. Without a point there is no
             // change in spin.
             w.world.apply_impulse(h, {ix, iy, iz}, std::nullopt);
           });
  c.method("apply_torque($self, handle, tx, ty, tz)", "Apply a torque until the next step.",
           [](PhysicsWorld& w, uint32_t h, double tx, double ty, double tz) {
             w.world.apply_torque(h, {tx, ty, tz});
           });

  // False covers both an awake body and a missing one, so this cannot be used to test whether a
  // handle is still in use.
  c.method("is_sleeping($self, handle)", "Whether the body is asleep (False for no body).",
           [](const PhysicsWorld& w, uint32_t h) { return w.world.is_sleeping(h); });
  c.method("wake_body($self, handle)", "Wake the body and reset its sleep timer.",
           [](PhysicsWorld& w, uint32_t h) { w.world.wake_body(h); });
  c.method("sleep_body($self, handle)", "Put the body to sleep and zero its velocities.",
           [](PhysicsWorld& w, uint32_t h) { w.world.sleep_body(h); });

  c.method("set_gravity($self, gx, gy, gz)", "Replace the world's gravity.",
           [](PhysicsWorld& w, double gx, double gy, double gz) {
             w.world.set_gravity({gx, gy, gz});
           });
  c.method("gravity($self)", "The world's gravity `(gx, gy, gz)`.",
           [](const PhysicsWorld& w) { return as_tuple(w.world.gravity()); });
  c.method("body_count($self)", "Number of bodies in the world.",
           [](const PhysicsWorld& w) { return w.world.body_count(); });
  c.method("sleeping_count($self)", "Number of sleeping bodies.",
           [](const PhysicsWorld& w) { return w.world.sleeping_count(); });
  c.method("contact_count($self)", "Number of contacts of the most recent step.",
           [](const PhysicsWorld& w) { return w.world.contact_count(); });
  c.method("time($self)", "Accumulated simulation time in seconds.",
           [](const PhysicsWorld& w) { return w.world.time(); });

  // The order matches the flat lists: the handle at index i owns entries 3i to 3i + 2. This holds
  // only while no body is added or removed between the two calls.
  c.method("active_handles($self)", "Handles of the bodies in the world, ascending.",
           [](const PhysicsWorld& w) { return w.world.active_handles(); });
  // Makes one list in a single call, which avoids a lookup and a tuple for each body. Obj hands
  // the finished Python list to the binding layer as it is.
  c.method("all_positions_flat($self)",
           "Positions of all bodies as a flat list x0, y0, z0, x1, ... in handle order.\n\n"
           "    pos = np.array(world.all_positions_flat()).reshape(-1, 3)",
           [](const PhysicsWorld& w) { return Obj{flat_list(w.world, false)}; });
  c.method("all_velocities_flat($self)",
           "Velocities of all bodies as a flat list vx0, vy0, vz0, ... in handle order.\n\n"
           "    vel = np.array(world.all_velocities_flat()).reshape(-1, 3)",
           [](const PhysicsWorld& w) { return Obj{flat_list(w.world, true)}; });
  c.method("get_contacts($self)", "The contacts of the most recent step as `ContactResult`s.",
           [](const PhysicsWorld& w) {
             const auto& contacts = w.world.contacts();
             // Sized for the contacts at the start, then filled index by index. Without contacts
             // the result is an empty list and not None.
             kinetra::bind::Ref list(PyList_New(static_cast<Py_ssize_t>(contacts.size())));
             for (size_t i = 0; i < contacts.size(); ++i) {
               // The list takes over the reference that cast returns. If cast throws part way, Ref
               // frees the list, and Python copes with the entries still unset.
               PyList_SET_ITEM(list.p, static_cast<Py_ssize_t>(i),
                               kinetra::bind::cast(ContactResult{contacts[i]}));
             }
             return Obj{list.release()};
           });
  // The six numbers are the lower corner, then the upper one. Only a body's position is tested and
  // not its shape: a ball of radius 2 at x = 3 is left out of a box that ends at x = 2, though the
  // two overlap.
  c.method(
      "bodies_in_aabb($self, xmin, ymin, zmin, xmax, ymax, zmax)",
      "Handles of the bodies whose position lies in the box (bounds included).",
      [](const PhysicsWorld& w, double x0, double y0, double z0, double x1, double y1, double z1) {
        return w.world.bodies_in_aabb({x0, y0, z0, x1, y1, z1});
      });
  // Only sphere colliders can be hit, so a ray passes through boxes and capsules. The result may
  // be None and has to be tested before it is unpacked.
  c.method("raycast($self, ox, oy, oz, dx, dy, dz, max_dist)",
           "(handle, distance) of the nearest sphere hit within `max_dist`, or None.",
           [](const PhysicsWorld& w, double ox, double oy, double oz, double dx, double dy,
              double dz, double max_dist) {
             return w.world.raycast({ox, oy, oz}, {dx, dy, dz}, max_dist);
           });

  // Not part of the documented interface: lets tests and benchmarks compare the contact paths.
  c.method("_set_contact_path($self, path)",
           "Select the contact-phase method: 'auto', 'reference', 'scan' or 'grid'.",
           [](PhysicsWorld& w, std::string path) {
             // Left unset at first because each branch below either assigns it or throws. The
             // world is touched only after the name has been accepted, so an unknown name keeps
             // the path chosen before. Matching is exact: "Grid" is refused.
             ContactPath p;
             if (path == "auto") {
               p = ContactPath::Auto;
             } else if (path == "reference") {
               p = ContactPath::Reference;
             } else if (path == "scan") {
               p = ContactPath::Scan;
             } else if (path == "grid") {
               p = ContactPath::Grid;
             } else {
               throw kinetra::ValueError("unknown contact path '" + path + "'");
             }
             w.world.set_contact_path(p);
           });
  // The figures belong to a step that has already run. After changing the contact path, step once
  // before reading them, or they still describe the earlier path.
  c.method("_contact_stats($self)",
           "(pair tests, grid used) of the most recent step's contact phase.",
           [](const PhysicsWorld& w) {
             // The cast gives the count a fixed integer type for the conversion to Python,
             // whatever type the engine counts in.
             return std::make_pair(static_cast<unsigned long long>(w.world.last_pair_tests()),
                                   w.world.last_used_grid());
           });

  // Shows the count, time and gravity in shortened form for printing; use the methods above for
  // exact values.
  c.repr([](const PhysicsWorld& w) {
    const auto& g = w.world.gravity();
    return kinetra::text::format(
        "PhysicsWorld(bodies={}, time={:.3}, gravity=({:.2}, {:.2}, {:.2}))", w.world.body_count(),
        w.world.time(), g[0], g[1], g[2]);
  });
}
