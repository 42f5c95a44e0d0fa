// A self-contained description of a constraint between two world bodies. No world operation
// reads one; programs create, hold and enable or disable them.
#pragma once

#include <array>
#include <cstdint>

namespace kinetra::world {

enum class ConstraintType : int { Distance, PointToPoint, Hinge, Slider };

// Plain data: the factories fill in the handle, bodies and kind through base, then overwrite the
// geometry their kind uses. Fields they leave alone keep the defaults below, so a hinge has
// rest_length 0 and a distance constraint still carries the y axis.
struct PyConstraint {
  std::array<double, 3> anchor_a{0.0, 0.0, 0.0};
  std::array<double, 3> anchor_b{0.0, 0.0, 0.0};
  double rest_length = 0.0;
  std::array<double, 3> axis{0.0, 1.0, 0.0};  // stored unchanged, not normalised
  // No factory takes a stiffness, so a different value has to be assigned afterwards.
  double stiffness = 0.5;
  uint32_t handle = 0;
  uint32_t body_a = 0;
  uint32_t body_b = 0;
  ConstraintType kind = ConstraintType::Distance;
  bool enabled = true;

  // The rest length is the given distance and is not derived from the anchors: anchors 3 apart
  // with distance 2 store 2.
  static PyConstraint distance(uint32_t handle, uint32_t body_a, uint32_t body_b,
                               const std::array<double, 3>& anchor_a,
                               const std::array<double, 3>& anchor_b, double distance) {
    PyConstraint c = base(handle, body_a, body_b, ConstraintType::Distance);
    c.anchor_a = anchor_a;
    c.anchor_b = anchor_b;
    c.rest_length = distance;
    return c;
  }
  // Both anchors receive the same pivot, as in hinge, so the two bodies share one point on
  // creation.
  static PyConstraint point_to_point(uint32_t handle, uint32_t body_a, uint32_t body_b,
                                     const std::array<double, 3>& pivot) {
    PyConstraint c = base(handle, body_a, body_b, ConstraintType::PointToPoint);
    c.anchor_a = pivot;
    c.anchor_b = pivot;
    return c;
  }
  static PyConstraint hinge(uint32_t handle, uint32_t body_a, uint32_t body_b,
                            const std::array<double, 3>& pivot, const std::array<double, 3>& axis) {
    PyConstraint c = base(handle, body_a, body_b, ConstraintType::Hinge);
    c.anchor_a = pivot;
    c.anchor_b = pivot;
    c.axis = axis;
    return c;
  }

 private:
  // Takes two adjacent handles of the same type, so a swapped order compiles silently and
  // exchanges the bodies, and with them which anchor belongs to which.
  static PyConstraint base(uint32_t handle, uint32_t a, uint32_t b, ConstraintType kind) {
    PyConstraint c;
    c.handle = handle;
    c.body_a = a;
    c.body_b = b;
    c.kind = kind;
    return c;
  }
};

}  // namespace kinetra::world
