// The result of a continuous collision query over one step, built by the caller.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/dynamics/constraints/types.hpp"

namespace kinetra::dynamics::constraints {

struct PyCCDResult {
  bool hit = false;
  double toi = 1.0;  // fraction of the step
  Vec3 normal{0.0, 1.0, 0.0};
  Vec3 witness_a{0.0, 0.0, 0.0};
  Vec3 witness_b{0.0, 0.0, 0.0};
  uint32_t body_a = 0;
  uint32_t body_b = 0;

  static PyCCDResult make_hit(uint32_t body_a, uint32_t body_b, double toi, const Vec3& normal,
                              const Vec3& witness_a, const Vec3& witness_b) {
    // Clamped to [0, 1]; a NaN stays NaN.
    const double t = toi < 0.0 ? 0.0 : (toi > 1.0 ? 1.0 : toi);
    return {true, t, normal, witness_a, witness_b, body_a, body_b};
  }
  static PyCCDResult make_miss(uint32_t body_a, uint32_t body_b) {
    PyCCDResult r;
    r.body_a = body_a;
    r.body_b = body_b;
    return r;
  }

  double witness_distance() const {
    const double dx = witness_a[0] - witness_b[0];
    const double dy = witness_a[1] - witness_b[1];
    const double dz = witness_a[2] - witness_b[2];
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
  }
};

}  // namespace kinetra::dynamics::constraints
