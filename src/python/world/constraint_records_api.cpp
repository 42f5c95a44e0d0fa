// world.ConstraintType and world.PyConstraint.
#include "bind/bind.hpp"
#include "engine/world/constraint_record.hpp"

using kinetra::world::ConstraintType;
using kinetra::world::PyConstraint;
using Vec = std::array<double, 3>;

// Gives Python the constraint kinds and a constraint record made through one factory per kind
// offered. Each factory takes the constraint's own handle first, then the handles of the two
// bodies, then the geometry of that kind. After creation, the method bound here changes only the
// enabled flag.
BIND_ENUM(kinetra::world::ConstraintType, "ConstraintType",
          "Type of constraint between two bodies.", "Distance", "PointToPoint", "Hinge", "Slider")

BIND_CLASS(kinetra::world::PyConstraint, "PyConstraint") {
  c.doc("A constraint between two rigid bodies.");
  // Each anchor belongs to the body in the same place: anchor_a goes with body_a and anchor_b with
  // body_b.
  c.static_method("distance(handle, body_a, body_b, anchor_a, anchor_b, distance)",
                  "Create a distance constraint between two bodies.",
                  [](uint32_t h, uint32_t a, uint32_t b, Vec aa, Vec ab, double d) {
                    return PyConstraint::distance(h, a, b, aa, ab, d);
                  });
  c.static_method("point_to_point(handle, body_a, body_b, pivot)",
                  "Create a point-to-point constraint (ball-socket joint).",
                  [](uint32_t h, uint32_t a, uint32_t b, Vec p) {
                    return PyConstraint::point_to_point(h, a, b, p);
                  });
  c.static_method("hinge(handle, body_a, body_b, pivot, axis)",
                  "Create a hinge constraint around `axis` at `pivot`.",
                  [](uint32_t h, uint32_t a, uint32_t b, Vec p, Vec axis) {
                    return PyConstraint::hinge(h, a, b, p, axis);
                  });
  // Writes the flag of this record directly; the bodies and geometry stay, so it can be enabled
  // again later.
  c.method("set_enabled($self, enabled)", "Enable or disable the constraint.",
           [](PyConstraint& k, bool enabled) { k.enabled = enabled; });
}
