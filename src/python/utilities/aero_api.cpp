// AeroCoefficients, WingParams and AeroSystem.
#include <array>

#include "bind/bind.hpp"
#include "engine/utilities/aero.hpp"

namespace kinetra::python {
/// Python `AeroCoefficients`: the aerodynamic values of a wing.
struct AeroCoefficients {
  // The constructor below fills these by position. All four are doubles, so reordering them would
  // swap values without a compile error.
  double cl0, cl_slope, cd_const, air_density;
};
/// Python `WingParams`: a wing body's state and surface, the coefficients copied in.
struct WingParams {
  // Position and velocity describe the body, while the centre and normal of the surface are in
  // body coordinates and depend on the rotation for their direction in the world.
  std::array<double, 3> position, velocity, center_local, normal_local;
  double chord, span;
  // Flattened copies of the coefficients, so a wing keeps no link to the object it was built from.
  double cl0, cl_slope, cd_const, air_density;
  std::array<double, 9> rotation_flat;
};
}  // namespace kinetra::python

using kinetra::python::AeroCoefficients;
using kinetra::python::WingParams;
using kinetra::utilities::AeroSystem;
using V3 = std::array<double, 3>;
using M9 = std::array<double, 9>;

// Only a constructor is bound, so from Python this is a sealed bundle whose use is to be handed to
// WingParams.
BIND_CLASS(AeroCoefficients, "AeroCoefficients") {
  c.doc("Lift and drag coefficients of a wing and the density of its air.");
  c.ctor("AeroCoefficients(cl0, cl_slope, cd_const, air_density)",
         [](double cl0, double cl_slope, double cd_const, double air_density) {
           return AeroCoefficients{cl0, cl_slope, cd_const, air_density};
         });
}

// Also bound with a constructor alone: to change a value, build another one.
BIND_CLASS(WingParams, "WingParams") {
  c.doc("A wing body: its state, its surface in body coordinates and its coefficients.");
  c.ctor(
      "WingParams(position, velocity, center_local, normal_local, chord, span, aero, "
      "rotation_flat)",
      [](V3 position, V3 velocity, V3 center_local, V3 normal_local, double chord, double span,
         const AeroCoefficients& aero, M9 rotation_flat) {
        // Aggregate initialisation follows the field order of the struct, not the argument order.
        // One coefficient object can serve many wings, since its four numbers are copied here.
        return WingParams{position,     velocity, center_local,  normal_local,  chord,
                          span,         aero.cl0, aero.cl_slope, aero.cd_const, aero.air_density,
                          rotation_flat};
      });
}

// Collects bodies as entries and evaluates them together under one shared wind. Position, velocity
// and rotation are captured when a body is added, and no method bound here updates them. For
// moving bodies the caller therefore clears, adds them again with their new state and calls
// apply_json.
BIND_CLASS(AeroSystem, "AeroSystem") {
  namespace u = kinetra::utilities;
  c.doc("Drag of bluff bodies and lift and drag of wings under a global wind.");
  c.ctor("AeroSystem()", [] { return AeroSystem{}; });
  c.method("set_wind($self, wx, wy, wz)", "Sets the wind velocity.",
           [](AeroSystem& s, double wx, double wy, double wz) {
             // Replaces the previous wind instead of adding to it.
             s.wind = {wx, wy, wz};
           });
  c.method(
      "add_drag_body($self, position, velocity, drag_coeff, cross_section, air_density, "
      "rotation_flat)",
      "Adds a bluff body that feels quadratic drag.",
      [](AeroSystem& s, V3 position, V3 velocity, double drag_coeff, double cross_section,
         double air_density, M9 rotation_flat) {
        // Only the drag part and the motion state are filled in; the wing list stays as
        // constructed.
        u::AeroEntry e;
        e.body_drag = u::BodyDrag{drag_coeff, cross_section, air_density};
        e.position = position;
        e.velocity = velocity;
        e.rotation = rotation_flat;
        // No id is returned, so the caller matches results by order: the third body added is the
        // third item of the JSON list.
        s.entries.push_back(std::move(e));
      });
  c.method("add_wing_body($self, p)", "Adds a body with one wing built from a WingParams.",
           [](AeroSystem& s, const WingParams& p) {
             // The counterpart of the drag entry: one wing is attached and body_drag keeps its
             // default. A body that needs both effects takes two entries, whose forces and torques
             // the caller sums.
             u::AeroEntry e;
             u::WingSurface w;
             w.cl0 = p.cl0;
             w.cl_slope = p.cl_slope;
             w.cd_const = p.cd_const;
             w.center_local = p.center_local;
             w.normal_local = p.normal_local;
             w.chord = p.chord;
             w.span = p.span;
             w.air_density = p.air_density;
             e.wings.push_back(w);
             e.position = p.position;
             e.velocity = p.velocity;
             e.rotation = p.rotation_flat;
             s.entries.push_back(std::move(e));
           });
  // Keeping the wind lets a per-frame loop rebuild its bodies without setting the wind again.
  c.method("clear($self)", "Removes every entry; the wind stays.",
           [](AeroSystem& s) { s.entries.clear(); });
  c.method("entry_count($self)", "Number of entries.",
           [](const AeroSystem& s) { return s.entries.size(); });
  c.method("apply_json($self)", "JSON list of {force, torque} per entry, in insertion order.",
           [](const AeroSystem& s) { return s.apply_json(); });
}
