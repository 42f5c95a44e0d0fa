// The `world` submodule's fluid classes: the periodic D2Q9 grid, the SPH simulator and their
// flat-array bindings.
#include "bind/bind.hpp"
#include "engine/fluids/world/bindings.hpp"
#include "engine/fluids/world/lbm_grid.hpp"
#include "engine/fluids/world/sph_sim.hpp"

using kinetra::fluids::world::PyLbmBinding;
using kinetra::fluids::world::PyLbmConfig;
using kinetra::fluids::world::PyLbmGrid;
using kinetra::fluids::world::PySphBinding;
using kinetra::fluids::world::PySphConfig;
using kinetra::fluids::world::PySphSim;
using Vec = std::array<double, 3>;

// Exposes a periodic lattice grid and a particle fluid to Python, each at two levels. The lower
// level is a simulator object built from a configuration and queried by cell or particle; the
// upper level is a binding over such a simulator that adds multi-step runs, summary values and
// flat number lists. At both levels a caller constructs, steps and then reads. The configuration
// classes share their Python names with those of the lbm and sph submodules but are different C++
// types with different bound members.
BIND_CLASS(kinetra::fluids::world::PyLbmConfig, "PyLbmConfig") {
  c.doc("Configuration of the world's periodic D2Q9 grid (lattice units).");
  c.ctor("PyLbmConfig(width, height, viscosity)",
         [](uint64_t w, uint64_t h, double nu) { return PyLbmConfig::make(w, h, nu); });
  c.field("width", &PyLbmConfig::width, "Number of cells along x.");
  c.field("height", &PyLbmConfig::height, "Number of cells along y.");
  c.field("viscosity", &PyLbmConfig::viscosity, "Kinematic viscosity in lattice units.");
  // Bound straight to the member, without the length-checking setter that the lbm submodule's
  // configuration uses for its own body_force.
  c.field("body_force", &PyLbmConfig::body_force, "Constant body force (Fx, Fy).");
  // At viscosity 0.01 the formula gives 1 / 0.53, about 1.887. Zero viscosity would give exactly
  // 2, the stability limit of BGK collision.
  c.method("omega($self)", "BGK relaxation rate 1 / (3 viscosity + 0.5).",
           [](const PyLbmConfig& s) { return s.omega(); });
  c.static_method("lid_driven_cavity()", "64 x 64 cells, viscosity 0.01, no force.",
                  [] { return PyLbmConfig::lid_driven_cavity(); });
}

// With every edge periodic, fluid leaving on the right enters again on the left, and likewise from
// top to bottom. No wall, lid or cell-kind call is bound, so a cavity configuration supplies only
// its size and viscosity here, and the flow on the grid stays periodic.
BIND_CLASS(kinetra::fluids::world::PyLbmGrid, "PyLbmGrid") {
  c.doc("Fully periodic D2Q9 lattice-Boltzmann grid with BGK collision and a body force.");
  c.ctor("PyLbmGrid(config)", [](const PyLbmConfig& config) { return PyLbmGrid(config); });
  c.method("step($self)", "Advance one time step.", [](PyLbmGrid& g) { g.step(); });
  c.method("width($self)", "Number of cells along x.",
           [](const PyLbmGrid& g) { return g.width(); });
  c.method("height($self)", "Number of cells along y.",
           [](const PyLbmGrid& g) { return g.height(); });
  c.method("step_count($self)", "Number of completed steps.",
           [](const PyLbmGrid& g) { return g.step_count(); });
  c.method("density_at($self, x, y)", "Density of cell (x, y); 0.0 outside the grid.",
           [](const PyLbmGrid& g, uint64_t x, uint64_t y) { return g.density_at(x, y); });
  c.method("velocity_at($self, x, y)", "Velocity [ux, uy] of cell (x, y).",
           [](const PyLbmGrid& g, uint64_t x, uint64_t y) { return g.velocity_at(x, y); });
  c.method("density_field($self)", "Densities of all cells in cell order.",
           [](const PyLbmGrid& g) { return g.density_field(); });
  // Holds 2 * width * height values, with cell k at entries 2k and 2k + 1. A 64 x 64 grid gives
  // 8192 numbers, against 4096 from density_field.
  c.method("velocity_field($self)", "Velocities of all cells, ux and uy per cell.",
           [](const PyLbmGrid& g) { return g.velocity_field(); });
}

BIND_CLASS(kinetra::fluids::world::PySphConfig, "PySphConfig") {
  c.doc("Configuration of the world's SPH simulator.");
  // No constructor is bound, so a custom fluid starts from this preset and is then described
  // through the fields below.
  c.static_method("water()", "Water: h 0.1, rest density 1000, stiffness 200, mass 0.02.",
                  [] { return PySphConfig::water(); });
  c.field("h", &PySphConfig::h, "Smoothing length (kernel radius).");
  c.field("rest_density", &PySphConfig::rest_density, "Rest density.");
  // The value multiplies an absolute density difference in this simulator, so its effect scales
  // with rest_density. Retune it when the rest density changes.
  c.field("stiffness", &PySphConfig::stiffness, "Pressure stiffness k.");
  c.field("viscosity", &PySphConfig::viscosity, "Viscosity coefficient.");
  c.field("gravity", &PySphConfig::gravity, "Gravitational acceleration [gx, gy, gz].");
  c.field("particle_mass", &PySphConfig::particle_mass, "Mass of every particle.");
}

// The pressure law lacks the division by rest density used in the sph submodule. For k = 200, rho0
// = 1000 and density 1010 it gives 200 * 10 = 2000, where the other law gives 2. The same preset
// numbers therefore describe a much stiffer fluid here.
BIND_CLASS(kinetra::fluids::world::PySphSim, "PySphSim") {
  c.doc("The world's weakly compressible SPH simulator with pressure k (rho - rho0).");
  c.ctor("PySphSim(config)", [](const PySphConfig& config) { return PySphSim(config); });
  // The lambda returns nothing, so the caller gets no index back. PySphBinding has add calls that
  // do return one.
  c.method("add_particle($self, pos)", "Add a particle at rest.",
           [](PySphSim& s, Vec pos) { s.add_particle(pos); });
  c.method("add_particle_block($self, origin, nx, ny, nz, dx)",
           "Add a lattice of nx * ny * nz particles spaced dx from origin.",
           [](PySphSim& s, Vec origin, size_t nx, size_t ny, size_t nz, double dx) {
             s.add_particle_block(origin, nx, ny, nz, dx);
           });
  c.method("step($self, dt)", "Advance one step of length dt.",
           [](PySphSim& s, double dt) { s.step(dt); });
  // The four per-particle getters share one convention: an index without a particle gives None
  // instead of an error, so test the result before doing arithmetic with it.
  c.method("position($self, i)", "Position of particle i, or None.",
           [](const PySphSim& s, size_t i) { return s.position(i); });
  c.method("velocity($self, i)", "Velocity of particle i, or None.",
           [](const PySphSim& s, size_t i) { return s.velocity(i); });
  c.method("density($self, i)", "Density of particle i, or None.",
           [](const PySphSim& s, size_t i) { return s.density(i); });
  c.method("pressure($self, i)", "Pressure of particle i, or None.",
           [](const PySphSim& s, size_t i) { return s.pressure(i); });
  // Three values per particle, so particle i starts at entry 3i and the list has 3 *
  // particle_count() entries.
  c.method("all_positions($self)", "Positions as a flat list x0, y0, z0, x1, ...",
           [](const PySphSim& s) { return s.all_positions(); });
  c.method("all_velocities($self)", "Velocities as a flat list.",
           [](const PySphSim& s) { return s.all_velocities(); });
  c.method("particle_count($self)", "Number of particles.",
           [](const PySphSim& s) { return s.particle_count(); });
  c.method("time($self)", "Simulated time.", [](const PySphSim& s) { return s.time(); });
  c.method("smoothing_length($self)", "The smoothing length h.",
           [](const PySphSim& s) { return s.smoothing_length(); });
  c.method("rest_density($self)", "The rest density.",
           [](const PySphSim& s) { return s.rest_density(); });
  c.method("particle_mass($self)", "The particle mass.",
           [](const PySphSim& s) { return s.particle_mass(); });
}

// Wraps the same kind of periodic grid as PyLbmGrid, and adds batch stepping, the mean density,
// the maximum speed and a speed list. Cell-by-cell reads are bound on PyLbmGrid instead.
BIND_CLASS(kinetra::fluids::world::PyLbmBinding, "PyLbmBinding") {
  c.doc("Flat-array access to a periodic D2Q9 grid.");
  // The three arguments leave no place for a body force. To drive the flow, set body_force on a
  // PyLbmConfig and use from_config.
  c.ctor("PyLbmBinding(width, height, viscosity)",
         [](uint64_t w, uint64_t h, double nu) { return PyLbmBinding::make(w, h, nu); });
  c.static_method("from_config(config)", "A binding over a grid built from a configuration.",
                  [](const PyLbmConfig& config) { return PyLbmBinding(config); });
  c.method("step($self)", "Advance one time step.", [](PyLbmBinding& b) { b.step(); });
  // Runs the whole loop in one call from Python, which avoids a language crossing per step. The
  // count is 32 bits wide, so a single call covers at most 4294967295 steps, while run in the lbm
  // submodule takes a 64-bit count.
  c.method("run_steps($self, n_steps)", "Advance n_steps time steps.",
           [](PyLbmBinding& b, uint32_t n) { b.run_steps(n); });
  c.method("cell_count($self)", "width * height.",
           [](const PyLbmBinding& b) { return b.cell_count(); });
  c.method("grid_width($self)", "Number of cells along x.",
           [](const PyLbmBinding& b) { return b.grid_width(); });
  c.method("grid_height($self)", "Number of cells along y.",
           [](const PyLbmBinding& b) { return b.grid_height(); });
  c.method("step_count($self)", "Number of completed steps.",
           [](const PyLbmBinding& b) { return b.step_count(); });
  // Collision and periodic streaming conserve mass, so this mean should stay constant apart from
  // rounding. A drift or a NaN is an early sign that the run has become unstable.
  c.method("mean_density($self)", "Mean cell density.",
           [](const PyLbmBinding& b) { return b.mean_density(); });
  c.method("max_speed($self)", "Largest cell speed.",
           [](const PyLbmBinding& b) { return b.max_speed(); });
  c.method("get_density_flat($self)", "Cell densities in cell order.",
           [](const PyLbmBinding& b) { return b.get_density_flat(); });
  // Components alternate instead of forming two separate blocks. In Python, every second entry
  // from 0 gives ux and every second entry from 1 gives uy.
  c.method("get_velocity_flat($self)", "ux, uy of every cell in cell order.",
           [](const PyLbmBinding& b) { return b.get_velocity_flat(); });
  c.method("get_speed_flat($self)", "Cell speeds in cell order.",
           [](const PyLbmBinding& b) { return b.get_speed_flat(); });
}

// Combines a simulator with list-based reads. Both factories start without particles, so add some
// before stepping or asking for averages.
BIND_CLASS(kinetra::fluids::world::PySphBinding, "PySphBinding") {
  c.doc("Flat-array access to the world's SPH simulator.");
  // Gives the same result as from_config with PySphConfig.water(). Use from_config when a field of
  // the preset has to change first.
  c.static_method("new_water()", "A binding over an empty simulator with the water values.",
                  [] { return PySphBinding(PySphConfig::water()); });
  c.static_method("from_config(config)", "A binding over an empty simulator with these values.",
                  [](const PySphConfig& config) { return PySphBinding(config); });
  c.method("step($self, dt)", "Advance one step of length dt.",
           [](PySphBinding& b, double dt) { b.step(dt); });
  // The same dt is used for the whole batch, so the simulated time grows by n_steps * dt: 100
  // steps of 0.001 cover 0.1. Split the run into smaller batches if dt has to adapt to max_speed.
  c.method("run_steps($self, n_steps, dt)", "Advance n_steps steps of length dt.",
           [](PySphBinding& b, uint32_t n, double dt) { b.run_steps(n, dt); });
  // Takes six separate numbers, position first and velocity second, where PySphSim takes a
  // three-element array. All six are doubles, so swapped arguments compile and run without
  // complaint; keep the order when changing the forwarding call.
  c.method("add_particle($self, x, y, z, vx, vy, vz)",
           "Add a particle with a velocity; returns its index.",
           [](PySphBinding& b, double x, double y, double z, double vx, double vy, double vz) {
             return b.add_particle(x, y, z, vx, vy, vz);
           });
  c.method(
      "add_particle_at($self, x, y, z)", "Add a particle at rest; returns its index.",
      [](PySphBinding& b, double x, double y, double z) { return b.add_particle_at(x, y, z); });
  c.method("particle_count($self)", "Number of particles.",
           [](const PySphBinding& b) { return b.particle_count(); });
  c.method("rest_density($self)", "The rest density.",
           [](const PySphBinding& b) { return b.rest_density(); });
  c.method("smoothing_length($self)", "The smoothing length h.",
           [](const PySphBinding& b) { return b.smoothing_length(); });
  c.method("mean_density($self)", "Mean particle density.",
           [](const PySphBinding& b) { return b.mean_density(); });
  c.method("max_speed($self)", "Largest particle speed.",
           [](const PySphBinding& b) { return b.max_speed(); });
  c.method("total_kinetic_energy($self)", "Total kinetic energy.",
           [](const PySphBinding& b) { return b.total_kinetic_energy(); });
  // Positions and velocities have three entries per particle, while densities, pressures and
  // speeds have one. Particle 2 is therefore at entries 6 to 8 here and at entry 2 in those lists.
  c.method("get_positions_flat($self)", "x0, y0, z0, x1, ... in particle order.",
           [](const PySphBinding& b) { return b.get_positions_flat(); });
  c.method("get_velocities_flat($self)", "vx0, vy0, vz0, vx1, ... in particle order.",
           [](const PySphBinding& b) { return b.get_velocities_flat(); });
  c.method("get_densities_flat($self)", "Densities in particle order.",
           [](const PySphBinding& b) { return b.get_densities_flat(); });
  // Read this together with get_densities_flat without a step or an added particle in between, so
  // that equal positions in the two lists describe the same particle and state.
  c.method("get_pressures_flat($self)", "Pressures in particle order.",
           [](const PySphBinding& b) { return b.get_pressures_flat(); });
  c.method("get_speeds_flat($self)", "Speeds in particle order.",
           [](const PySphBinding& b) { return b.get_speeds_flat(); });
}
