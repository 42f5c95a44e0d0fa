// A PID controller, a lumped motor thermal model and the motor that combines them.
#pragma once

namespace kinetra::dynamics::constraints {

struct PidGains {
  double kp = 0.0;
  double ki = 0.0;
  double kd = 0.0;
  double integral = 0.0;
  double prev_error = 0.0;

  static PidGains make(double kp, double ki, double kd) { return {kp, ki, kd, 0.0, 0.0}; }

  /// Integrates first, so the first call already carries an integral term.
  double compute(double error, double dt);
  void reset() {
    integral = 0.0;
    prev_error = 0.0;
  }
};

struct MotorThermal {
  double temperature = 25.0;
  double ambient = 25.0;
  double resistance = 0.5;
  double capacitance = 100.0;
  double motor_resistance = 0.1;
  double derate_threshold = 80.0;
  double max_temperature = 120.0;

  /// One explicit Euler step of C dT/dt = I^2 R_m - (T - T_amb) / R_th.
  void update(double current, double dt);
  /// 1 while cool, falling linearly to 0 between the threshold and the maximum.
  double torque_scale() const;
};

struct PyMotorConstraint {
  double target_velocity = 0.0;
  double target_position = 0.0;
  double max_torque = 0.0;
  PidGains pid;
  bool position_mode = false;
  double applied_torque = 0.0;
  MotorThermal thermal;

  static PyMotorConstraint make_position_mode(double target_position, double max_torque,
                                              const PidGains& pid);
  static PyMotorConstraint make_velocity_mode(double target_velocity, double max_torque, double kp);

  /// Torque for the measured value; refuses a negative or NaN `max_torque` before any change.
  double step(double current_value, double dt);
};

}  // namespace kinetra::dynamics::constraints
