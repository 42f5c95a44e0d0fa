// TriggerWorld and BuoyancyWorld.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bind/bind.hpp"
#include "engine/utilities/buoyancy.hpp"
#include "engine/utilities/trigger.hpp"

using kinetra::utilities::BuoyancyWorld;
using kinetra::utilities::TriggerWorld;
using V3 = std::array<double, 3>;
namespace bind = kinetra::bind;

// Two kinds of volume are bound with one pattern: register volumes, then pass the full list of
// bodies on each tick and read the results as JSON. The body tuples are unpacked into engine
// structs for the length of the call. TriggerWorld remembers which bodies are in which volumes, so
// its events depend on the tick before and update_json changes the world. BuoyancyWorld computes
// forces from the bodies and fluids alone and stays unchanged.
BIND_CLASS(TriggerWorld, "TriggerWorld") {
  namespace u = kinetra::utilities;
  c.doc("Sphere and box sensor volumes that report Enter, Stay and Exit events per tick.");
  c.ctor("TriggerWorld()", [] { return TriggerWorld{}; });
  // When off, a body that remains inside produces nothing between its Enter and its Exit.
  c.method("set_emit_stay($self, emit)", "Whether bodies that stay inside get Stay events.",
           [](TriggerWorld& w, bool emit) { w.emit_stay = emit; });
  c.method("add_sphere($self, center, radius, tags)", "Adds a sphere volume; returns its id.",
           [](TriggerWorld& w, V3 center, double radius, std::vector<std::string> tags) {
             // The engine takes the tags before the radius, the reverse of the Python order. The
             // tags are this call's own copy, so they can be moved.
             return w.add_sphere(center, std::move(tags), radius);
           });
  c.method("add_aabb($self, min, max, tags)", "Adds a box volume; returns its id.",
           [](TriggerWorld& w, V3 min, V3 max, std::vector<std::string> tags) {
             return w.add_aabb(min, max, std::move(tags));
           });
  // No Exit events follow for bodies that were inside, so a caller that pairs Enter with Exit must
  // drop those occupants itself.
  c.method("remove_volume($self, id)", "Removes a volume silently; True if it existed.",
           [](TriggerWorld& w, uint32_t id) { return w.remove_volume(id); });
  c.method("enable_volume($self, id)", "Enables a volume.",
           [](TriggerWorld& w, uint32_t id) { w.enable_volume(id); });
  // Occupancy recorded before the call stays in place, so disabling does not empty the volume as
  // removing it would.
  c.method("disable_volume($self, id)", "Disables a volume (its occupants are kept).",
           [](TriggerWorld& w, uint32_t id) { w.disable_volume(id); });
  c.method("volume_count($self)", "Number of volumes.",
           [](const TriggerWorld& w) { return w.volumes.size(); });
  // A body inside two overlapping volumes counts twice.
  c.method("active_occupancies($self)", "Number of (body, volume) pairs currently inside.",
           [](const TriggerWorld& w) { return w.active_occupancies(); });
  c.method("bodies_in($self, trigger_id)", "Body indices inside the volume (in no fixed order).",
           [](const TriggerWorld& w, uint32_t trigger_id) { return w.bodies_in(trigger_id); });
  c.method(
      "triggers_containing($self, body_index)", "Volume ids holding the body, entry order.",
      [](const TriggerWorld& w, uint64_t body_index) { return w.triggers_containing(body_index); });
  // Occupancy is remembered by the index in each tuple, so a body must keep its index from tick to
  // tick. If two bodies swap indices, the events are attributed to the wrong ones.
  c.method("update_json($self, tick, bodies)",
           "Tests the bodies (index, [x, y, z], radius, is_sleeping) against the volumes; JSON\n"
           "list of this tick's events.",
           [](TriggerWorld& w, uint64_t tick,
              std::vector<bind::Tuple<uint64_t, V3, double, bool>> bodies) {
             std::vector<u::TriggerBody> bs;
             bs.reserve(bodies.size());
             // The braces fill TriggerBody by position, so the tuple order (index, position,
             // radius, sleeping flag) must match the order of its members.
             for (const auto& b : bodies)
               bs.push_back({b.get<0>(), b.get<1>(), b.get<2>(), b.get<3>()});
             return u::trigger_events_to_json(w.update(tick, bs));
           });
}

BIND_CLASS(BuoyancyWorld, "BuoyancyWorld") {
  namespace u = kinetra::utilities;
  c.doc("Fluid volumes that give spherical bodies their buoyant force and drag.");
  c.ctor("BuoyancyWorld(gravity)", [](double gravity) {
    // Default-constructed with just gravity replaced; fluids are added afterwards.
    BuoyancyWorld w;
    w.gravity = gravity;
    return w;
  });
  // The surface height is separate from the box, so it need not equal the top of the box given by
  // max.
  c.method("add_fluid($self, min, max, density, surface_y)",
           "Adds a fluid with linear drag 0.5 and angular drag 0.1; returns its id.",
           [](BuoyancyWorld& w, V3 min, V3 max, double density, double surface_y) {
             return w.add_fluid(min, max, density, surface_y);
           });
  c.method("add_fluid_with_drag($self, min, max, density, surface_y, linear_drag, angular_drag)",
           "Adds a fluid with the given drag coefficients; returns its id.",
           [](BuoyancyWorld& w, V3 min, V3 max, double density, double surface_y,
              double linear_drag, double angular_drag) {
             return w.add_fluid_with_drag(min, max, density, surface_y, linear_drag, angular_drag);
           });
  c.method("remove_fluid($self, id)", "Removes every fluid with the id.",
           [](BuoyancyWorld& w, uint32_t id) { w.remove_fluid(id); });
  c.method("fluid_count($self)", "Number of fluids.",
           [](const BuoyancyWorld& w) { return w.fluids.size(); });
  // Bodies that no fluid reaches are left out, so the result can be shorter than the input. Match
  // entries by id, not by position in the list.
  c.method("compute_forces_json($self, bodies)",
           "Forces on the bodies (id, [x, y, z], radius, mass_kg, [vx, vy, vz]) that a fluid\n"
           "reaches, as JSON.",
           [](const BuoyancyWorld& w,
              std::vector<bind::Tuple<uint32_t, V3, double, double, V3>> bodies) {
             std::vector<u::BuoyantBody> bs;
             bs.reserve(bodies.size());
             for (const auto& b : bodies) {
               // Members are assigned by name, so this does not depend on their order in
               // BuoyantBody. The tuple order still matters: radius comes before mass, and both
               // are plain doubles that could be swapped unnoticed.
               u::BuoyantBody x;
               x.id = b.get<0>();
               x.position = b.get<1>();
               x.radius = b.get<2>();
               x.mass = b.get<3>();
               x.velocity = b.get<4>();
               bs.push_back(x);
             }
             // The world is const here, so nothing carries over: the caller applies the forces and
             // passes updated positions and velocities next time.
             return u::buoyancy_forces_to_json(w.apply(bs));
           });
}
