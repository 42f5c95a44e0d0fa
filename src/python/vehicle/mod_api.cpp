// The `vehicle` submodule: its classes and functions, in registration order.
#include "python/registry.hpp"
#include "python/vehicle/types.hpp"

namespace kinetra::python {

// Builds the `vehicle` submodule in three stages: it creates an empty module, registers the
// classes and enums, then adds five free functions and attaches the result to the parent. The
// class registrations rely on the conversions declared in types.hpp. The functions hold no state:
// their lambdas capture nothing and forward plain doubles to the engine functions of the same
// names. Attaching comes last, so the parent receives a fully populated module.
void register_vehicle_module(Module& parent) {
  namespace v = kinetra::vehicle;
  Module m = Module::create("vehicle");
  m.add_class<v::PacejkaCoeffs>();
  m.add_class<v::FialaParams>();
  m.add_class<v::TireModelKind>();
  m.add_class<v::PyTireModel>();
  m.add_class<v::PyTireThermal>();
  m.add_class<v::EngineCurve>();
  m.add_class<v::DiffType>();
  m.add_class<v::PyDrivetrain>();
  m.add_class<v::PySteering>();
  m.add_class<v::TcsState>();
  m.add_class<v::AbsState>();
  m.add_class<v::EscState>();
  m.add_class<v::PyStabilityControl>();
  m.add_class<v::SuspensionKind>();
  m.add_class<v::PySuspension>();
  m.add_class<v::PyWheelDynamics>();
  m.add_class<v::PyVehicle>();
  m.add_class<v::TelemetrySample>();
  m.add_class<v::LapStats>();
  m.add_class<v::PyTelemetry>();
  m.add_class<v::TrackPoint>();
  m.add_class<v::PyRacingLine>();
  // B must be a per-degree stiffness although alpha is passed in radians: 0.1 rad enters the
  // formula as about 5.73 degrees.
  m.add_function("pacejka_fy(alpha, b, c, d, e)",
                 "Magic formula on the slip angle alpha (rad) in degrees: lateral force per unit "
                 "normal load.",
                 [](double alpha, double b, double c, double d, double e) {
                   return v::pacejka_fy(alpha, b, c, d, e);
                 });
  m.add_function("pacejka_fx(kappa, b, c, d, e)",
                 "Magic formula on the slip ratio kappa in percent: longitudinal force per unit "
                 "normal load.",
                 [](double kappa, double b, double c, double d, double e) {
                   return v::pacejka_fx(kappa, b, c, d, e);
                 });
  // Lateral velocity comes first, as in atan2(y, x). Both arguments are doubles, so a swapped call
  // still compiles.
  m.add_function("compute_slip_angle(vy, vx)",
                 "Slip angle (rad) from the contact point's lateral and longitudinal velocity; "
                 "0.0 when |vx| < 1e-4.",
                 [](double vy, double vx) { return v::compute_slip_angle(vy, vx); });
  m.add_function("compute_slip_ratio(wheel_speed, vehicle_speed)",
                 "Slip ratio from the tyre's peripheral speed and the vehicle's speed (m/s): "
                 "positive in drive slip, negative in brake slip.",
                 [](double w, double s) { return v::compute_slip_ratio(w, s); });
  // The pair keeps the order left, right when it is handed back.
  m.add_function("ackermann_angles(steer_angle, wheelbase, track_width)",
                 "(left, right) front wheel angles (rad) by Ackermann geometry.",
                 [](double a, double l, double t) { return v::ackermann_angles(a, l, t); });
  parent.add_submodule(m);
}

}  // namespace kinetra::python
