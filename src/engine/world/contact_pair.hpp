// The answer to one overlapping pair, shared by every contact path so that all give the same bits.
#pragma once

#include <cmath>
#include <vector>

#include "engine/world/physics_world.hpp"

namespace kinetra::world {

/// What the answer to a pair reads and writes of each body: the fields of the same names of an
/// InternalBody, or of a copy kept by the contact phase.
struct PairBody {
  Vec3 position;
  Vec3 velocity;
  double mass;
  double restitution;
  double friction;
  bool is_static;
  bool sleeping;
};

/// Answers one overlapping pair (A = lower handle) and records its contact. Body is
/// InternalBody or PairBody: the same arithmetic on the same fields.
template <class Body>
inline void resolve_pair(Body& A, Body& B, uint32_t ha, uint32_t hb, double ra, double rb,
                         const Vec3& d, double dist2, double dt, double beta,
                         std::vector<WorldContact>& out) {
  const double dist = std::sqrt(dist2);
  const Vec3 n = dist > 1e-12 ? Vec3{d[0] / dist, d[1] / dist, d[2] / dist} : Vec3{0.0, 1.0, 0.0};
  const double depth = ra + rb - dist;
  const double vn = dot(sub(A.velocity, B.velocity), n);
  const double wa = (A.mass > 0.0 && !A.is_static) ? 1.0 / A.mass : 0.0;
  const double wb = (B.mass > 0.0 && !B.is_static) ? 1.0 / B.mass : 0.0;
  const double e = (A.restitution + B.restitution) / 2.0;
  const double mu = (A.friction + B.friction) / 2.0;
  double jn = 0.0;
  if (vn > 0.0 && wa + wb > 1e-12) jn = -(1.0 + e) * vn / (wa + wb);
  const double c = beta * depth / std::fmax(dt, 1e-6);

  WorldContact w;
  w.contact_point = add(A.position, scale(n, ra));
  w.normal = n;
  w.depth = depth;
  w.friction = mu;
  w.restitution = e;
  w.impulse = jn;
  w.body_a = ha;
  w.body_b = hb;
  out.push_back(w);

  if (!A.is_static && !A.sleeping && A.mass > 0.0) {
    const double dv = jn / A.mass, dp = c / A.mass * dt;
    for (int k = 0; k < 3; ++k) {
      A.velocity[k] = A.velocity[k] + dv * n[k];
      A.position[k] = A.position[k] - dp * n[k];
    }
  }
  if (!B.is_static && !B.sleeping && B.mass > 0.0) {
    const double dv = jn / B.mass, dp = c / B.mass * dt;
    for (int k = 0; k < 3; ++k) {
      B.velocity[k] = B.velocity[k] - dv * n[k];
      B.position[k] = B.position[k] + dp * n[k];
    }
  }
}

}  // namespace kinetra::world
