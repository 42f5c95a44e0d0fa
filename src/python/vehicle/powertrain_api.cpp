// Engine curve, differential kind and drivetrain.
#include "python/vehicle/types.hpp"

namespace bind = kinetra::bind;
using kinetra::vehicle::DiffType;
using kinetra::vehicle::EngineCurve;
using kinetra::vehicle::PyDrivetrain;

// Exposes the engine and gearbox side of a car to Python. An EngineCurve maps engine speed to
// torque, and a PyDrivetrain holds one such curve together with its gears, clutch and engine
// speed. The usual path is to shift, call update_rpm with the wheel speed, then ask wheel_torque
// for the axle torque. Curves and ratio lists cross into Python as copies, so a change to one must
// be assigned back to take effect.
BIND_ENUM(kinetra::vehicle::DiffType, "DiffType", "Differential type.", "Open", "Lsd", "Locked")

BIND_CLASS(kinetra::vehicle::EngineCurve, "EngineCurve") {
  c.doc(
      "Engine torque curve: ascending engine-speed breakpoints (rpm) with a torque (N m) at "
      "each, a redline and an idle speed.");
  // torque[i] belongs to rpm[i], so the two lists need equal lengths and ascending speeds. Both
  // arrive by value and are moved into the curve.
  c.ctor("EngineCurve(rpm, torque, redline, idle)",
         [](std::vector<double> rpm, std::vector<double> torque, double redline, double idle) {
           return EngineCurve{std::move(rpm), std::move(torque), redline, idle};
         });
  // With a peak of 400 and a redline of 7000, the points are 240 at 0 rpm, 400 at 2100 and 4900,
  // and 320 at 7000.
  c.static_method("flat(peak_torque, redline)",
                  "A four-point curve: 60 % of the peak at 0 rpm, the peak from 30 % to 70 % of "
                  "the redline, 80 % at the redline; idle 800.",
                  [](double p, double r) { return EngineCurve::flat(p, r); });
  // On that 400 N m curve, 1050 rpm lies halfway between 240 and 400 and gives 320. Anything above
  // 7000 rpm also gives 320.
  c.method("torque_at($self, rpm)",
           "Torque (N m) at an engine speed, linear between breakpoints and held at the end "
           "values outside them.",
           [](const EngineCurve& e, double rpm) { return e.torque_at(rpm); });
  c.field("rpm", &EngineCurve::rpm, "Engine-speed breakpoints (a copy).");
  c.field("torque", &EngineCurve::torque, "Torque at each breakpoint (a copy).");
  c.field("redline", &EngineCurve::redline, "Highest engine speed.");
  c.field("idle", &EngineCurve::idle, "Idle engine speed.");
}

BIND_CLASS(kinetra::vehicle::PyDrivetrain, "PyDrivetrain") {
  c.doc(
      "Drivetrain: engine curve, gearbox, final drive, clutch and engine speed. Obtained from "
      "six_speed or from a car.");
  c.static_method("six_speed(peak_torque)",
                  "A six-speed gearbox behind a flat engine curve with this peak torque and a "
                  "7000 rpm redline, in second gear at 1000 rpm.",
                  [](double p) { return PyDrivetrain::six_speed(p); });
  c.method("upshift($self)", "Engages the next gear if there is one.",
           [](PyDrivetrain& d) { d.upshift(); });
  c.method("downshift($self)", "Engages the previous gear if there is one.",
           [](PyDrivetrain& d) { d.downshift(); });
  // The fallback of 1.0 keeps an out-of-range gear index from reading past the ratio list.
  c.method("current_ratio($self)",
           "Ratio of the engaged gear (1.0 when the gear index lies beyond the ratios).",
           [](const PyDrivetrain& d) { return d.current_ratio(); });
  // Takes a mutable drivetrain because the new speed is stored in it, whereas wheel_torque works
  // on a const one and changes nothing.
  c.method("update_rpm($self, wheel_angular_velocity)",
           "Sets the engine speed from the driven wheels' angular velocity (rad/s), held "
           "between idle and redline.",
           [](PyDrivetrain& d, double w) { d.update_rpm(w); });
  c.method("wheel_torque($self, throttle)",
           "Torque (N m) delivered to the driven axle for a throttle setting.",
           [](const PyDrivetrain& d, double t) { return d.wheel_torque(t); });
  // Setting redline on the returned curve alters the copy alone. Read the curve, edit it and
  // assign it back to change the drivetrain.
  c.prop(
      "engine_curve", "The engine torque curve (a copy).",
      [](const PyDrivetrain& d) { return d.engine_curve; },
      bind::setter("curve", [](PyDrivetrain& d, EngineCurve e) { d.engine_curve = std::move(e); }));
  // Appending to the returned list does not add a gear; the complete list has to be assigned.
  c.field("gear_ratios", &PyDrivetrain::gear_ratios, "Ratio of each gear, from gear 0 (a copy).",
          bind::set_name("ratios"));
  c.field("final_drive", &PyDrivetrain::final_drive, "Final drive ratio.");
  c.field("current_gear", &PyDrivetrain::current_gear, "Index of the engaged gear, from 0.");
  c.field("diff_type", &PyDrivetrain::diff_type, "Differential type.");
  c.field("clutch", &PyDrivetrain::clutch, "Clutch engagement, 0 open to 1 engaged.");
  c.field("engine_rpm", &PyDrivetrain::engine_rpm, "Current engine speed (rpm).");
  c.field("engine_inertia", &PyDrivetrain::engine_inertia, "Engine inertia (kg m^2).");
}
