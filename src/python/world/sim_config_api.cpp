// SimConfig: the Python face of the world's settings record.
#include "bind/bind.hpp"
#include "engine/world/config.hpp"
#include "python/world/types.hpp"

using kinetra::bind::as_tuple;
using kinetra::bind::Tuple;
using kinetra::world::PySimConfig;

// Exposes the simulation settings to Python through a wrapper that owns one record by value. The
// constructor and the gravity presets all build that record with `with_gravity`, so the other
// settings start from what that factory provides. The properties then read and write the owned
// record directly, which means an edit changes this object's record.
BIND_CLASS(kinetra::python::SimConfig, "SimConfig") {
  using kinetra::python::SimConfig;
  c.doc(
      "Simulation-wide configuration (gravity, solver settings, sleep thresholds).\n\n"
      "Create one through the static factory methods or the constructor:\n\n"
      "    cfg = SimConfig.earth_gravity()\n"
      "    cfg.solver_iterations = 16");
  // The defaults fill in gx, gy and gz in that order, so a call without arguments matches
  // `earth_gravity`. The -9.81 is written in both places and must be changed in both.
  c.ctor(
      "SimConfig(gx=0.0, gy=..., gz=0.0)",
      [](double gx, double gy, double gz) {
        return SimConfig{PySimConfig::with_gravity({gx, gy, gz})};
      },
      kinetra::bind::defaults(0.0, -9.81, 0.0));
  c.static_method("earth_gravity()", "Standard Earth gravity.", [] {
    return SimConfig{PySimConfig::with_gravity({0.0, -9.81, 0.0})};
  });
  c.static_method("zero_gravity()", "Zero gravity (space).", [] {
    return SimConfig{PySimConfig::with_gravity({0.0, 0.0, 0.0})};
  });
  c.static_method("moon_gravity()", "Lunar gravity, about one sixth of Earth's.", [] {
    // Against 9.81 the ratio is about 0.165, close to one sixth; as in the Earth preset, down is
    // negative y.
    return SimConfig{PySimConfig::with_gravity({0.0, -1.62, 0.0})};
  });
  // The getter builds a new tuple, so one component cannot be edited in place. Assign all three,
  // as in `cfg.gravity = (0.0, -5.0, 0.0)`; the setter converts them to the record's array form.
  c.prop(
      "gravity", "Gravity vector as `(gx, gy, gz)`.",
      [](const SimConfig& s) { return as_tuple(s.record.gravity); },
      kinetra::bind::setter("g", [](SimConfig& s, Tuple<double, double, double> g) {
        s.record.gravity = g.array();
      }));
  c.prop(
      "solver_iterations",
      "Constraint-solver iterations per step (default 8, increase for stability).",
      [](const SimConfig& s) { return s.record.solver_iterations; },
      kinetra::bind::setter("v", [](SimConfig& s, uint32_t v) { s.record.solver_iterations = v; }));
  // This flag is stored apart from the two thresholds, so switching sleep off and on again keeps
  // their values.
  c.prop(
      "sleep_enabled", "Whether sleeping is globally enabled.",
      [](const SimConfig& s) { return s.record.sleep_enabled; },
      kinetra::bind::setter("v", [](SimConfig& s, bool v) { s.record.sleep_enabled = v; }));
  c.prop(
      "linear_sleep_threshold", "Linear velocity threshold for sleep detection.",
      [](const SimConfig& s) { return s.record.linear_sleep_threshold; },
      kinetra::bind::setter("v",
                            [](SimConfig& s, double v) { s.record.linear_sleep_threshold = v; }));
  c.prop(
      "angular_sleep_threshold", "Angular velocity threshold for sleep detection.",
      [](const SimConfig& s) { return s.record.angular_sleep_threshold; },
      kinetra::bind::setter("v",
                            [](SimConfig& s, double v) { s.record.angular_sleep_threshold = v; }));
  c.prop(
      "ccd_enabled", "Whether continuous collision detection (CCD) is enabled.",
      [](const SimConfig& s) { return s.record.ccd_enabled; },
      kinetra::bind::setter("v", [](SimConfig& s, bool v) { s.record.ccd_enabled = v; }));
  // The literal is split after each escape because a hex escape absorbs all hex digits that
  // follow. Joined up, the digit 1 or 0 would become part of the escape instead of readable text.
  c.prop(
      "baumgarte_factor",
      "Baumgarte stabilisation factor (0\xE2\x80\x93"
      "1, typical 0.1\xE2\x80\x93"
      "0.3).",
      [](const SimConfig& s) { return s.record.baumgarte_factor; },
      kinetra::bind::setter("v", [](SimConfig& s, double v) { s.record.baumgarte_factor = v; }));
  // Only gravity and the iteration count are printed, so configurations that differ in other
  // settings can look identical.
  c.repr([](const SimConfig& s) {
    const auto& g = s.record.gravity;
    return kinetra::text::format("SimConfig(gravity=({:.3}, {:.3}, {:.3}), solver_iterations={})",
                                 g[0], g[1], g[2], s.record.solver_iterations);
  });
}
