// The spin state of one wheel and the forces at its contact patch.
#pragma once

namespace kinetra::vehicle {

struct PyWheelDynamics {
  double omega = 0.0;
  double inertia = 0.0;
  double radius = 0.0;
  double slip_ratio = 0.0;
  double slip_angle = 0.0;
  double camber = 0.0;
  double toe = 0.0;
  double fx = 0.0;
  double fy = 0.0;
  double fz = 0.0;
  bool grounded = false;

  static PyWheelDynamics make(double inertia, double radius) {
    PyWheelDynamics w;
    w.inertia = inertia;
    w.radius = radius;
    return w;
  }

  /// One explicit step of the spin; an airborne wheel also decays by 10 % per second.
  void step_omega(double drive_torque, double brake_torque, double dt) {
    omega = ((drive_torque - brake_torque) - fx * radius) / inertia * dt + omega;
    if (!grounded) {
      const double f = dt * (-0.1) + 1.0;
      omega = omega * ((f != f || f < 0.0) ? 0.0 : f);
    }
  }

  double peripheral_speed() const { return omega * radius; }
};

}  // namespace kinetra::vehicle
