/*
 * Turns wheel speed into engine speed and engine torque into wheel torque through the engaged
 * gear, the final drive and the clutch. update_rpm stores the engine speed that wheel_torque later
 * looks up on the curve, so it has to run first for the torque to match the current wheel speed.
 */
#include "engine/vehicle/drivetrain.hpp"

#include "engine/common/constants.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"
#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

namespace {

[[noreturn]] void missing_torque(size_t index, const EngineCurve& c) {
  throw ValueError(text::format(
      "engine curve has no torque value at index {} ({} breakpoints, {} torque values)", index,
      c.rpm.size(), c.torque.size()));
}
}  // namespace

EngineCurve EngineCurve::flat(double p, double r) {
  // A peak of 100 and a redline of 7000 give 60, 100, 100 and 80 at 0, 2100, 4900 and 7000 rpm.
  return {{0.0, r * 0.3, r * 0.7, r}, {p * 0.6, p * 1.0, p * 1.0, p * 0.8}, r, 800.0};
}

double EngineCurve::torque_at(double x) const {
  const size_t n = rpm.size();
  if (n == 0) return 0.0;
  auto at = [this](size_t i) {
    if (i >= torque.size()) missing_torque(i, *this);
    return torque[i];
  };
  if (x <= rpm[0]) return at(0);
  if (x >= rpm[n - 1]) return at(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    // Needs ascending breakpoints. Earlier tests put x above rpm[i], so the divisor is positive;
    // on the curve above, 1050 rpm gives t = 0.5 and torque 80.
    if (x <= rpm[i + 1]) {
      const double t = (x - rpm[i]) / (rpm[i + 1] - rpm[i]);
      const double t0 = at(i);
      return (at(i + 1) - t0) * t + t0;
    }
  }
  // A NaN speed fails every comparison and ends up here.
  return at(n - 1);
}

PyDrivetrain PyDrivetrain::six_speed(double peak_torque) {
  PyDrivetrain d;
  d.engine_curve = EngineCurve::flat(peak_torque, 7000.0);
  d.gear_ratios = {3.31, 2.13, 1.55, 1.21, 0.97, 0.79};
  d.final_drive = 3.73;
  d.current_gear = 1;
  d.diff_type = DiffType::Open;
  d.clutch = 1.0;
  d.engine_rpm = 1000.0;
  d.engine_inertia = 0.2;
  return d;
}

void PyDrivetrain::upshift() {
  // A gear index at the top of the 64-bit range has no next gear either.
  if (current_gear < gear_ratios.size() && current_gear + 1 < gear_ratios.size()) ++current_gear;
}

void PyDrivetrain::downshift() {
  if (current_gear > 0) --current_gear;
}

double PyDrivetrain::current_ratio() const {
  return current_gear < gear_ratios.size() ? gear_ratios[current_gear] : 1.0;
}

void PyDrivetrain::update_rpm(double w) {
  double v = w * (current_ratio() * final_drive) * 60.0 / kTwoPi;
  // The order matters: max_num turns a NaN speed into idle, and the redline wins if idle lies
  // above it.
  v = max_num(v, engine_curve.idle);
  engine_rpm = min_num(v, engine_curve.redline);
}

double PyDrivetrain::wheel_torque(double t) const {
  return t * engine_curve.torque_at(engine_rpm) * current_ratio() * final_drive * clutch;
}

}  // namespace kinetra::vehicle
