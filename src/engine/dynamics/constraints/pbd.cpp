/*
 * Moves particles by Verlet prediction, then corrects stretch constraints one after another, each
 * working on positions the earlier ones have already changed. No velocity is stored: it is implied
 * by the difference between positions and prev_positions, so constraint corrections carry over
 * into the motion of the next substep. Both step and substep call check before run_substep, which
 * indexes the raw arrays without tests of its own.
 */
#include "engine/dynamics/constraints/pbd.hpp"

#include <cmath>

#include "engine/common/cancel.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::dynamics::constraints {

PyPbdSolver PyPbdSolver::make(std::vector<double> positions, std::vector<double> inv_masses) {
  PyPbdSolver s;
  // Copied before the move below empties the argument; equal lists mean that the particles start
  // at rest.
  s.prev_positions = positions;
  s.positions = std::move(positions);
  s.inv_masses = std::move(inv_masses);
  return s;
}

void PyPbdSolver::add_stretch(size_t i, size_t j, double compliance) {
  // Integer division drops an incomplete tail: 7 values make 2 particles.
  const size_t n = particle_count();
  for (size_t p : {i, j})
    if (p >= n)
      throw IndexError(text::format("particle {} has no three coordinates ({} position values)", p,
                                    positions.size()));
  const double dx = positions[3 * i] - positions[3 * j];
  const double dy = positions[3 * i + 1] - positions[3 * j + 1];
  const double dz = positions[3 * i + 2] - positions[3 * j + 2];
  PbdConstraint c;
  c.kind = PbdKind::Stretch;
  // The distance at the time of the call becomes the rest length, so a new constraint starts out
  // satisfied.
  c.rest_length = std::sqrt((dx * dx + dy * dy) + dz * dz);
  c.compliance = compliance;
  c.indices = {i, j};
  constraints.push_back(std::move(c));
}

void PyPbdSolver::add_volume(size_t i, size_t j, size_t k, size_t l, double compliance) {
  PbdConstraint c;
  c.kind = PbdKind::Volume;
  c.compliance = compliance;
  c.indices = {i, j, k, l};
  constraints.push_back(std::move(c));
}

// Everything a substep of length h reaches must be there, and a solver that holds constraints
// must not project them over a zero or non-finite h squared.
void PyPbdSolver::check(double h) const {
  const size_t n = particle_count();
  if (n > 0) {
    if (inv_masses.size() < n)
      throw ValueError(
          text::format("inv_masses has {} entries for {} particles", inv_masses.size(), n));
    // The previous list may be short as long as the particles it lacks are pinned, since
    // prediction skips those before reading it.
    const size_t covered = prev_positions.size() / 3;
    for (size_t p = covered; p < n; ++p)
      if (inv_masses[p] > 0.0)
        throw ValueError(text::format("prev_positions has {} values, none for moving particle {}",
                                      prev_positions.size(), p));
  }
  for (size_t c = 0; c < constraints.size(); ++c) {
    const PbdConstraint& k = constraints[c];
    if (k.kind != PbdKind::Stretch) continue;
    for (size_t p : k.indices) {
      if (p >= inv_masses.size())
        throw ValueError(text::format("constraint {}: particle {} has no inverse mass ({} entries)",
                                      c, p, inv_masses.size()));
      if (p >= n)
        throw ValueError(
            text::format("constraint {}: particle {} has no three coordinates ({} position values)",
                         c, p, positions.size()));
    }
  }
  // Tested apart from h because the square can underflow: 1e-170 is a valid length, yet its square
  // is 0 and would make compliance / h2 infinite or NaN.
  const double h2 = h * h;
  if (!constraints.empty() && !(std::isfinite(h) && std::isfinite(h2) && h2 != 0.0))
    throw ValueError(text::format(
        "substep length {} is zero or not finite (dt over {} substeps); constraints cannot be "
        "projected",
        h, substeps));
}

void PyPbdSolver::run_substep(double h) {
  const size_t n = particle_count();
  double* x = positions.data();
  double* xp = prev_positions.data();
  for (size_t p = 0; p < n; ++p) {
    if (!(inv_masses[p] > 0.0)) continue;
    for (size_t c = 0; c < 3; ++c) {
      const size_t q = 3 * p + c;
      // A displacement over one substep, not a velocity. The last move is reused unscaled, so a
      // change of h between calls changes the implied speed.
      const double v = (x[q] - xp[q]) + gravity[c] * h * h;
      // The old position must be saved before the next line overwrites it.
      xp[q] = x[q];
      x[q] = x[q] + v;
    }
  }
  if (constraints.empty()) return;
  // Multipliers build up within one substep only; values from the one before would bias the
  // compliance term.
  for (PbdConstraint& k : constraints) k.lambda = 0.0;
  const double h2 = h * h;
  for (PbdConstraint& k : constraints) {
    if (k.kind != PbdKind::Stretch) continue;
    const size_t a = k.indices[0], b = k.indices[1];
    const double wa = inv_masses[a], wb = inv_masses[b];
    const double w = wa + wb;
    // Two pinned ends leave nothing to move, and with zero compliance the division below would be
    // by zero.
    if (w < 1e-15) continue;
    double* pa = x + 3 * a;
    double* pb = x + 3 * b;
    const double d[3] = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
    const double len = std::sqrt((d[0] * d[0] + d[1] * d[1]) + d[2] * d[2]);
    // Coincident particles give no direction to push along.
    if (len < 1e-12) continue;
    const double c = len - k.rest_length;
    const double alpha = k.compliance / h2;
    // With rest length 1, distance 1.5, both inverse masses 1 and compliance 0, dl is -0.5 / 2 =
    // -0.25; each end moves 0.25 towards the other and the distance becomes 1.
    const double dl = (-c - alpha * k.lambda) / (alpha + w);
    k.lambda = k.lambda + dl;
    for (int e = 0; e < 3; ++e) {
      const double dir = d[e] / len;
      pa[e] = pa[e] + wa * dl * dir;
      pb[e] = pb[e] - wb * dl * dir;
    }
  }
}

void PyPbdSolver::substep(double dt) {
  const double h = dt / static_cast<double>(substeps);
  check(h);
  run_substep(h);
}

void PyPbdSolver::step(double dt) {
  const uint32_t count = substeps;
  if (count == 0) return;
  const double h = dt / static_cast<double>(count);
  // Once is enough, as a substep changes values but no list length.
  check(h);
  run_interruptibly(count, inv_masses.size() + constraints.size(), [&] { run_substep(h); });
}

}  // namespace kinetra::dynamics::constraints
