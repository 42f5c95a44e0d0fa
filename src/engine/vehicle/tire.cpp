/*
 * Maps slip and load to tyre forces. compute_forces picks one of three laws by the alternative
 * held in its variant, and the free slip functions turn speeds into slip angles and ratios. The
 * magic formula is fed degrees and percent, so its callers here scale radians and ratios first.
 */
#include "engine/vehicle/tire.hpp"

#include <cmath>

#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

namespace {
constexpr double kRadToDeg = 57.29577951308232;

// Linear in alpha up to the grip limit fz * mu, then constant: stiffness 50000, alpha 0.1, fz 4000
// and mu 1 give -5000, cut to -4000.
double fiala(double cornering_stiffness, double mu, double alpha, double fz) {
  const double f = alpha * (-cornering_stiffness);
  const double limit = fz * mu;
  if (std::fabs(f) > limit) return limit * (std::signbit(f) ? -1.0 : 1.0);
  return f;
}
}  // namespace

// Divides by b, which must not be zero; the result stays within ±d.
double magic_formula(double x, double b, double c, double d, double e) {
  const double phi = (1.0 - e) * x + (e / b) * std::atan(b * x);
  return std::sin(c * std::atan(b * phi)) * d;
}

double pacejka_fx(double kappa, double b, double c, double d, double e) {
  return magic_formula(kappa * 100.0, b, c, d, e);
}

double pacejka_fy(double alpha, double b, double c, double d, double e) {
  return magic_formula(alpha * kRadToDeg, b, c, d, e);
}

double compute_slip_angle(double vy, double vx) {
  if (std::fabs(vx) < 0.0001) return 0.0;
  return std::atan(-vy / vx);
}

double compute_slip_ratio(double wheel_speed, double vehicle_speed) {
  // The larger speed divides, so a locked wheel at vehicle speed 20 gives -1; the 0.0001 floor
  // covers a standstill.
  const double denom = max_num(max_num(std::fabs(wheel_speed), std::fabs(vehicle_speed)), 0.0001);
  return (wheel_speed - vehicle_speed) / denom;
}

double FialaParams::lateral_force(double alpha, double fz) const {
  return fiala(cornering_stiffness, mu, alpha, fz);
}

PyTireModel PyTireModel::road_pacejka(double radius) {
  return {
      {TireModelKind::Pacejka{PacejkaCoeffs::road_lateral(), PacejkaCoeffs::road_longitudinal()}},
      radius,
      0.225,
      radius};
}

// Differs from road_pacejka only in the lateral coefficients and the width.
PyTireModel PyTireModel::slick_pacejka(double radius) {
  return {
      {TireModelKind::Pacejka{PacejkaCoeffs::slick_lateral(), PacejkaCoeffs::road_longitudinal()}},
      radius,
      0.3,
      radius};
}

std::pair<double, double> PyTireModel::compute_forces(double alpha, double kappa, double fz) const {
  if (const auto* p = std::get_if<TireModelKind::Pacejka>(&kind.v)) {
    const PacejkaCoeffs& la = p->lateral;
    const PacejkaCoeffs& lo = p->longitudinal;
    const double fy = magic_formula(alpha * kRadToDeg, la.b, la.c, la.d, la.e) * fz;
    const double fx = magic_formula(kappa * 100.0, lo.b, lo.c, lo.d, lo.e) * fz;
    return {fx, fy};
  }
  if (const auto* f = std::get_if<TireModelKind::Fiala>(&kind.v)) {
    // This law yields no longitudinal force.
    return {0.0, fiala(f->params.cornering_stiffness, f->params.mu, alpha, fz)};
  }
  const auto& l = std::get<TireModelKind::Linear>(kind.v);
  // Load scales only the longitudinal part; the lateral part ignores fz.
  return {fz * (kappa * l.longitudinal_stiffness), alpha * (-l.cornering_stiffness)};
}

}  // namespace kinetra::vehicle
