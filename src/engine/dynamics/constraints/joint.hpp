// A joint between two bodies, described for a solver; nothing acts on it.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <variant>

#include "engine/dynamics/constraints/types.hpp"

namespace kinetra::dynamics::constraints {

struct FixedJoint {};
struct RevoluteJoint {
  AxisLimits limits;
};
// All three values are doubles, so reordering these fields would silently change what spring()
// stores in each.
struct SpringJoint {
  double stiffness;
  double damping;
  double rest_length;
};
using JointKind = std::variant<FixedJoint, RevoluteJoint, SpringJoint>;

// The variant holds one kind with its own parameters, so spring values exist only on a spring
// joint and readers must check the kind first.
struct PyJoint {
  uint32_t id = 0;
  uint32_t body_a = 0;
  uint32_t body_b = 0;
  JointKind kind = FixedJoint{};
  Vec3 anchor_a{0.0, 0.0, 0.0};
  Vec3 anchor_b{0.0, 0.0, 0.0};
  bool enabled = true;
  // Infinity stands for a joint that never breaks.
  double break_force = std::numeric_limits<double>::infinity();

  static PyJoint fixed(uint32_t id, uint32_t a, uint32_t b, const Vec3& anchor_a,
                       const Vec3& anchor_b) {
    return make(id, a, b, FixedJoint{}, anchor_a, anchor_b);
  }
  // The single anchor is stored for both bodies, and the axis starts without limits.
  static PyJoint revolute(uint32_t id, uint32_t a, uint32_t b, const Vec3& anchor,
                          const Vec3& axis) {
    return make(id, a, b, RevoluteJoint{AxisLimits::unlimited(axis)}, anchor, anchor);
  }
  static PyJoint spring(uint32_t id, uint32_t a, uint32_t b, const Vec3& anchor_a,
                        const Vec3& anchor_b, double stiffness, double damping,
                        double rest_length) {
    return make(id, a, b, SpringJoint{stiffness, damping, rest_length}, anchor_a, anchor_b);
  }

  // Infinity and NaN both report false.
  bool is_breakable() const { return std::isfinite(break_force); }

 private:
  // Leaves enabled and break_force at their defaults, so a finite break force has to be set on the
  // returned joint.
  static PyJoint make(uint32_t id, uint32_t a, uint32_t b, JointKind kind, const Vec3& anchor_a,
                      const Vec3& anchor_b) {
    PyJoint j;
    j.id = id;
    j.body_a = a;
    j.body_b = b;
    j.kind = kind;
    j.anchor_a = anchor_a;
    j.anchor_b = anchor_b;
    return j;
  }
};

}  // namespace kinetra::dynamics::constraints
