// The `sph` submodule: PySphConfig presets and PySphSimulation.
#include "bind/bind.hpp"
#include "engine/fluids/sph/simulation.hpp"
#include "python/registry.hpp"

using kinetra::fluids::sph::PySphConfig;
using kinetra::fluids::sph::PySphSimulation;
using Vec = std::array<double, 3>;

// Exposes a particle-based fluid to Python: a preset configuration creates an empty simulation,
// particles are added to it, and step advances them by a time step the caller chooses. Particles
// are addressed by index, and the remaining calls read single particles, whole fields, summary
// values or neighbourhoods from that shared particle set. Some calls also edit it between steps by
// removing particles or changing velocities. Positions and velocities enter as three-element
// arrays, so the lambdas need no length test. Registration places both classes in one submodule.
BIND_CLASS(kinetra::fluids::sph::PySphConfig, "PySphConfig") {
  c.doc("Configuration of a weakly compressible SPH fluid; obtained from its presets.");
  c.static_method("water()", "Water: h 0.1, rest density 1000, stiffness 200, mass 0.02.",
                  [] { return PySphConfig::water(); });
  c.static_method("gas()", "Gas: h 0.2, rest density 1.2, stiffness 50, no gravity.",
                  [] { return PySphConfig::gas(); });
}

BIND_CLASS(kinetra::fluids::sph::PySphSimulation, "PySphSimulation") {
  // Pressure depends on the relative density, so the stiffness has the unit of pressure. Water
  // with k = 200 and rho0 = 1000 at density 1010 gives 200 * 0.01 = 2. The simulator in the world
  // submodule uses the absolute difference, so stiffness values do not carry over between the two.
  c.doc("Three-dimensional weakly compressible SPH fluid with pressure k (rho / rho0 - 1).");
  c.ctor("PySphSimulation(config)",
         [](const PySphConfig& config) { return PySphSimulation(config); });
  c.method("add_particle($self, pos)", "Add a particle at rest; returns its index.",
           [](PySphSimulation& s, Vec pos) { return s.add_particle(pos); });
  c.method(
      "add_particle_with_velocity($self, pos, vel)",
      "Add a particle with a velocity; returns its index.",
      [](PySphSimulation& s, Vec pos, Vec vel) { return s.add_particle_with_velocity(pos, vel); });
  c.method(
      "add_particles($self, positions)",
      "Add particles at rest; returns (start, end) of their indices.",
      [](PySphSimulation& s, std::vector<Vec> positions) { return s.add_particles(positions); });
  // Returns nothing, unlike add_particles, so read particle_count before and after if the new
  // range is needed. The count is a product: 10, 10, 10 adds 1000 particles, and a zero in any
  // direction adds none.
  c.method("add_particle_block($self, origin, nx, ny, nz, dx)",
           "Add a lattice of nx * ny * nz particles spaced dx from origin.",
           [](PySphSimulation& s, Vec origin, size_t nx, size_t ny, size_t nz, double dx) {
             s.add_particle_block(origin, nx, ny, nz, dx);
           });
  c.method("step($self, dt)", "Advance one step of length dt.",
           [](PySphSimulation& s, double dt) { s.step(dt); });
  c.method("time($self)", "Simulated time.", [](const PySphSimulation& s) { return s.time(); });
  c.method("step_count($self)", "Number of steps taken.",
           [](const PySphSimulation& s) { return s.step_count(); });
  c.method("particle_count($self)", "Number of particles.",
           [](const PySphSimulation& s) { return s.particle_count(); });
  // The None result doubles as an existence test. It is useful before set_velocity, which ignores
  // an absent index without telling the caller.
  c.method("position($self, i)", "Position of particle i, or None.",
           [](const PySphSimulation& s, size_t i) { return s.position(i); });
  c.method("velocity($self, i)", "Velocity of particle i, or None.",
           [](const PySphSimulation& s, size_t i) { return s.velocity(i); });
  c.method("density($self, i)", "Density of particle i, or None.",
           [](const PySphSimulation& s, size_t i) { return s.density(i); });
  c.method("set_velocity($self, i, vel)", "Set the velocity of particle i (ignored if absent).",
           [](PySphSimulation& s, size_t i, Vec vel) { s.set_velocity(i, vel); });
  // Particle i occupies entries 3i to 3i + 2, so particle 2 starts at entry 6. Velocities use the
  // same layout, which lets the two lists be read side by side.
  c.method("all_positions($self)", "Positions as a flat list x0, y0, z0, x1, ...",
           [](const PySphSimulation& s) { return s.all_positions(); });
  c.method("all_velocities($self)", "Velocities as a flat list.",
           [](const PySphSimulation& s) { return s.all_velocities(); });
  c.method("get_density_field($self)", "Densities in particle order.",
           [](const PySphSimulation& s) { return s.densities(); });
  c.method("get_pressure_field($self)", "Pressures in particle order.",
           [](const PySphSimulation& s) { return s.pressures(); });
  // The empty results are the neutral values of a maximum and a minimum search. With no particles
  // the pair is inverted, the minimum being inf and the maximum -inf, so check particle_count
  // before using them as a range.
  c.method("max_density($self)", "Largest density (-inf when empty).",
           [](const PySphSimulation& s) { return s.max_density(); });
  c.method("min_density($self)", "Smallest density (inf when empty).",
           [](const PySphSimulation& s) { return s.min_density(); });
  c.method("mean_density($self)", "Mean density (0.0 when empty).",
           [](const PySphSimulation& s) { return s.mean_density(); });
  // Population variance divides by the number of particles, not by one less. Densities 998 and
  // 1002 have mean 1000 and variance 4, where the sample variance would be 8.
  c.method("density_variance($self)", "Population variance of the densities.",
           [](const PySphSimulation& s) { return s.density_variance(); });
  c.method("kinetic_energy($self)", "Total kinetic energy.",
           [](const PySphSimulation& s) { return s.kinetic_energy(); });
  c.method("total_momentum($self)", "Total momentum [px, py, pz].",
           [](const PySphSimulation& s) { return s.total_momentum(); });
  c.method("center_of_mass($self)", "Mean position [x, y, z].",
           [](const PySphSimulation& s) { return s.center_of_mass(); });
  c.method("max_speed($self)", "Largest particle speed.",
           [](const PySphSimulation& s) { return s.max_speed(); });
  // The three minima come first and the three maxima after them, so the extent along x is entry 3
  // minus entry 0.
  c.method("particle_aabb($self)", "[xmin, ymin, zmin, xmax, ymax, zmax], or None when empty.",
           [](const PySphSimulation& s) { return s.particle_aabb(); });
  c.method("neighbors($self, i, r)", "Indices within distance r of particle i (i excluded).",
           [](const PySphSimulation& s, size_t i, double r) { return s.neighbors(i, r); });
  c.method("neighbor_count($self, i, r)", "Number of particles within distance r of particle i.",
           [](const PySphSimulation& s, size_t i, double r) { return s.neighbor_count(i, r); });
  c.method("closest_neighbor($self, i)", "(index, distance) of the nearest other particle.",
           [](const PySphSimulation& s, size_t i) { return s.closest_neighbor(i); });
  c.method("adaptive_h($self, i, k)", "Distance from particle i to its k-th nearest neighbour.",
           [](const PySphSimulation& s, size_t i, size_t k) { return s.adaptive_h(i, k); });
  // Being a median, the result is little moved by a few isolated particles whose neighbours are
  // far away, where a mean would be pulled up.
  c.method("global_adaptive_h($self, k)", "Median over the particles of adaptive_h(i, k).",
           [](const PySphSimulation& s, size_t k) { return s.global_adaptive_h(k); });
  // The comparison is strict: with threshold 20 a particle with 19 neighbours is marked and one
  // with 20 is not. A threshold of 0 marks nothing, because no count is below zero.
  c.method("detect_surface_particles($self, r, threshold)",
           "Per particle: fewer than `threshold` neighbours within r.",
           [](const PySphSimulation& s, double r, size_t threshold) {
             return s.detect_surface_particles(r, threshold);
           });
  // Pass the same r and threshold as in detect_surface_particles to get the same particles, here
  // as indices instead of one flag per particle.
  c.method("surface_particle_indices($self, r, threshold)",
           "Indices of the particles detect_surface_particles marks.",
           [](const PySphSimulation& s, double r, size_t threshold) {
             return s.surface_particle_indices(r, threshold);
           });
  // Do not keep particle indices across this call. After a removal an old index may name another
  // particle or none.
  c.method("remove_below_y($self, y_min)",
           "Remove the particles below y_min; returns how many were removed.",
           [](PySphSimulation& s, double y_min) { return s.remove_below_y(y_min); });
  // Scaling keeps the direction. With max_speed 2.5 the velocity (3, 4, 0), of speed 5, is halved
  // to (1.5, 2, 0); slower particles are left as they are.
  c.method("clamp_velocities($self, max_speed)", "Scale down every velocity faster than max_speed.",
           [](PySphSimulation& s, double max_speed) { s.clamp_velocities(max_speed); });
  // dv is a velocity change, not a momentum, so the particle mass plays no part in it. For 100
  // water particles of mass 0.02, a dv of 1 along x raises the total momentum by 2.
  c.method("apply_global_impulse($self, dv)", "Add dv to every velocity.",
           [](PySphSimulation& s, Vec dv) { s.apply_global_impulse(dv); });
}

namespace kinetra::python {

// Both classes are registered before the module is attached to the parent, so the parent receives
// a complete submodule.
void register_sph_module(Module& parent) {
  Module m = Module::create("sph");
  m.add_class<PySphConfig>();
  m.add_class<PySphSimulation>();
  parent.add_submodule(m);
}

}  // namespace kinetra::python
