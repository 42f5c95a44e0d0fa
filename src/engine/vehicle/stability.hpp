// Driver aids: traction control, anti-lock braking and yaw-rate stability control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace kinetra::vehicle {

struct TcsState {
  bool active = false;
  double slip_threshold = 0.2;
  double throttle_reduction = 0.0;

  /// Updates from the wheels' slip ratios; returns the throttle factor.
  double update(const double* slips, size_t n);
};

struct AbsState {
  bool active = false;
  double slip_threshold = -0.15;
  double brake_modulation = 1.0;
  uint8_t phase = 0;

  /// Updates from the wheels' slip ratios; returns the brake modulation.
  double update(const double* slips, size_t n);
};

struct EscState {
  bool active = false;
  double yaw_error_threshold = 0.1;
  double brake_torque = 0.0;
  double yaw_error = 0.0;

  void update(double desired_yaw, double actual_yaw);
};

struct PyStabilityControl {
  TcsState tcs;
  AbsState abs;
  EscState esc;
  bool enabled = true;

  /// (throttle factor, brake factor); (1.0, 1.0) with nothing changed while disabled.
  std::pair<double, double> update(const double* slips, size_t n, double desired_yaw,
                                   double actual_yaw);
};

}  // namespace kinetra::vehicle
