// ForceFieldAabbRegion and ForceFieldSystem.
#include <array>

#include "bind/bind.hpp"
#include "engine/utilities/force_field.hpp"

using kinetra::utilities::ForceFieldAabbRegion;
using kinetra::utilities::ForceFieldSystem;
using V3 = std::array<double, 3>;

// Offers Python a box test and a collection of force fields; the two are independent, and no
// method bound here links a region to a field. Fields are added by kind, and the id returned then
// serves to enable, disable or remove them. The combined force is a query at a position and time,
// with the caller supplying the time.
BIND_CLASS(ForceFieldAabbRegion, "ForceFieldAabbRegion") {
  c.doc("Axis-aligned box that answers whether a point lies inside (bounds inclusive).");
  // The corners are stored as given, without sorting. If min exceeds max on some axis, no point
  // can satisfy both bounds.
  c.ctor("ForceFieldAabbRegion(min, max)", [](V3 min, V3 max) {
    return ForceFieldAabbRegion{min, max};
  });
  // A box from [0, 0, 0] to [1, 1, 1] contains the point [1, 1, 1].
  c.method("contains($self, point)", "Whether the point lies inside the box, faces included.",
           [](const ForceFieldAabbRegion& r, V3 point) { return r.contains(point); });
}

// All seven adders build a different field type and pass it to the same add call, so ids come from
// one sequence whatever the kind. Keep the returned id, as no method here lists them.
BIND_CLASS(ForceFieldSystem, "ForceFieldSystem") {
  namespace u = kinetra::utilities;
  c.doc(
      "Spatial force fields (uniform, radial, vortex, wind, explosion, turbulent) addressed by\n"
      "id and summed at a point and a time.");
  c.ctor("ForceFieldSystem()", [] { return ForceFieldSystem{}; });
  c.method("add_uniform($self, force)", "Adds a constant force; returns its id.",
           [](ForceFieldSystem& s, V3 force) { return s.add(u::Uniform{force}); });
  // With an exponent of 2, doubling the distance quarters the pull; an exponent of 0 makes it
  // independent of distance.
  c.method("add_radial_attract($self, center, strength, falloff_exp)",
           "Adds a pull toward the centre falling off as 1/r^falloff_exp; returns its id.",
           [](ForceFieldSystem& s, V3 center, double strength, double falloff_exp) {
             return s.add(u::RadialAttract{center, strength, falloff_exp});
           });
  // Has the same parameters as the attracting field; the direction is chosen by the field type, so
  // a positive strength suits both.
  c.method("add_radial_repel($self, center, strength, falloff_exp)",
           "Adds a push away from the centre falling off as 1/r^falloff_exp; returns its id.",
           [](ForceFieldSystem& s, V3 center, double strength, double falloff_exp) {
             return s.add(u::RadialRepel{center, strength, falloff_exp});
           });
  // The two strengths are separate: one drives the motion around the axis, the other the push
  // along it.
  c.method("add_vortex($self, center, axis, tangential_strength, axial_strength)",
           "Adds a swirl about an axis growing with the distance from it; returns its id.",
           [](ForceFieldSystem& s, V3 center, V3 axis, double tangential_strength,
              double axial_strength) {
             return s.add(u::Vortex{center, axis, tangential_strength, axial_strength});
           });
  c.method("add_wind($self, direction, base_speed)",
           "Adds a constant push along a direction; returns its id.",
           [](ForceFieldSystem& s, V3 direction, double base_speed) {
             return s.add(u::Wind{direction, base_speed});
           });
  // The start time must be on the same clock as the time given to force_at: with a start at 2.0, a
  // query at 2.5 sees a shell that has expanded for 0.5.
  c.method("add_explosion($self, center, peak_force, wave_speed, thickness, start_time)",
           "Adds an expanding Gaussian shell starting at start_time; returns its id.",
           [](ForceFieldSystem& s, V3 center, double peak_force, double wave_speed,
              double thickness, double start_time) {
             return s.add(u::Explosion{center, peak_force, wave_speed, thickness, start_time});
           });
  c.method("add_turbulent($self, base_force, amplitude, frequency)",
           "Adds a force oscillating per millimetre cell; returns its id.",
           [](ForceFieldSystem& s, V3 base_force, double amplitude, double frequency) {
             return s.add(u::Turbulent{base_force, amplitude, frequency});
           });
  c.method("enable($self, id)", "Enables the field.",
           [](ForceFieldSystem& s, size_t id) { s.enable(id); });
  // Reversible through enable, in contrast to remove.
  c.method("disable($self, id)", "Disables the field.",
           [](ForceFieldSystem& s, size_t id) { s.disable(id); });
  // The slot stays occupied so that ids held by callers keep naming the same fields. After adding
  // three fields and removing the middle one, the third is still reached by its original id.
  c.method("remove($self, id)", "Removes the field's effect for good; ids do not shift.",
           [](ForceFieldSystem& s, size_t id) { s.remove(id); });
  // Takes the system as const, so sampling many points at one time does not alter the fields.
  c.method("force_at($self, pos, time)", "Total force [fx, fy, fz] at a position and time.",
           [](const ForceFieldSystem& s, V3 pos, double time) { return s.force_at(pos, time); });
  // Three fields added and one removed still give 3; use active_count to learn how many are in
  // effect.
  c.method("len($self)", "Number of fields, removed ones included.",
           [](const ForceFieldSystem& s) { return s.entries.size(); });
  // Stays False even after all fields have been removed, because their entries remain.
  c.method("is_empty($self)", "Whether no field was ever added.",
           [](const ForceFieldSystem& s) { return s.entries.empty(); });
  c.method("active_count($self)", "Number of enabled fields with a non-zero scale.",
           [](const ForceFieldSystem& s) { return s.active_count(); });
}
