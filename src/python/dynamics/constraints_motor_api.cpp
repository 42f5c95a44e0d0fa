// constraints: PidGains, MotorThermal, PyMotorConstraint, PyControlSystem, PyFrictionModel.
#include "engine/common/memory.hpp"
#include "python/dynamics/constraints_api.hpp"

namespace cn = kinetra::dynamics::constraints;

// The controller carries state from call to call, so two quantities under control need two
// instances.
BIND_CLASS(kinetra::dynamics::constraints::PidGains, "PidGains") {
  using cn::PidGains;
  c.doc("PID controller for motor target tracking.");
  c.ctor("PidGains(kp, ki, kd)",
         [](double kp, double ki, double kd) { return PidGains::make(kp, ki, kd); });
  // Changes the stored integral and previous error, so call it once per time step; an extra call
  // to peek at the output would count the error twice.
  c.method("compute($self, error, dt)", "Compute PID output given the current error and time step.",
           [](PidGains& p, double error, double dt) { return p.compute(error, dt); });
  // Useful before a controller takes up an unrelated target, since the old integral would
  // otherwise push the new output. The gains are kept.
  c.method("reset($self)", "Reset the integral and derivative state.",
           [](PidGains& p) { p.reset(); });
  c.field("kp", &PidGains::kp, "Proportional gain.");
  c.field("ki", &PidGains::ki, "Integral gain.");
  c.field("kd", &PidGains::kd, "Derivative gain.");
  // The state is writable as well as readable, so a script can save a controller and restore it
  // later.
  c.field("integral", &PidGains::integral, "Accumulated integral error.");
  c.field("prev_error", &PidGains::prev_error, "Previous error (for derivative).");
}

BIND_CLASS(kinetra::dynamics::constraints::MotorThermal, "MotorThermal") {
  using cn::MotorThermal;
  c.doc("Motor thermal model to cap torque under sustained load.");
  // Takes no parameters: a script starts from the defaults and sets the fields that differ for its
  // motor.
  c.ctor("MotorThermal()", [] { return MotorThermal{}; });
  // Heat grows with the square of the current: 10 A through a motor_resistance of 0.5 ohm is 50 W,
  // and 20 A is 200 W.
  c.method("update($self, current, dt)", "Update temperature given current (A) and time step (s).",
           [](MotorThermal& t, double current, double dt) { t.update(current, dt); });
  // Reads the model without advancing it, so it reflects the temperature left by the last update.
  c.method("torque_scale($self)", "Compute the torque scale factor (1 = full, < 1 = derated).",
           [](const MotorThermal& t) { return t.torque_scale(); });
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // letter C would become part of the escape. The other texts with this unit are split for the
  // same reason.
  c.field("temperature", &MotorThermal::temperature,
          "Current motor temperature (\xC2\xB0"
          "C).");
  c.field("ambient", &MotorThermal::ambient,
          "Ambient temperature (\xC2\xB0"
          "C).");
  // This is the thermal resistance, not the electrical motor_resistance. At 2 degrees per watt, a
  // steady 50 W settles 100 degrees above ambient.
  c.field("resistance", &MotorThermal::resistance,
          "Thermal resistance (\xC2\xB0"
          "C/W).");
  // Together with the thermal resistance it sets the pace of heating: 2 degrees per watt times 100
  // J per degree is a time constant of 200 s.
  c.field("capacitance", &MotorThermal::capacitance,
          "Thermal capacitance (J/\xC2\xB0"
          "C).");
  // No split is needed here, since a closing parenthesis is not a hex digit.
  c.field("motor_resistance", &MotorThermal::motor_resistance,
          "Motor resistance for heat generation (\xCE\xA9).");
  c.field("derate_threshold", &MotorThermal::derate_threshold,
          "Temperature derating threshold (\xC2\xB0"
          "C).");
  c.field("max_temperature", &MotorThermal::max_temperature,
          "Maximum allowed temperature (\xC2\xB0"
          "C).");
}

BIND_CLASS(kinetra::dynamics::constraints::PyMotorConstraint, "PyMotorConstraint") {
  using cn::MotorThermal;
  using cn::PidGains;
  using cn::PyMotorConstraint;
  // The factory chosen fixes the mode for the motor's life, because the mode cannot be set from
  // Python.
  c.doc("A motor/actuator constraint driving a joint.");
  c.static_method("position_mode(target_position, max_torque, pid)",
                  "Create a position-mode motor with PID gains.",
                  [](double target_position, double max_torque, PidGains pid) {
                    // The gains are passed by value, so the motor works on its own copy and later
                    // changes to the script's PidGains do not reach it.
                    return PyMotorConstraint::make_position_mode(target_position, max_torque, pid);
                  });
  c.static_method("velocity_mode(target_velocity, max_torque, kp)", "Create a velocity-mode motor.",
                  [](double target_velocity, double max_torque, double kp) {
                    return PyMotorConstraint::make_velocity_mode(target_velocity, max_torque, kp);
                  });
  // The measured value has to match the mode: a position for a position-mode motor, a velocity for
  // a velocity-mode one.
  c.method("step($self, current_value, dt)",
           "Step the motor given the current measured value and time step.",
           [](PyMotorConstraint& m, double current_value, double dt) {
             return m.step(current_value, dt);
           });
  c.field("target_velocity", &PyMotorConstraint::target_velocity, "Get target_velocity.",
          kinetra::bind::set_name("v"));
  c.field("target_position", &PyMotorConstraint::target_position, "Get target_position.",
          kinetra::bind::set_name("v"));
  c.field("max_torque", &PyMotorConstraint::max_torque, "Get max_torque.", kinetra::bind::readonly);
  // The getter returns a copy, so m.pid.kp = 5 changes a temporary and is lost. Read the gains,
  // change them and assign them back. The copy includes the integral and previous error, so
  // stepping the motor between the read and the write rolls that state back.
  c.prop(
      "pid", "Get pid (cloned).", [](const PyMotorConstraint& m) { return m.pid; },
      kinetra::bind::setter("v", [](PyMotorConstraint& m, PidGains v) { m.pid = v; }));
  // The mode flag has no attribute: its name belongs to the static method `position_mode`.
  c.field("applied_torque", &PyMotorConstraint::applied_torque, "Get applied_torque.",
          kinetra::bind::readonly);
  // Copied both ways like pid: assigning a model read earlier also brings back its earlier
  // temperature.
  c.prop(
      "thermal", "Get thermal model (cloned).",
      [](const PyMotorConstraint& m) { return m.thermal; },
      kinetra::bind::setter("v", [](PyMotorConstraint& m, MotorThermal v) { m.thermal = v; }));
}

BIND_CLASS(kinetra::dynamics::constraints::PyControlSystem, "PyControlSystem") {
  using cn::PyControlSystem;
  c.doc("A simple state-space system: dx/dt = A x + B u, y = C x + D u.");
  // With tau = 0.5 the equation becomes dx/dt = -2x + 2u, which settles at x = u.
  c.static_method("first_order_lag(tau)",
                  "Create a first-order lag system: dx/dt = -x/tau + u/tau.",
                  [](double tau) { return PyControlSystem::first_order_lag(tau); });
  // Advances the stored state, so successive calls continue from one another. For the lag with tau
  // = 0.5, a state of 0, u = 1 and dt = 0.1 move the state to 0.2.
  c.method("step_euler($self, u, dt)", "Step the system using Euler integration.",
           [](PyControlSystem& s, const std::vector<double>& u, double dt) {
             return s.step_euler(u, dt);
           });
  c.method("step_response($self, dt, n_steps)", "Compute step response over `n_steps` time steps.",
           [](PyControlSystem& s, double dt, size_t n_steps) {
             // The engine's values and the list made of them are held together at the end.
             kinetra::require_memory(n_steps, sizeof(double) + kinetra::bind::kFloatListItemBytes);
             // The memory check must come before this call, which builds the n_steps values;
             // afterwards it would be too late to refuse a huge count.
             return s.step_response(dt, n_steps);
           });
  // The gain falls as f rises: a lag has about 0.707 at f = 1 / (2 pi tau).
  c.method("frequency_gain($self, f)",
           "Gain of a first-order lag at the frequency f (Hz); 1.0 for other systems.",
           [](const PyControlSystem& s, double f) { return s.frequency_gain(f); });
  // The sizes must agree across the fields, and assigning one does not resize the others. With n =
  // 2, m = 1 and p = 1, A holds 4 values, B 2, C 2, D 1 and the state 2. In A, row i and column j
  // sit at index i * n + j.
  c.field("order", &PyControlSystem::order, "System order (n).");
  c.field("a_matrix", &PyControlSystem::a_matrix, "State matrix A (n\xC3\x97n, row-major flat).");
  c.field("b_matrix", &PyControlSystem::b_matrix, "Input matrix B (n\xC3\x97m, row-major flat).");
  c.field("c_matrix", &PyControlSystem::c_matrix, "Output matrix C (p\xC3\x97n, row-major flat).");
  c.field("d_matrix", &PyControlSystem::d_matrix,
          "Feedthrough matrix D (p\xC3\x97m, row-major flat).");
  c.field("num_inputs", &PyControlSystem::num_inputs, "Number of inputs (m).");
  c.field("num_outputs", &PyControlSystem::num_outputs, "Number of outputs (p).");
  c.field("state", &PyControlSystem::state, "Current state vector (n values).");
}

// One type covers three friction laws; the factory picks the law, and the exposed parameters are
// read-only afterwards.
BIND_CLASS(kinetra::dynamics::constraints::PyFrictionModel, "PyFrictionModel") {
  using cn::PyFrictionModel;
  c.doc("Friction model for contact resolution.");
  c.static_method("coulomb(mu)", "Standard Coulomb friction.",
                  [](double mu) { return PyFrictionModel::coulomb(mu); });
  c.static_method("anisotropic(mu_u, mu_v)", "Anisotropic friction.", [](double mu_u, double mu_v) {
    return PyFrictionModel::anisotropic(mu_u, mu_v);
  });
  // The static coefficient comes first. In the Stribeck law friction drops from the static towards
  // the kinetic value as slip passes the given velocity.
  c.static_method("stribeck(mu_static, mu_kinetic, stribeck_velocity)",
                  "Velocity-dependent (Stribeck) friction.",
                  [](double mu_static, double mu_kinetic, double stribeck_velocity) {
                    return PyFrictionModel::stribeck(mu_static, mu_kinetic, stribeck_velocity);
                  });
  // The normal force comes before the slip speed. For plain Coulomb friction with mu = 0.5, a
  // normal force of 100 gives a limit of 50 at whatever slip.
  c.method("friction_limit($self, normal_force, slip_speed)",
           "Compute the friction force limit given normal force and slip velocity.",
           [](const PyFrictionModel& f, double normal_force, double slip_speed) {
             return f.friction_limit(normal_force, slip_speed);
           });
  c.field("mu", &PyFrictionModel::mu, "Get mu.", kinetra::bind::readonly);
  c.field("epsilon", &PyFrictionModel::epsilon, "Get epsilon.", kinetra::bind::readonly);
}
