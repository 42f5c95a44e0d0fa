/*
 * Turns the gap between a target and a measured value into a torque that is clamped and then
 * reduced as the motor heats. PyMotorConstraint::step runs the controller, scales its output by
 * the thermal state and feeds the resulting current back into that state, so heat from one step
 * limits the next. Controller history and temperature live in the motor object, so calls must
 * follow time order.
 */
#include "engine/dynamics/constraints/motor.hpp"

#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::dynamics::constraints {
namespace {

// A step of 1e-15 or less, or a NaN one, gives no derivative instead of a division by zero.
double derivative(double error, double prev, double dt) {
  return dt > 1e-15 ? (error - prev) / dt : 0.0;
}

}  // namespace

double PidGains::compute(double error, double dt) {
  integral = error * dt + integral;
  const double d = derivative(error, prev_error, dt);
  prev_error = error;
  return (ki * integral + kp * error) + kd * d;
}

void MotorThermal::update(double current, double dt) {
  const double heat = (current * current) * motor_resistance;
  const double cooling = (temperature - ambient) / resistance;
  temperature = dt * ((heat - cooling) / capacitance) + temperature;
}

double MotorThermal::torque_scale() const {
  if (temperature <= derate_threshold) return 1.0;
  const double span = max_temperature - derate_threshold;
  if (!(span >= 1e-9)) return 0.0;  // a NaN span counts as too small
  // With the default limits, 100 degrees gives 1 - 20/40 = 0.5.
  const double s = 1.0 - (temperature - derate_threshold) / span;
  return s > 0.0 ? s : 0.0;  // a NaN temperature ends here as 0
}

PyMotorConstraint PyMotorConstraint::make_position_mode(double target_position, double max_torque,
                                                        const PidGains& pid) {
  PyMotorConstraint m;
  m.target_position = target_position;
  m.max_torque = max_torque;
  m.pid = pid;
  m.position_mode = true;
  return m;
}

PyMotorConstraint PyMotorConstraint::make_velocity_mode(double target_velocity, double max_torque,
                                                        double kp) {
  PyMotorConstraint m;
  m.target_velocity = target_velocity;
  m.max_torque = max_torque;
  m.pid = PidGains::make(kp, 0.0, 0.0);
  m.position_mode = false;
  return m;
}

double PyMotorConstraint::step(double current_value, double dt) {
  if (!(max_torque >= 0.0))
    throw ValueError(
        text::format("max_torque must be non-negative to step the motor, got {}", max_torque));
  const double target = position_mode ? target_position : target_velocity;
  const double e = target - current_value;
  pid.integral = dt * e + pid.integral;
  const double p = pid.prev_error;
  pid.prev_error = e;
  // Read before the thermal update below, so the temperature left by the previous step decides
  // this torque.
  const double scale = thermal.torque_scale();
  const double u = (pid.ki * pid.integral + pid.kp * e) + pid.kd * derivative(e, p, dt);
  double limited = u;
  if (limited < -max_torque) limited = -max_torque;
  if (limited > max_torque) limited = max_torque;
  const double torque = limited * scale;
  // Full torque counts as a current of 10 and half torque as 5; the 1e-9 floor avoids 0/0 when
  // max_torque is 0.
  const double current = std::fabs(torque / (max_torque > 1e-9 ? max_torque : 1e-9)) * 10.0;
  thermal.update(current, dt);
  applied_torque = torque;
  return torque;
}

}  // namespace kinetra::dynamics::constraints
