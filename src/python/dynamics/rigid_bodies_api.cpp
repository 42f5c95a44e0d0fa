// rigid: PyShapeType, PyCollider, PyRigidBody, PyRigidBodySet, PyContact, PyRayResult.
#include <optional>

#include "python/dynamics/rigid_types.hpp"

using kinetra::Vec3;
using kinetra::dynamics::rigid::Collider;
using kinetra::dynamics::rigid::Contact;
using kinetra::dynamics::rigid::RayResult;
using kinetra::dynamics::rigid::RigidBody;
using kinetra::dynamics::rigid::RigidBodySet;

// Gives Python the shapes, bodies, body set and query records of the rigid submodule. Colliders
// are built first and copied into a body with add_collider; the body is then handed to a
// PyRigidBodySet, whose add returns the handle that later calls use. The set takes bodies by value
// and get returns them by value, so a fetched body is a snapshot and editing it leaves the set as
// it was. PyContact and PyRayResult are plain records with read-only fields.
BIND_ENUM(kinetra::dynamics::rigid::ShapeType, "PyShapeType", "Collider shape enumeration.",
          "Sphere", "Box", "Capsule", "ConvexHull", "TriMesh")

BIND_CLASS(kinetra::dynamics::rigid::Collider, "PyCollider") {
  c.doc("A collider attached to a rigid body.");
  // The constructor makes a sphere; boxes and capsules come from the static methods below.
  // PyCollider() gives radius 0.5, friction 0.5 and restitution 0.3, and these defaults must stay
  // equal to those in the signature text.
  c.ctor(
      "PyCollider(radius=0.5, friction=0.5, restitution=0.3)",
      [](double radius, double friction, double restitution) {
        return Collider::sphere(radius, friction, restitution);
      },
      kinetra::bind::defaults(0.5, 0.5, 0.3));
  // Half-extents run from the centre to a face, so box_collider(1, 2, 3) is a box of 2 by 4 by 6.
  // Friction and restitution aren't parameters here or for capsules; set them through the fields
  // afterwards.
  c.static_method("box_collider(hx, hy, hz)", "Create a box collider with the given half-extents.",
                  [](double hx, double hy, double hz) { return Collider::box(hx, hy, hz); });
  c.static_method(
      "capsule_collider(radius, half_height)", "Create a capsule collider.",
      [](double radius, double half_height) { return Collider::capsule(radius, half_height); });
  c.method("volume($self)", "Volume estimate for this collider shape.",
           [](const Collider& k) { return k.volume(); });
  c.field("shape", &Collider::shape, "Shape type.");
  // shape, half_extents and radius are separate members bound directly, so assigning one leaves
  // the others unchanged. A capsule has its radius in two places, here and in radius, so a resize
  // has to set both.
  c.field("half_extents", &Collider::half_extents,
          "Half-extents `[hx, hy, hz]` for Box; `[radius, half_height, 0]` for Capsule.");
  c.field("radius", &Collider::radius, "Radius (used for Sphere and Capsule).");
  c.field("friction", &Collider::friction, "Friction coefficient.");
  c.field("restitution", &Collider::restitution, "Restitution coefficient.");
  c.field("offset", &Collider::offset, "Local offset `[x, y, z]` from the body centre.");
  c.field("is_sensor", &Collider::is_sensor,
          "Whether this collider acts as a sensor (no impulse response).");
  c.repr([](const Collider& k) { return k.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::RigidBody, "PyRigidBody") {
  c.doc("A single rigid body in the physics world.");
  // PyRigidBody() has handle 0 and mass 1.0 and sits at the origin. The handle passed here is
  // provisional: once the body is in a set, use the handle that add returns.
  c.ctor(
      "PyRigidBody(handle=0, mass=1.0, position=...)",
      [](uint32_t handle, double mass, Vec3 position) {
        return RigidBody::make(handle, mass, position);
      },
      kinetra::bind::defaults(uint32_t{0}, 1.0, Vec3{0.0, 0.0, 0.0}));
  c.static_method(
      "static_body(handle, position)", "Create a static (immovable) body.",
      [](uint32_t handle, Vec3 position) { return RigidBody::static_body(handle, position); });
  // The collider is copied under a short shared borrow.
  c.method("add_collider($self, collider)", "Add a collider to this body.",
           [](RigidBody& b, Collider collider) { b.colliders.push_back(std::move(collider)); });
  // The formula's non-ASCII characters are written as hex escapes. An escape runs on through any
  // hex digits after it, so this literal works because m isn't one; text starting with a digit or
  // a to f would need the string split there.
  c.method("kinetic_energy($self)", "Compute kinetic energy (\xC2\xBDmv\xC2\xB2).",
           [](const RigidBody& b) { return b.kinetic_energy(); });
  c.method("speed($self)", "Speed (magnitude of velocity vector).",
           [](const RigidBody& b) { return b.speed(); });
  c.field("handle", &RigidBody::handle, "Unique body handle.", kinetra::bind::readonly);
  c.field("mass", &RigidBody::mass, "Mass in kilograms.");
  c.field("position", &RigidBody::position, "World-space position `[x, y, z]`.");
  c.field("velocity", &RigidBody::velocity, "Linear velocity `[vx, vy, vz]`.");
  c.field("orientation", &RigidBody::orientation, "Orientation quaternion `[x, y, z, w]`.");
  c.field("angular_velocity", &RigidBody::angular_velocity, "Angular velocity `[wx, wy, wz]`.");
  c.field("is_static", &RigidBody::is_static, "Whether this body is static (immovable).");
  c.field("is_kinematic", &RigidBody::is_kinematic, "Whether this body is kinematic.");
  c.field("can_sleep", &RigidBody::can_sleep, "Whether sleep is enabled for this body.");
  // A body has friction and restitution of its own, apart from those of its colliders; writing
  // here doesn't change the colliders.
  c.field("friction", &RigidBody::friction, "Friction coefficient.");
  c.field("restitution", &RigidBody::restitution, "Restitution coefficient.");
  c.field("linear_damping", &RigidBody::linear_damping, "Linear damping coefficient.");
  c.field("angular_damping", &RigidBody::angular_damping, "Angular damping coefficient.");
  c.field("tag", &RigidBody::tag, "Optional string tag.");
  c.field("colliders", &RigidBody::colliders, "Attached colliders.", kinetra::bind::readonly);
  c.repr([](const RigidBody& b) { return b.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::RigidBodySet, "PyRigidBodySet") {
  c.doc("A collection of rigid bodies.");
  c.ctor("PyRigidBodySet()", [] { return RigidBodySet{}; });
  c.method("add($self, body)", "Add a body to the set. Returns its assigned handle.",
           [](RigidBodySet& s, RigidBody body) { return s.add(std::move(body)); });
  c.method("remove($self, handle)", "Remove a body by handle. Returns `True` if found and removed.",
           [](RigidBodySet& s, uint32_t handle) { return s.remove(handle); });
  c.method("get($self, handle)", "Get a body by handle, or `None`.",
           [](const RigidBodySet& s, uint32_t handle) {
             // The lookup gives a pointer, null for an unknown handle. The body is copied out so
             // that Python holds nothing that a later add or remove could leave dangling;
             // s.get(3).mass = 5.0 therefore changes the copy, not body 3 in the set.
             const RigidBody* b = s.get(handle);
             return b ? std::optional<RigidBody>(*b) : std::nullopt;
           });
  c.method("all_bodies($self)", "Return all bodies as a list.",
           [](const RigidBodySet& s) { return s.all_bodies(); });
  c.method("len($self)", "Number of bodies in the set.",
           [](const RigidBodySet& s) { return s.len(); });
  c.method("is_empty($self)", "Whether the set is empty.",
           [](const RigidBodySet& s) { return s.is_empty(); });
  // Works on the set itself, unlike edits to the result of get. Nothing is returned, so call get
  // first if the handle may be unknown.
  c.method(
      "apply_impulse($self, handle, impulse)", "Apply an impulse to a body.",
      [](RigidBodySet& s, uint32_t handle, Vec3 impulse) { s.apply_impulse(handle, impulse); });
  c.method("bodies_in_radius($self, center, radius)",
           "Return handles of all bodies within `radius` of `center`.",
           [](const RigidBodySet& s, Vec3 center, double radius) {
             return s.bodies_in_radius(center, radius);
           });
  c.repr([](const RigidBodySet& s) { return s.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::Contact, "PyContact") {
  c.doc("Contact information returned after a collision step.");
  c.ctor("PyContact(body_a, body_b, contact_point, normal, depth, impulse)",
         [](uint32_t a, uint32_t b, Vec3 point, Vec3 normal, double depth, double impulse) {
           // Filled by position: the two handles, the two vectors and the two numbers are pairs of
           // equal type, so swapping within a pair would still compile.
           return Contact{a, b, point, normal, depth, impulse};
         });
  c.field("body_a", &Contact::body_a, "Handle of body A.", kinetra::bind::readonly);
  c.field("body_b", &Contact::body_b, "Handle of body B.", kinetra::bind::readonly);
  c.field("contact_point", &Contact::contact_point, "World-space contact point.",
          kinetra::bind::readonly);
  // With A resting on top of B and y pointing up, the normal is (0, 1, 0).
  c.field("normal", &Contact::normal, "Contact normal (pointing from B toward A).",
          kinetra::bind::readonly);
  c.field("depth", &Contact::depth, "Penetration depth.", kinetra::bind::readonly);
  c.field("impulse", &Contact::impulse, "Impulse magnitude applied during resolution.",
          kinetra::bind::readonly);
  c.repr([](const Contact& k) { return k.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::RayResult, "PyRayResult") {
  c.doc("Result of a ray-cast query.");
  c.ctor("PyRayResult(handle, distance, hit_point, normal)",
         [](uint32_t handle, double distance, Vec3 hit_point, Vec3 normal) {
           return RayResult{handle, distance, hit_point, normal};
         });
  c.field("handle", &RayResult::handle, "Handle of the body that was hit.",
          kinetra::bind::readonly);
  c.field("distance", &RayResult::distance, "Distance along the ray to the hit point.",
          kinetra::bind::readonly);
  c.field("hit_point", &RayResult::hit_point, "World-space hit point.", kinetra::bind::readonly);
  c.field("normal", &RayResult::normal, "Surface normal at the hit point.",
          kinetra::bind::readonly);
  c.repr([](const RayResult& r) { return r.repr(); });
}
