/*
 * Moves particles by Verlet integration and then corrects them so that distance and angle
 * constraints hold, softened by their compliance. Each substep first predicts all free particles,
 * then projects the constraints one after another directly on the shared position array, so later
 * constraints see earlier corrections and their order affects the result. Velocity is not stored:
 * it is implied by the gap between the current and previous positions.
 */
#include "engine/utilities/xpbd.hpp"

#include <algorithm>
#include <cmath>

#include "engine/common/cancel.hpp"

namespace kinetra::utilities {

// Both position arrays receive the same point, so the particle starts at rest. The returned index
// is what the constraints refer to.
size_t XpbdSolver::add_particle(const std::array<double, 3>& pos, double w) {
  size_t idx = inv_mass.size();
  position.insert(position.end(), pos.begin(), pos.end());
  prev_position.insert(prev_position.end(), pos.begin(), pos.end());
  inv_mass.push_back(w);
  return idx;
}

// Zero inverse mass acts as infinite mass: step neither integrates the particle nor lets a
// constraint move it.
void XpbdSolver::pin_particle(size_t idx) {
  if (idx < inv_mass.size()) inv_mass[idx] = 0.0;
}

// Indices are not checked here; step passes over a constraint that names a particle out of range.
size_t XpbdSolver::add_distance_constraint(uint64_t a, uint64_t b, double rest_length,
                                           double compliance) {
  constraints.push_back({XpbdConstraint::Kind::Distance, a, b, 0, rest_length, compliance});
  return constraints.size() - 1;
}

size_t XpbdSolver::add_angle_constraint(uint64_t a, uint64_t b, uint64_t c, double rest_angle,
                                        double compliance) {
  constraints.push_back({XpbdConstraint::Kind::Angle, a, b, c, rest_angle, compliance});
  return constraints.size() - 1;
}

namespace {

void project_distance(const XpbdConstraint& k, double* p, const double* w, double alpha,
                      double& lambda) {
  double* pa = p + 3 * k.a;
  double* pb = p + 3 * k.b;
  double d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
  double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Coincident points give no direction to push along.
  if (len < 1e-12) return;
  double wa = w[k.a], wb = w[k.b];
  double W = wa + wb + alpha;
  // Nothing can move when both ends are pinned and the constraint is rigid.
  if (W < 1e-12) return;
  double C = len - k.rest;
  // Rest 1, length 1.2, both inverse masses 1 and alpha 0 give C = 0.2, W = 2 and dl = -0.1, so
  // each end moves 0.1 inward and the length becomes 1.
  double dl = (-C - alpha * lambda) / W;
  lambda += dl;
  double n[3] = {d[0] / len, d[1] / len, d[2] / len};
  if (wa > 0.0) {
    double s = wa * dl;
    for (int i = 0; i < 3; ++i) pa[i] -= s * n[i];
  }
  if (wb > 0.0) {
    double s = wb * dl;
    for (int i = 0; i < 3; ++i) pb[i] += s * n[i];
  }
}

void project_angle(const XpbdConstraint& k, double* p, const double* w, double alpha,
                   double& lambda) {
  double* pa = p + 3 * k.a;
  double* pb = p + 3 * k.b;
  double* pc = p + 3 * k.c;
  double u[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
  double v[3] = {pc[0] - pb[0], pc[1] - pb[1], pc[2] - pb[2]};
  double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (lu < 1e-12 || lv < 1e-12) return;
  double c = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv);
  // Rounding can push the cosine just past 1 in size, where acos returns NaN.
  if (c < -1.0) c = -1.0;
  if (c > 1.0) c = 1.0;
  double theta = std::acos(c);
  // The gradients divide by the sine, which vanishes when the arms are straight or folded
  // together.
  double s = std::max(std::sqrt(1.0 - c * c), 1e-12);
  double ga[3], gb[3], gc[3];
  for (int i = 0; i < 3; ++i) {
    ga[i] = -(v[i] / lv - c * (u[i] / lu)) / (lu * s);
    gc[i] = -(u[i] / lu - c * (v[i] / lv)) / (lv * s);
    // Shifting all three points together leaves the angle unchanged, so the gradients must sum to
    // zero.
    gb[i] = -(ga[i] + gc[i]);
  }
  auto sq = [](const double* g) { return g[0] * g[0] + g[1] * g[1] + g[2] * g[2]; };
  double wa = w[k.a], wb = w[k.b], wc = w[k.c];
  double W = wa * sq(ga) + wb * sq(gb) + wc * sq(gc) + alpha;
  if (W < 1e-12) return;
  double C = theta - k.rest;
  double dl = (-C - alpha * lambda) / W;
  lambda += dl;
  auto move = [dl](double* q, double wq, const double* g) {
    if (wq > 0.0) {
      double f = wq * dl;
      for (int i = 0; i < 3; ++i) q[i] += f * g[i];
    }
  };
  move(pa, wa, ga);
  move(pb, wb, gb);
  move(pc, wc, gc);
}

}  // namespace

void XpbdSolver::step(double dt) {
  if (dt <= 0.0 || substeps == 0) return;
  const double h = dt / substeps;
  const double h2 = h * h;
  const size_t n = inv_mass.size();
  lambda_.assign(constraints.size(), 0.0);
  double* p = position.data();
  double* q = prev_position.data();
  const double* w = inv_mass.data();
  const double g[3] = {gravity[0] * h2, gravity[1] * h2, gravity[2] * h2};
  CancelPoller poll(n + constraints.size());
  for (uint32_t sub = 0; sub < substeps; ++sub) {
    poll();
    for (size_t i = 0; i < n; ++i) {
      if (w[i] == 0.0) continue;
      for (int d = 0; d < 3; ++d) {
        double cur = p[3 * i + d];
        // The term cur - q carries the velocity as a displacement per substep: 1.0 now and 0.9
        // before lead to 1.1 without gravity. Keep dt / substeps steady between calls, or the same
        // gap stands for a different speed.
        double next = 2.0 * cur - q[3 * i + d] + g[d];
        q[3 * i + d] = cur;
        p[3 * i + d] = next;
      }
    }
    // Multipliers belong to a single substep; values carried over would distort the next
    // correction.
    std::fill(lambda_.begin(), lambda_.end(), 0.0);
    for (size_t ci = 0; ci < constraints.size(); ++ci) {
      const XpbdConstraint& k = constraints[ci];
      // Dividing by the squared substep keeps stiffness from depending on step size: compliance
      // 1e-6 with h 0.01 gives 0.01.
      double alpha = k.compliance / h2;
      if (k.kind == XpbdConstraint::Kind::Distance) {
        if (k.a < n && k.b < n) project_distance(k, p, w, alpha, lambda_[ci]);
      } else {
        if (k.a < n && k.b < n && k.c < n) project_angle(k, p, w, alpha, lambda_[ci]);
      }
    }
  }
}

std::optional<std::array<double, 3>> XpbdSolver::particle_position(size_t idx) const {
  if (idx >= inv_mass.size()) return std::nullopt;
  return std::array<double, 3>{position[3 * idx], position[3 * idx + 1], position[3 * idx + 2]};
}

// After step, the two positions are one substep apart, so dt here is the substep length, not the
// whole frame. Constraint corrections are included in the result.
std::array<double, 3> XpbdSolver::particle_velocity(size_t idx, double dt) const {
  if (dt <= 0.0 || idx >= inv_mass.size()) return {0.0, 0.0, 0.0};
  double inv = 1.0 / dt;
  return {(position[3 * idx] - prev_position[3 * idx]) * inv,
          (position[3 * idx + 1] - prev_position[3 * idx + 1]) * inv,
          (position[3 * idx + 2] - prev_position[3 * idx + 2]) * inv};
}

}  // namespace kinetra::utilities
