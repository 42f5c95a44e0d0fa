/*
 * Computes one corner's force from its stored displacement and velocity, which step derives from
 * an imposed displacement.
 */
#include "engine/vehicle/suspension.hpp"

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"
#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

PySuspension PySuspension::macpherson() {
  return {SuspensionKind::MacPherson,
          25000.0,
          1500.0,
          2500.0,
          3000.0,
          80000.0,
          0.02,
          0.0,
          0.0,
          0.07,
          0.05};
}

PySuspension PySuspension::double_wishbone() {
  return {SuspensionKind::DoubleWishbone,
          30000.0,
          2000.0,
          3000.0,
          5000.0,
          100000.0,
          0.02,
          0.0,
          0.0,
          0.08,
          0.06};
}

double PySuspension::force() const {
  const double x = displacement;
  const double v = velocity;
  const double c = v > 0.0 ? damper_compression : damper_rebound;
  const double xb = max_compression - bump_stop_clearance;
  const double f = (-c) * v - spring_rate * x;
  // With the macpherson values xb is 0.05, so at x = 0.06 the stop adds -800 to the spring's
  // -1500.
  if (x > xb) return f + -bump_stop_rate * (x - xb);
  // Adding 0.0 turns the negative zero of a corner at rest into plain zero.
  return f + 0.0;
}

void PySuspension::step(double xe, double dt) {
  const double lo = -max_droop;
  const double hi = max_compression;
  if (!(lo <= hi))
    throw ValueError(text::format(
        "suspension travel interval is empty or not a number (from {} to {})", lo, hi));
  const double x = clamp_num(xe, lo, hi);
  // Reads the old displacement, so it must come before the assignment; a corner held at a limit
  // gets zero velocity.
  velocity = (x - displacement) / max_num(dt, 1e-9);
  displacement = x;
}

}  // namespace kinetra::vehicle
