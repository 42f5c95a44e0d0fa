// Engine torque curve, differential kind and the drivetrain (gearbox, final drive, clutch).
#pragma once

#include <cstdint>
#include <vector>

namespace kinetra::vehicle {

struct EngineCurve {
  std::vector<double> rpm;
  std::vector<double> torque;
  double redline = 0.0;
  double idle = 0.0;

  static EngineCurve flat(double peak_torque, double redline);
  /// Clamped piecewise-linear torque (N·m) at engine speed x; ValueError when the lookup needs
  /// a torque entry the curve does not have.
  double torque_at(double x) const;
  /// Whether every torque entry that a lookup may read exists.
  bool lookup_complete() const { return torque.size() >= rpm.size(); }
};

enum class DiffType : int { Open, Lsd, Locked };

struct PyDrivetrain {
  EngineCurve engine_curve;
  std::vector<double> gear_ratios;
  double final_drive = 0.0;
  uint64_t current_gear = 0;
  DiffType diff_type = DiffType::Open;
  double clutch = 0.0;
  double engine_rpm = 0.0;
  double engine_inertia = 0.0;

  static PyDrivetrain six_speed(double peak_torque);
  void upshift();
  void downshift();
  /// Ratio of the engaged gear, 1.0 when the gear index lies beyond the ratio list.
  double current_ratio() const;
  void update_rpm(double wheel_angular_velocity);
  double wheel_torque(double throttle) const;
};

}  // namespace kinetra::vehicle
