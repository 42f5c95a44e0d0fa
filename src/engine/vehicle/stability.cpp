/*
 * Derives throttle, brake and yaw corrections from wheel slip and yaw rates, keeping the latest
 * result in each aid's state. The combined update returns only the throttle and brake factors; the
 * yaw brake torque has to be read from esc.
 */
#include "engine/vehicle/stability.hpp"

#include <cmath>

#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

double TcsState::update(const double* s, size_t n) {
  // Starting at zero leaves the aid inactive when there are no wheels or all slips are NaN.
  double m = 0.0;
  for (size_t i = 0; i < n; ++i) m = max_num(m, s[i]);
  if (m > slip_threshold) {
    active = true;
    // With threshold 0.2, slip 0.3 halves the throttle and 0.4 or more cuts it fully.
    throttle_reduction = min_num((m - slip_threshold) / slip_threshold, 1.0);
  } else {
    active = false;
    throttle_reduction = 0.0;
  }
  return 1.0 - throttle_reduction;
}

double AbsState::update(const double* s, size_t n) {
  double m = 0.0;
  for (size_t i = 0; i < n; ++i) m = min_num(m, s[i]);
  if (slip_threshold > m) {
    // While slip lasts, the phase runs 1, 2, 0, giving factors 1.0, 0.5, 1.0.
    phase = static_cast<uint8_t>(static_cast<uint8_t>(phase + 1) % 3);
    brake_modulation = phase == 2 ? 0.5 : 1.0;
    active = true;
  } else {
    phase = 0;
    brake_modulation = 1.0;
    active = false;
  }
  return brake_modulation;
}

void EscState::update(double desired, double actual) {
  yaw_error = desired - actual;
  if (std::fabs(yaw_error) > yaw_error_threshold) {
    active = true;
    brake_torque = std::fabs(yaw_error) * 500.0;
  } else {
    active = false;
    brake_torque = 0.0;
  }
}

std::pair<double, double> PyStabilityControl::update(const double* s, size_t n, double d,
                                                     double a) {
  if (!enabled) return {1.0, 1.0};
  tcs.update(s, n);
  abs.update(s, n);
  esc.update(d, a);
  return {1.0 - tcs.throttle_reduction, abs.brake_modulation};
}

}  // namespace kinetra::vehicle
