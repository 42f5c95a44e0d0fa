// The world submodule's small records: contact pair, inertia, geometry primitives, statistics,
// and the quaternion functions.
#include "bind/bind.hpp"
#include "engine/world/inertia.hpp"
#include "engine/world/primitives.hpp"
#include "engine/world/quat.hpp"
#include "engine/world/sim_stats.hpp"
#include "python/registry.hpp"

using kinetra::world::ContactPair;
using kinetra::world::InertiaTensor;
using kinetra::world::PyAabb;
using kinetra::world::PyConvexHull;
using kinetra::world::PyRigidBody;
using kinetra::world::PySphere;
using kinetra::world::SimStats;
using Vec = std::array<double, 3>;
using QuatArg = std::array<double, 4>;

// Publishes the small value records of the world submodule to Python and adds the quaternion
// functions to a module handed in by the caller. The class blocks pass member pointers for data
// and captureless lambdas for calls, so the binding layer keeps no state and the arithmetic stays
// in the engine types. Vectors cross as arrays of three doubles and quaternions as arrays of four
// with the scalar part last. The body, box, sphere and hull blocks register constructors, while
// the contact, tensor and statistics blocks do not.
BIND_CLASS(kinetra::world::ContactPair, "ContactPair") {
  c.doc("A contact between two bodies.");
  c.field("body_a", &ContactPair::body_a, "Handle of body A.");
  c.field("body_b", &ContactPair::body_b, "Handle of body B.");
  c.field("contact_point", &ContactPair::contact_point, "World-space contact point.");
  // The sign matters to code that separates the pair: with A at (0, 2, 0) resting above B at the
  // origin, the normal is (0, 1, 0), so moving A along +normal pulls the bodies apart.
  c.field("normal", &ContactPair::normal, "Contact normal, from body B toward body A.");
  c.field("depth", &ContactPair::depth, "Penetration depth.");
  c.field("impulse", &ContactPair::impulse, "Magnitude of the applied impulse.");
}

BIND_CLASS(kinetra::world::InertiaTensor, "InertiaTensor") {
  c.doc("A 3 x 3 inertia tensor, row-major.");
  // Row-major order puts the entry at row r, column c at index 3 * r + c, so the diagonal sits at
  // indices 0, 4 and 8.
  c.field("elements", &InertiaTensor::elements,
          "The nine elements (Ixx, Ixy, Ixz, Iyx, Iyy, Iyz, Izx, Izy, Izz), kg m^2.");
  // With (2, 3, 4) the elements are (2, 0, 0, 0, 3, 0, 0, 0, 4); `diagonal` then gives back [2, 3,
  // 4] and `trace` gives 9.
  c.static_method(
      "from_diagonal(ix, iy, iz)", "A diagonal tensor.",
      [](double ix, double iy, double iz) { return InertiaTensor::from_diagonal(ix, iy, iz); });
  c.method("diagonal($self)", "The diagonal [Ixx, Iyy, Izz].",
           [](const InertiaTensor& t) { return t.diagonal(); });
  c.method("trace($self)", "Ixx + Iyy + Izz.", [](const InertiaTensor& t) { return t.trace(); });
}

BIND_CLASS(kinetra::world::PyRigidBody, "PyRigidBody") {
  c.doc("A mass with box half extents, for inertia computations.");
  c.ctor("PyRigidBody(mass, half_extents)", [](double mass, Vec he) {
    return PyRigidBody{mass, he};
  });
  c.field("mass", &PyRigidBody::mass, "Mass, kg.");
  c.field("half_extents", &PyRigidBody::half_extents, "Half extents [hx, hy, hz], m.");
  // Because the record holds half extents, the solid-box formula is m / 3 * (hy^2 + hz^2) for Ixx,
  // not m / 12. Mass 3 with half extents (1, 2, 3) gives a diagonal of 13, 10 and 5.
  c.method("compute_moment_of_inertia_box($self)", "Inertia tensor of a solid box.",
           [](const PyRigidBody& b) { return b.compute_moment_of_inertia_box(); });
  // The half extents play no part here. A solid sphere has 2/5 * m * r^2 on each diagonal entry,
  // so mass 5 and radius 2 give 8.
  c.method("compute_moment_of_inertia_sphere($self, radius)",
           "Inertia tensor of a solid sphere of the given radius and the body's mass.",
           [](const PyRigidBody& b, double r) { return b.compute_moment_of_inertia_sphere(r); });
}

BIND_CLASS(kinetra::world::PyAabb, "PyAabb") {
  c.doc("An axis-aligned bounding box in three dimensions.");
  // Both corners have the same type, so swapping them would still compile and would produce an
  // inverted box; keep the minimum first.
  c.ctor("PyAabb(min, max)", [](Vec lo, Vec hi) { return PyAabb{lo, hi}; });
  c.field("min", &PyAabb::min, "Minimum corner [x, y, z].");
  c.field("max", &PyAabb::max, "Maximum corner [x, y, z].");
  c.static_method("unit()", "The unit cube centred at the origin.", [] { return PyAabb::unit(); });
  // Centre (1, 2, 3) with half extents (0.5, 1, 2) gives the corners (0.5, 1, 1) and (1.5, 3, 5).
  c.static_method("from_center_half_extents(center, he)", "A box from its centre and half extents.",
                  [](Vec center, Vec he) { return PyAabb::from_center_half_extents(center, he); });
  c.method("center($self)", "The centre.", [](const PyAabb& b) { return b.center(); });
  c.method("half_extents($self)", "Half the extent on each axis.",
           [](const PyAabb& b) { return b.half_extents(); });
  c.method("surface_area($self)", "Surface area.",
           [](const PyAabb& b) { return b.surface_area(); });
  // Counting negative extents as 0 keeps two inverted axes from cancelling: extents of -1, -1 and
  // 2 would multiply to 2, but the result is 0.
  c.method("volume($self)", "Volume (negative extents count as 0).",
           [](const PyAabb& b) { return b.volume(); });
  c.method("contains_point($self, p)", "Whether the point lies in the box, boundary included.",
           [](const PyAabb& b, Vec p) { return b.contains_point(p); });
  // Contact on a face is enough: boxes spanning 0 to 1 and 1 to 2 on x intersect if their other
  // axes overlap too.
  c.method("intersects($self, other)", "Whether two boxes overlap or touch.",
           [](const PyAabb& b, const PyAabb& other) { return b.intersects(other); });
  // The result can cover space that neither box holds: spans of 0 to 1 and 3 to 4 on one axis
  // merge to 0 to 4.
  c.method("merged($self, other)", "The smallest box holding both boxes.",
           [](const PyAabb& b, const PyAabb& other) { return b.merged(other); });
}

BIND_CLASS(kinetra::world::PySphere, "PySphere") {
  c.doc("A sphere for geometric queries.");
  // Construction goes through the `make` factory rather than the braces used for the box and hull,
  // so whatever that factory does with its arguments also applies to spheres constructed from
  // Python.
  c.ctor("PySphere(center, radius)",
         [](Vec center, double radius) { return PySphere::make(center, radius); });
  c.field("center", &PySphere::center, "Centre [x, y, z].");
  c.field("radius", &PySphere::radius, "Radius.");
  c.static_method("unit()", "The unit sphere at the origin.", [] { return PySphere::unit(); });
  c.method("surface_area($self)", "Surface area.",
           [](const PySphere& s) { return s.surface_area(); });
  c.method("volume($self)", "Volume.", [](const PySphere& s) { return s.volume(); });
  c.method("contains_point($self, p)", "Whether the point lies in the sphere, surface included.",
           [](const PySphere& s, Vec p) { return s.contains_point(p); });
  // This is the distance to the centre minus the radius. For radius 2 at the origin, (3, 0, 0)
  // gives 1, a surface point gives 0 and the centre gives -2.
  c.method("signed_distance($self, p)", "Distance to the surface, negative inside.",
           [](const PySphere& s, Vec p) { return s.signed_distance(p); });
  c.method("overlaps($self, other)", "Whether two spheres overlap or touch.",
           [](const PySphere& s, const PySphere& other) { return s.overlaps(other); });
  c.method("aabb($self)", "The bounding box.", [](const PySphere& s) { return s.aabb(); });
}

BIND_CLASS(kinetra::world::PyConvexHull, "PyConvexHull") {
  c.doc(
      "A convex hull stored as a list of vertices. The hull is not computed: the caller "
      "supplies convex vertices, and the methods are geometric queries over them.");
  // The list arrives by value and is moved into the hull, which avoids a second copy. The hull
  // owns its vertices, so later edits to the caller's list do not reach it.
  c.ctor("PyConvexHull(vertices)",
         [](std::vector<Vec> vertices) { return PyConvexHull{std::move(vertices)}; });
  c.field("vertices", &PyConvexHull::vertices, "The vertices, in the caller's order.");
  c.static_method("unit_cube()", "The eight corners of the cube from -0.5 to 0.5.",
                  [] { return PyConvexHull::unit_cube(); });
  c.method("vertex_count($self)", "The number of vertices.",
           [](const PyConvexHull& h) { return h.vertex_count(); });
  // A hull may be empty, so callers must handle None here and from `centroid` and `support`.
  c.method("aabb($self)", "The bounding box, or None without vertices.",
           [](const PyConvexHull& h) { return h.aabb(); });
  // Averaging vertices is not the same as finding the centre of volume: extra vertices clustered
  // on one side pull the result that way.
  c.method("centroid($self)", "The mean of the vertices, or None without vertices.",
           [](const PyConvexHull& h) { return h.centroid(); });
  // Only False is conclusive. Use this to reject points cheaply, and follow a True with an exact
  // test where the answer matters.
  c.method("may_contain_point($self, p)",
           "Conservative test: True for every point inside the hull and for some outside it.",
           [](const PyConvexHull& h, Vec p) { return h.may_contain_point(p); });
  // Vertices rank by their dot product with `d`, so a positive scaling of `d` does not change the
  // winner. Along (1, 0, 0) four corners of the unit cube tie, so do not depend on which one comes
  // back.
  c.method("support($self, d)", "The vertex farthest along `d`, or None without vertices.",
           [](const PyConvexHull& h, Vec d) { return h.support(d); });
}

BIND_CLASS(kinetra::world::SimStats, "SimStats") {
  c.doc("Per-step simulation performance and state statistics.");
  c.field("body_count", &SimStats::body_count, "Total number of active (not removed) bodies.");
  c.field("sleeping_count", &SimStats::sleeping_count, "Number of bodies currently sleeping.");
  // Ten bodies with three asleep give 7. The three counts are separate members, so code that fills
  // the record must keep them consistent.
  c.field("awake_count", &SimStats::awake_count,
          "Number of bodies awake (body_count - sleeping_count).");
  c.field("contact_count", &SimStats::contact_count,
          "Number of contacts detected in the most recent step.");
  c.field("simulation_time", &SimStats::simulation_time, "Accumulated simulation time, seconds.");
  c.field("total_kinetic_energy", &SimStats::total_kinetic_energy,
          "Total kinetic energy over all dynamic bodies (1/2 m v^2).");
  c.field("max_linear_speed", &SimStats::max_linear_speed,
          "Largest linear speed among all dynamic bodies.");
  c.field("max_angular_speed", &SimStats::max_angular_speed,
          "Largest angular speed among all dynamic bodies.");
}

namespace kinetra::python {

void add_world_quat_functions(Module& w) {
  // The near-zero case avoids dividing by a vanishing length and yields [0, 0, 0, 1]. An input of
  // [0, 0, 0, 2] also becomes [0, 0, 0, 1], by ordinary scaling.
  w.add_function("quat_normalize(q)",
                 "q scaled to unit length, or the identity when q is near zero.",
                 [](QuatArg q) { return world::quat_normalize(q); });
  // The product is not commutative. Under the usual q * v * conjugate(q) rotation, q1 * q2 applies
  // q2 first and then q1.
  w.add_function("quat_mul(q1, q2)", "The Hamilton product q1 * q2.",
                 [](QuatArg a, QuatArg b) { return world::quat_mul(a, b); });
  // For a quaternion of another length, the conjugate differs from the inverse by a factor of the
  // squared length, so normalise first.
  w.add_function("quat_conjugate(q)", "(-x, -y, -z, w): the inverse of a unit quaternion.",
                 [](QuatArg q) { return world::quat_conjugate(q); });
  w.add_function("quat_rotate_vec(q, v)", "The vector v rotated by the unit quaternion q.",
                 [](QuatArg q, Vec v) { return world::quat_rotate_vec(q, v); });
  // The quaternion holds the sine and cosine of half the angle: axis (0, 0, 2) with pi / 2 gives
  // about [0, 0, 0.7071, 0.7071].
  w.add_function("quat_from_axis_angle(axis, angle)",
                 "The rotation by `angle` radians about `axis` (need not be of unit length).",
                 [](Vec axis, double angle) { return world::quat_from_axis_angle(axis, angle); });
}
}  // namespace kinetra::python
