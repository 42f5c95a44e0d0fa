// Steering, driver aids, suspension, wheels and the car itself.
#include "python/vehicle/types.hpp"

namespace bind = kinetra::bind;
using kinetra::vehicle::AbsState;
using kinetra::vehicle::EscState;
using kinetra::vehicle::PyDrivetrain;
using kinetra::vehicle::PyStabilityControl;
using kinetra::vehicle::PySteering;
using kinetra::vehicle::PySuspension;
using kinetra::vehicle::PyTireModel;
using kinetra::vehicle::PyVehicle;
using kinetra::vehicle::PyWheelDynamics;
using kinetra::vehicle::SuspensionKind;
using kinetra::vehicle::TcsState;

// The parts of a car are bound as separate Python classes, followed by PyVehicle, which holds them
// by value and steps them together. Reading a part from the car gives a copy, so a change takes
// three moves: read the part, edit it, assign it back. Reads with a corner index of 4 or more give
// None, while writes go through check_corner first. The parts also work alone, with settings and
// last results exposed as plain fields on the same object.
BIND_CLASS(kinetra::vehicle::PySteering, "PySteering") {
  c.doc(
      "Rack steering: input to front wheel angle with a limit, rear steering ratio, and the "
      "Ackermann pair of front wheel angles. Positive angles steer left.");
  // Just the two lengths are asked for; the ratios and limits start from what make chooses and are
  // adjusted through the fields.
  c.ctor("PySteering(wheelbase, track_width)",
         [](double l, double t) { return PySteering::make(l, t); });
  // Worked out from the fields at each call. With ratio 0.6 and limit 0.5, input 0.5 gives 0.3
  // rad, while input 1 would give 0.6 and is held at 0.5.
  c.method("front_angle($self)",
           "Front wheel angle (rad): input times rack ratio, held within the wheel-angle limit.",
           [](const PySteering& s) { return s.front_angle(); });
  // Starts from the front angle after the limit. A negative ratio turns the rear wheels against
  // the front ones. The four_ws switch is not consulted, so a ratio of 0 is what keeps the rear
  // straight.
  c.method("rear_angle($self)", "Rear wheel angle (rad): the front angle times the rear ratio.",
           [](const PySteering& s) { return s.rear_angle(); });
  // The inner wheel follows a tighter circle and so turns further. With wheelbase 2.5, track 1.5
  // and a front angle of 0.245 rad, the turn radius is 10 m. Ackermann geometry then gives about
  // 0.264 rad for the left wheel, atan(2.5 / 9.25), and 0.228 rad for the right, atan(2.5 /
  // 10.75).
  c.method("ackermann_front_angles($self)",
           "(left, right) front wheel angles (rad) by Ackermann geometry for the front angle.",
           [](const PySteering& s) { return s.ackermann_front_angles(); });
  c.field("rack_ratio", &PySteering::rack_ratio, "Wheel angle (rad) per unit of input.");
  // The limit serves as both bounds, minus and plus, so a negative value would put the lower bound
  // above the upper one.
  c.field("max_wheel_angle", &PySteering::max_wheel_angle,
          "Largest wheel angle either way (rad); must not be negative.");
  c.field("four_ws", &PySteering::four_ws, "Four-wheel-steering switch (stored only).");
  c.field("rear_steer_ratio", &PySteering::rear_steer_ratio,
          "Rear wheel angle as a multiple of the front wheel angle.");
  c.field("wheelbase", &PySteering::wheelbase, "Distance between the axles (m).");
  c.field("track_width", &PySteering::track_width, "Distance between left and right wheels (m).");
  c.field("steering_damping", &PySteering::steering_damping, "Steering damping (stored only).");
  // The field itself is not range-checked; a larger input still ends at max_wheel_angle in
  // front_angle.
  c.field("input", &PySteering::input, "Current steering input, nominally -1 to 1.");
}

BIND_CLASS(kinetra::vehicle::TcsState, "TcsState") {
  c.doc("Traction control: reduces the throttle while a wheel spins beyond its threshold.");
  c.ctor("TcsState()", [] { return TcsState{}; });
  // The list is passed as pointer and length, so its size is not fixed at four wheels.
  c.method(
      "update($self, slip_ratios)",
      "Updates from the wheels' slip ratios and returns the throttle factor.",
      [](TcsState& s, std::vector<double> slips) { return s.update(slips.data(), slips.size()); });
  c.field("active", &TcsState::active, "Whether it intervened at its last update.");
  // Slip ratio compares the wheel's surface speed with the road speed: 12 m/s over a road speed of
  // 10 m/s is a slip of 0.2.
  c.field("slip_threshold", &TcsState::slip_threshold, "Slip ratio above which it intervenes.");
  // The complement of the returned factor: a reduction of 0.3 leaves 0.7 of the throttle.
  c.field("throttle_reduction", &TcsState::throttle_reduction,
          "Fraction of the throttle taken away at the last update.");
}

// The place in the cycle is kept in the object between updates, so the same state must be updated
// step after step. A fresh state on each step would never get through the cycle.
BIND_CLASS(kinetra::vehicle::AbsState, "AbsState") {
  c.doc("Anti-lock braking: pulses the brake in a build, hold, release cycle while a wheel locks.");
  c.ctor("AbsState()", [] { return AbsState{}; });
  c.method(
      "update($self, slip_ratios)",
      "Updates from the wheels' slip ratios and returns the brake modulation.",
      [](AbsState& s, std::vector<double> slips) { return s.update(slips.data(), slips.size()); });
  c.field("active", &AbsState::active, "Whether it intervened at its last update.");
  // A wheel turning slower than the road has negative slip, down to -1 when locked. With a
  // threshold of -0.15, a slip of -0.3 triggers the control and -0.1 does not.
  c.field("slip_threshold", &AbsState::slip_threshold,
          "(Negative) slip ratio below which it intervenes.");
  c.field("brake_modulation", &AbsState::brake_modulation, "Factor applied to the brake.");
  c.field("phase", &AbsState::phase, "Cycle position: build (0), hold (1), release (2).");
}

BIND_CLASS(kinetra::vehicle::EscState, "EscState") {
  c.doc("Stability control: a corrective brake torque from the yaw-rate error.");
  c.ctor("EscState()", [] { return EscState{}; });
  // Returns nothing, unlike the traction and anti-lock updates; read brake_torque and yaw_error
  // afterwards.
  c.method("update($self, desired_yaw, actual_yaw)",
           "Updates from the desired and actual yaw rates (rad/s).",
           [](EscState& s, double d, double a) { s.update(d, a); });
  c.field("active", &EscState::active, "Whether it intervened at its last update.");
  c.field("yaw_error_threshold", &EscState::yaw_error_threshold,
          "Yaw-rate error (rad/s) above which it intervenes.");
  c.field("brake_torque", &EscState::brake_torque, "Corrective brake torque (N m per wheel).");
  // Signed: a desired rate of 0.5 with an actual rate of 0.8 gives -0.3, a car turning faster than
  // asked.
  c.field("yaw_error", &EscState::yaw_error, "Last yaw-rate error, desired minus actual.");
}

BIND_CLASS(kinetra::vehicle::PyStabilityControl, "PyStabilityControl") {
  c.doc("Traction, anti-lock and stability controls with a master switch.");
  c.ctor("PyStabilityControl()", [] { return PyStabilityControl{}; });
  // Both results are multipliers for the pedals, so (1.0, 1.0) leaves the driver's input
  // untouched. The corrective torque is not in the pair and has to be read from esc.
  c.method("update($self, slip_ratios, desired_yaw, actual_yaw)",
           "Runs the three controls and returns (throttle factor, brake factor); (1.0, 1.0) "
           "while disabled.",
           [](PyStabilityControl& s, std::vector<double> slips, double d, double a) {
             return s.update(slips.data(), slips.size(), d, a);
           });
  // Setting a field on the value read here alters the copy alone. To change a threshold, read tcs,
  // edit it and assign it back; abs and esc work the same way.
  c.prop(
      "tcs", "Traction control state (a copy).", [](const PyStabilityControl& s) { return s.tcs; },
      bind::setter("tcs", [](PyStabilityControl& s, TcsState v) { s.tcs = v; }));
  c.prop(
      "abs", "Anti-lock state (a copy).", [](const PyStabilityControl& s) { return s.abs; },
      bind::setter("abs", [](PyStabilityControl& s, AbsState v) { s.abs = v; }));
  c.prop(
      "esc", "Stability control state (a copy).", [](const PyStabilityControl& s) { return s.esc; },
      bind::setter("esc", [](PyStabilityControl& s, EscState v) { s.esc = v; }));
  c.field("enabled", &PyStabilityControl::enabled, "Whether the whole system works.");
}

BIND_ENUM(kinetra::vehicle::SuspensionKind, "SuspensionKind", "Suspension geometry type.",
          "MacPherson", "DoubleWishbone", "MultiLink", "SpringDamper")

BIND_CLASS(kinetra::vehicle::PySuspension, "PySuspension") {
  c.doc(
      "One corner's suspension: spring, damper with compression and rebound rates, bump stop "
      "and travel limits. Displacement is positive in compression.");
  // Corners are made from a preset, as no constructor is bound; the fields can be tuned
  // afterwards.
  c.static_method("macpherson()", "A MacPherson strut corner.",
                  [] { return PySuspension::macpherson(); });
  c.static_method("double_wishbone()", "A double-wishbone corner.",
                  [] { return PySuspension::double_wishbone(); });
  // Reads the stored displacement and velocity, so call step first. With a 30000 N/m spring at
  // 0.05 m and a 3000 N s/m compression damper at 0.1 m/s, the spring gives 1500 N and the damper
  // 300 N.
  c.method("force($self)", "Suspension force (N): damper, spring and bump stop.",
           [](const PySuspension& s) { return s.force(); });
  // The motion comes from the caller and is not integrated from forces. Going from 0.02 to 0.03 m
  // in 0.01 s sets the velocity to 1 m/s. The previous displacement is part of the sum, so steps
  // must be made in time order.
  c.method("step($self, external_displacement, dt)",
           "Follows an imposed displacement (m) within the travel limits; the rate is its "
           "finite difference over dt.",
           [](PySuspension& s, double x, double dt) { s.step(x, dt); });
  c.field("kind", &PySuspension::kind, "Geometry type.");
  c.field("spring_rate", &PySuspension::spring_rate, "Spring rate (N/m).");
  // Used while the velocity is positive, since displacement grows in compression; a negative
  // velocity takes the rebound coefficient.
  c.field("damper_compression", &PySuspension::damper_compression,
          "Damper coefficient in compression (N s/m).");
  c.field("damper_rebound", &PySuspension::damper_rebound,
          "Damper coefficient in rebound (N s/m).");
  // Not part of force(), which sees a single corner; an anti-roll bar acts on the difference
  // between the two sides.
  c.field("arb_stiffness", &PySuspension::arb_stiffness, "Anti-roll bar stiffness (N m/rad).");
  c.field("bump_stop_rate", &PySuspension::bump_stop_rate, "Bump-stop spring rate (N/m).");
  // Measured back from max_compression: with a limit of 0.08 and a clearance of 0.02 the stop
  // engages at 0.06, so at 0.07 it is pressed in by 0.01 m.
  c.field("bump_stop_clearance", &PySuspension::bump_stop_clearance,
          "Distance before full compression at which the bump stop engages (m).");
  c.field("displacement", &PySuspension::displacement, "Current displacement from rest (m).");
  c.field("velocity", &PySuspension::velocity, "Current displacement rate (m/s).");
  c.field("max_compression", &PySuspension::max_compression, "Compression travel limit (m).");
  // The lower end of the travel is minus this value, because droop is negative displacement.
  c.field("max_droop", &PySuspension::max_droop, "Droop travel limit (m), a positive distance.");
}

BIND_CLASS(kinetra::vehicle::PyWheelDynamics, "PyWheelDynamics") {
  c.doc("Spin state of one wheel and the forces at its contact patch.");
  c.ctor("PyWheelDynamics(inertia, radius)",
         [](double i, double r) { return PyWheelDynamics::make(i, r); });
  // Torque over inertia gives the spin change: 100 N m on 1 kg m^2 for 0.01 s adds 1 rad/s. The
  // extra slowing depends on grounded, so set that flag before the step.
  c.method("step_omega($self, drive_torque, brake_torque, dt)",
           "Advances the spin by one step from drive and brake torques (N m); an airborne wheel "
           "also slows by 10 % per second.",
           [](PyWheelDynamics& w, double td, double tb, double dt) { w.step_omega(td, tb, dt); });
  // At 50 rad/s and a radius of 0.3 m this is 15 m/s; comparing it with the road speed shows how
  // far the wheel slips.
  c.method("peripheral_speed($self)", "omega * radius (m/s).",
           [](const PyWheelDynamics& w) { return w.peripheral_speed(); });
  c.field("omega", &PyWheelDynamics::omega, "Angular velocity (rad/s).");
  c.field("inertia", &PyWheelDynamics::inertia, "Moment of inertia about the axle (kg m^2).");
  c.field("radius", &PyWheelDynamics::radius, "Effective rolling radius (m).");
  c.field("slip_ratio", &PyWheelDynamics::slip_ratio, "Current slip ratio.");
  c.field("slip_angle", &PyWheelDynamics::slip_angle, "Current slip angle (rad).");
  c.field("camber", &PyWheelDynamics::camber, "Camber angle (rad).");
  c.field("toe", &PyWheelDynamics::toe, "Toe angle (rad).");
  c.field("fx", &PyWheelDynamics::fx, "Longitudinal contact force (N).");
  c.field("fy", &PyWheelDynamics::fy, "Lateral contact force (N).");
  c.field("fz", &PyWheelDynamics::fz, "Normal load (N).");
  c.field("grounded", &PyWheelDynamics::grounded, "Whether the wheel is on the ground.");
}

namespace {
// The member pointer is a template argument, so the getter and setter lambdas can use it without
// capturing anything. Each vector property then takes one line in the binding below.
template <kinetra::Vec3 PyVehicle::*M>
void vec_prop(bind::Class<PyVehicle>& c, const char* name, const char* doc) {
  // The getter returns the vector by value, so changing an element of the result does not reach
  // the car; assign a whole vector instead. The setter leaves the conversion of the sequence to
  // set_vec.
  c.prop(
      name, doc, [](const PyVehicle& v) { return v.*M; },
      bind::setter(name, [](PyVehicle& v, std::vector<double> x) { PyVehicle::set_vec(v.*M, x); }));
}
}  // namespace

BIND_CLASS(kinetra::vehicle::PyVehicle, "PyVehicle") {
  c.doc(
      "A four-wheel car: chassis, wheels, tyres, suspension, drivetrain, steering and "
      "stability control. Obtained from the presets sedan and racing_car; corners are indexed "
      "front left, front right, rear left, rear right.");
  // The two presets are the bound ways to get a car, which can then be altered through its
  // properties.
  c.static_method("sedan()", "A 1500 kg road car.", [] { return PyVehicle::sedan(); });
  c.static_method("racing_car()", "A 700 kg racing car on slicks.",
                  [] { return PyVehicle::racing_car(); });
  // Explicit integration with stiff springs can grow unstable when dt is large, so split a long
  // frame into several short steps. dt comes first, ahead of the driver's inputs.
  c.method("step($self, dt, throttle, brake, steer)",
           "Advances the car by one explicit step (s) from throttle, brake and steering input "
           "(clamped to -1..1).",
           [](PyVehicle& v, double dt, double t, double b, double s) { v.step(dt, t, b, s); });
  // Negative while the car rolls backwards; sideways motion does not count.
  c.method("forward_speed($self)", "Velocity along the heading (m/s), signed.",
           [](const PyVehicle& v) { return v.forward_speed(); });
  c.method("wheel($self, i)", "A copy of wheel i, or None when i is 4 or more.",
           [](const PyVehicle& v, size_t i) -> std::optional<PyWheelDynamics> {
             // The index is tested before the array access, which does no checking of its own.
             if (i >= PyVehicle::kWheels) return std::nullopt;
             return v.wheels[i];
           });
  c.method("set_wheel($self, i, wheel)", "Stores a copy of a wheel as wheel i.",
           [](PyVehicle& v, size_t i, PyWheelDynamics w) {
             // Comes before the write so that a bad index is dealt with before the array is
             // touched. The other corner setters keep this order.
             PyVehicle::check_corner(i);
             v.wheels[i] = w;
           });
  c.method("tire($self, i)", "A copy of tyre i, or None when i is 4 or more.",
           [](const PyVehicle& v, size_t i) -> std::optional<PyTireModel> {
             if (i >= PyVehicle::kWheels) return std::nullopt;
             return v.tires[i];
           });
  c.method("set_tire($self, i, tire)", "Stores a copy of a tyre as tyre i.",
           [](PyVehicle& v, size_t i, PyTireModel t) {
             PyVehicle::check_corner(i);
             // The tyre is this call's own copy, so its contents are moved into the car and not
             // copied again.
             v.tires[i] = std::move(t);
           });
  c.method("suspension($self, i)", "A copy of suspension corner i, or None when i is 4 or more.",
           [](const PyVehicle& v, size_t i) -> std::optional<PySuspension> {
             if (i >= PyVehicle::kWheels) return std::nullopt;
             return v.suspensions[i];
           });
  c.method("set_suspension($self, i, suspension)", "Stores a copy of a suspension as corner i.",
           [](PyVehicle& v, size_t i, PySuspension s) {
             PyVehicle::check_corner(i);
             // The stored displacement and velocity come along with the settings, so a corner
             // built from a preset also replaces the current travel state.
             v.suspensions[i] = s;
           });
  c.method("wheel_position($self, i)",
           "Position [x, y, z] of wheel i in the chassis frame, or None when i is 4 or more.",
           [](const PyVehicle& v, size_t i) -> std::optional<kinetra::Vec3> {
             if (i >= PyVehicle::kWheels) return std::nullopt;
             return v.wheel_positions[i];
           });
  c.method("set_wheel_position($self, i, position)",
           "Stores a sequence of 3 numbers as wheel i's position.",
           [](PyVehicle& v, size_t i, std::vector<double> p) {
             // The index is checked first, then set_vec takes the sequence, so the element is not
             // selected with an unchecked index.
             PyVehicle::check_corner(i);
             PyVehicle::set_vec(v.wheel_positions[i], p);
           });
  // Changing the mass leaves the inertia property as it was, so set both to describe a heavier
  // car.
  c.field("mass", &PyVehicle::mass, "Chassis mass (kg).");
  c.field("cog_height", &PyVehicle::cog_height, "Height of the centre of mass (m).");
  // Assigning replaces the whole drivetrain, including whatever state the copy held when it was
  // read.
  c.prop(
      "drivetrain", "The drivetrain (a copy).", [](const PyVehicle& v) { return v.drivetrain; },
      bind::setter("drivetrain",
                   [](PyVehicle& v, PyDrivetrain d) { v.drivetrain = std::move(d); }));
  c.prop(
      "steering", "The steering (a copy).", [](const PyVehicle& v) { return v.steering; },
      bind::setter("steering", [](PyVehicle& v, PySteering s) { v.steering = s; }));
  // Copies nest here: to change a traction threshold, read stability, read its tcs, edit that,
  // assign it to the stability copy and then assign the copy to the car.
  c.prop(
      "stability", "The stability control (a copy).",
      [](const PyVehicle& v) { return v.stability; },
      bind::setter("stability", [](PyVehicle& v, PyStabilityControl s) { v.stability = s; }));
  c.field("gear_display", &PyVehicle::gear_display, "Current gear as shown, counted from 1.");
  // From here on, the explicit template argument picks the member, while the name and text are
  // what Python sees; keep the two in agreement.
  vec_prop<&PyVehicle::inertia>(c, "inertia", "Inertia tensor diagonal [Ixx, Iyy, Izz] (kg m^2).");
  vec_prop<&PyVehicle::position>(c, "position", "World position of the chassis [x, y, z] (m).");
  vec_prop<&PyVehicle::velocity>(c, "velocity", "Linear velocity [vx, vy, vz] (m/s).");
  vec_prop<&PyVehicle::orientation>(c, "orientation", "Orientation [roll, pitch, yaw] (rad).");
  vec_prop<&PyVehicle::angular_velocity>(c, "angular_velocity",
                                         "Angular velocity [wx, wy, wz] (rad/s).");
}
