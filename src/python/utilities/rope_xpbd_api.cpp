// Rope and XpbdSolver.
#include <array>
#include <cstdint>

#include "bind/bind.hpp"
#include "engine/utilities/rope.hpp"
#include "engine/utilities/xpbd.hpp"

using kinetra::utilities::Rope;
using kinetra::utilities::XpbdSolver;
using V3 = std::array<double, 3>;

// A rope and a constraint solver are bound side by side and do not refer to each other here. The
// rope is laid out in full when constructed, and its other bindings just read it. The solver
// starts empty and is built up by calls: particles come first, because constraints name them by
// the indices add_particle returned. Then step moves the particles, and the position and velocity
// getters read them back by the same indices.
BIND_CLASS(Rope, "Rope") {
  c.doc("A rope of point links hanging straight down from a root point.");
  // Segments lie between links, so there is one fewer of them: 5 links spaced 0.5 apart give a
  // total length of 2.0.
  c.ctor("Rope(root, num_links, segment_length, mass_per_link)",
         [](V3 root, size_t num_links, double segment_length, double mass_per_link) {
           return Rope::create(root, num_links, segment_length, mass_per_link);
         });
  c.method("link_count($self)", "Number of links.", [](const Rope& r) { return r.link_count(); });
  c.method("segments($self)", "(start, end) positions of each pair of neighbouring links.",
           [](const Rope& r) { return r.segments(); });
  c.method("total_length($self)", "Sum of the distances between neighbouring links.",
           [](const Rope& r) { return r.total_length(); });
}

BIND_CLASS(XpbdSolver, "XpbdSolver") {
  c.doc(
      "Extended position-based dynamics: particles with soft distance and angle constraints,\n"
      "stepped in substeps under gravity.");
  c.ctor("XpbdSolver()", [] { return XpbdSolver{}; });
  c.method("set_gravity($self, gx, gy, gz)", "Sets gravity.",
           [](XpbdSolver& s, double gx, double gy, double gz) {
             s.gravity = {gx, gy, gz};
           });
  // Zero is accepted without an error and freezes the simulation.
  c.method("set_substeps($self, substeps)", "Sets the substeps per step (0: steps do nothing).",
           [](XpbdSolver& s, uint32_t substeps) { s.substeps = substeps; });
  // The mass is given as its inverse: a 2 kg particle takes 0.5, and 0 makes it immovable.
  c.method("add_particle($self, pos, inv_mass)", "Adds a particle at rest; returns its index.",
           [](XpbdSolver& s, V3 pos, double inv_mass) { return s.add_particle(pos, inv_mass); });
  // An inverse mass of 0 acts as infinite mass, so constraints cannot move the particle. The
  // former value is overwritten, so keep it elsewhere if it is needed again.
  c.method("pin_particle($self, idx)", "Sets the particle's inverse mass to 0.",
           [](XpbdSolver& s, size_t idx) { s.pin_particle(idx); });
  // Compliance is the inverse of stiffness: 0 asks for a rigid link, and larger values make it
  // softer.
  c.method("add_distance_constraint($self, a, b, rest_length, compliance)",
           "Adds a distance constraint; returns its index.",
           [](XpbdSolver& s, uint64_t a, uint64_t b, double rest_length, double compliance) {
             return s.add_distance_constraint(a, b, rest_length, compliance);
           });
  // The third index is called cc because c already names the class builder here.
  c.method(
      "add_angle_constraint($self, a, b, c, rest_angle, compliance)",
      "Adds an angle constraint at apex b; returns its index.",
      [](XpbdSolver& s, uint64_t a, uint64_t b, uint64_t cc, double rest_angle, double compliance) {
        return s.add_angle_constraint(a, b, cc, rest_angle, compliance);
      });
  c.method("step($self, dt)", "Advances the simulation by dt seconds.",
           [](XpbdSolver& s, double dt) { s.step(dt); });
  c.method("particle_position($self, idx)", "Position [x, y, z], or None.",
           [](const XpbdSolver& s, size_t idx) { return s.particle_position(idx); });
  // The result scales with the dt passed in: a move of 0.02 gives 2 for dt 0.01 but 1 for dt 0.02.
  c.method("particle_velocity($self, idx, dt)",
           "(position - prev_position) / dt; zeros for dt <= 0 or an unknown index.",
           [](const XpbdSolver& s, size_t idx, double dt) { return s.particle_velocity(idx, dt); });
  c.method("particle_count($self)", "Number of particles.",
           [](const XpbdSolver& s) { return s.particle_count(); });
  // Distance and angle constraints are counted together, as they share one list.
  c.method("constraint_count($self)", "Number of constraints.",
           [](const XpbdSolver& s) { return s.constraints.size(); });
  // Particle i occupies elements 3i to 3i + 2, so particle 2 starts at element 6.
  c.method("all_positions($self)", "Flat list x0, y0, z0, x1, ... of all positions.",
           [](const XpbdSolver& s) { return s.position; });
}
