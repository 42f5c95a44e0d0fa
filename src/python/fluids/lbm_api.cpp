// The `lbm` submodule: cell kinds, configurations, the D2Q9 and D3Q19 simulations, statistics and
// the boundary functions.
#include "bind/bind.hpp"
#include "engine/fluids/lbm/boundary.hpp"
#include "engine/fluids/lbm/config.hpp"
#include "engine/fluids/lbm/d2q9.hpp"
#include "engine/fluids/lbm/d3q19.hpp"
#include "python/registry.hpp"

using kinetra::fluids::lbm::LbmBoundary;
using kinetra::fluids::lbm::LbmStats;
using kinetra::fluids::lbm::MrtRelaxation;
using kinetra::fluids::lbm::PyLbm3dConfig;
using kinetra::fluids::lbm::PyLbm3dSimulation;
using kinetra::fluids::lbm::PyLbmConfig;
using kinetra::fluids::lbm::PyLbmSimulation;
using Floats = std::vector<double>;

// Exposes the lattice-Boltzmann engine to Python by wrapping engine calls in small lambdas, so the
// numerical work and the state stay in C++ objects. A script builds a configuration, passes it to
// a simulation, optionally marks wall cells, then alternates stepping with reads of density,
// velocity and derived fields. The 2D and 3D simulations share the cell-kind enum but have
// separate configuration types. Read-only calls take the simulation by const reference, while
// stepping, boundary and reset calls take it by mutable reference. The registration function at
// the end gathers the classes and the free boundary functions into one submodule.
BIND_ENUM(kinetra::fluids::lbm::LbmBoundary, "LbmBoundary",
          "Kind of a lattice cell: Fluid, NoSlipWall (bounce-back), Periodic, Inlet or Outlet.",
          "Fluid", "NoSlipWall", "Periodic", "Inlet", "Outlet")

BIND_CLASS(kinetra::fluids::lbm::PyLbmConfig, "PyLbmConfig") {
  c.doc("Configuration of a D2Q9 lattice-Boltzmann simulation (lattice units).");
  c.ctor("PyLbmConfig(width, height, viscosity)",
         [](uint64_t w, uint64_t h, double nu) { return PyLbmConfig::make(w, h, nu); });
  // The preset covers only what a configuration holds. The moving lid is state of the simulation,
  // so a driven cavity also needs set_lid_velocity on the object built from it.
  c.static_method("lid_driven_cavity()", "64 x 64 cells, viscosity 0.01, no force.",
                  [] { return PyLbmConfig::lid_driven_cavity(); });
  c.static_method("channel_flow()", "128 x 32 cells, viscosity 0.01, body force (1e-4, 0).",
                  [] { return PyLbmConfig::channel_flow(); });
  // By this formula viscosity 0.01 gives 1 / 0.53, about 1.887. As viscosity falls towards 0 the
  // rate approaches 2, the upper stability limit of BGK collision, so low viscosities leave little
  // margin.
  c.method("omega($self)", "BGK relaxation rate 1 / (3 viscosity + 0.5).",
           [](const PyLbmConfig& s) { return s.omega(); });
  c.field("width", &PyLbmConfig::width, "Number of cells along x.");
  c.field("height", &PyLbmConfig::height, "Number of cells along y.");
  c.field("viscosity", &PyLbmConfig::viscosity, "Kinematic viscosity in lattice units.");
  c.field("init_density", &PyLbmConfig::init_density, "Density of every cell at creation.");
  // Bound as a property rather than a plain field so that a Python list of arbitrary length can be
  // checked before it is stored. The getter lambda returns by value, so changing an element of the
  // returned object does not reach the configuration; assign a whole new pair instead.
  c.prop(
      "body_force", "Constant body force density (Fx, Fy).",
      [](const PyLbmConfig& s) { return s.body_force; },
      kinetra::bind::setter("body_force", [](PyLbmConfig& s, Floats v) {
        // The size test must come before the indexing, because operator[] on a vector does no
        // bounds check. A shorter list leaves the old force in place without an error, and extra
        // elements are dropped: [1e-4, 0, 5] stores (1e-4, 0).
        if (v.size() >= 2) s.body_force = {v[0], v[1]};
      }));
  c.prop(
      "init_velocity", "Velocity of every cell at creation (ux, uy).",
      [](const PyLbmConfig& s) { return s.init_velocity; },
      kinetra::bind::setter("init_velocity", [](PyLbmConfig& s, Floats v) {
        // Follows the same length rule as body_force: [0.1] changes nothing, while [0.1, 0]
        // replaces both components together.
        if (v.size() >= 2) s.init_velocity = {v[0], v[1]};
      }));
}

BIND_CLASS(kinetra::fluids::lbm::PyLbmSimulation, "PyLbmSimulation") {
  c.doc(
      "Two-dimensional D2Q9 lattice-Boltzmann fluid: BGK collision, body force, optional lid, "
      "periodic streaming and bounce-back walls.");
  c.ctor("PyLbmSimulation(config)",
         [](const PyLbmConfig& config) { return PyLbmSimulation(config); });
  c.method("step($self)", "Advance one time step.", [](PyLbmSimulation& s) { s.step(); });
  c.method("run($self, steps)", "Advance `steps` time steps.",
           [](PyLbmSimulation& s, uint64_t steps) { s.run(steps); });
  // Cell kinds are overwritten, so the order of boundary calls matters. An inlet cell set on the
  // left border becomes a wall again if add_enclosing_walls runs afterwards; add the walls first,
  // then open the gaps.
  c.method(
      "set_boundary($self, x, y, btype)", "Set the kind of cell (x, y).",
      [](PyLbmSimulation& s, uint64_t x, uint64_t y, LbmBoundary b) { s.set_boundary(x, y, b); });
  c.method("get_boundary($self, x, y)", "Kind of cell (x, y), or None outside the grid.",
           [](const PyLbmSimulation& s, uint64_t x, uint64_t y) { return s.get_boundary(x, y); });
  c.method("add_top_wall($self)", "Make the top row a no-slip wall.",
           [](PyLbmSimulation& s) { s.add_top_wall(); });
  c.method("add_bottom_wall($self)", "Make the bottom row a no-slip wall.",
           [](PyLbmSimulation& s) { s.add_bottom_wall(); });
  // Corner cells belong to both a row and a column but count once. On a 64 x 64 grid the border is
  // 2 * 64 + 2 * 62 = 252 cells, leaving 3844 inside.
  c.method("add_enclosing_walls($self)", "Make the four border rows and columns no-slip walls.",
           [](PyLbmSimulation& s) { s.add_enclosing_walls(); });
  // Centre and radius are unsigned integers, so the circle is centred on a cell and its radius is
  // a whole number of cells.
  c.method("add_circular_obstacle($self, cx, cy, r)",
           "Make every cell within distance r of (cx, cy) a no-slip wall.",
           [](PyLbmSimulation& s, uint64_t cx, uint64_t cy, uint64_t r) {
             s.add_circular_obstacle(cx, cy, r);
           });
  // The optional parameter is what lets None reach the engine as "no lid", which differs from a
  // lid of velocity [0, 0]. The list is handed on whole, without the length test that the
  // configuration setters apply.
  c.method("set_lid_velocity($self, vel)",
           "Set the velocity imposed on the top row, or remove the lid with None.",
           [](PyLbmSimulation& s, std::optional<Floats> vel) { s.set_lid_velocity(vel); });
  c.method("get_lid_velocity($self)", "The lid velocity [ux, uy], or None.",
           [](const PyLbmSimulation& s) { return s.lid_velocity(); });
  // In the standard D2Q9 equilibrium, rho = 1 at zero velocity puts 4/9 in the rest population,
  // 1/9 in each of the four axis directions and 1/36 in each of the four diagonals, which sums to
  // 1.
  c.method("reset_to_equilibrium($self, rho, ux, uy)",
           "Set every cell to the equilibrium at density rho and velocity (ux, uy).",
           [](PyLbmSimulation& s, double rho, double ux, double uy) {
             s.reset_to_equilibrium(rho, ux, uy);
           });
  c.prop("width", "Number of cells along x.", [](const PyLbmSimulation& s) { return s.width(); });
  c.prop("height", "Number of cells along y.", [](const PyLbmSimulation& s) { return s.height(); });
  c.prop("step_count", "Number of completed steps.",
         [](const PyLbmSimulation& s) { return s.step_count(); });
  c.method("density_at($self, x, y)", "Density of cell (x, y); 0.0 outside the grid.",
           [](const PyLbmSimulation& s, uint64_t x, uint64_t y) { return s.density_at(x, y); });
  c.method("velocity_at($self, x, y)", "Velocity [ux, uy] of cell (x, y).",
           [](const PyLbmSimulation& s, uint64_t x, uint64_t y) { return s.velocity_at(x, y); });
  c.method("get_density_field($self)", "Densities of all cells in cell order.",
           [](const PyLbmSimulation& s) { return s.density_field(); });
  // The list holds two values per cell, so cell k occupies entries 2k and 2k + 1. It is therefore
  // twice as long as the density and speed lists, which hold one value per cell.
  c.method("get_velocity_field($self)", "Velocities of all cells, ux and uy per cell.",
           [](const PyLbmSimulation& s) { return s.velocity_field(); });
  c.method("speed_field($self)", "Speeds of all cells in cell order.",
           [](const PyLbmSimulation& s) { return s.speed_field(); });
  c.method("vorticity_field($self)", "Vorticity of the interior cells (0.0 on the border).",
           [](const PyLbmSimulation& s) { return s.vorticity_field(); });
  c.method("enstrophy($self)", "Sum of half the squared vorticity.",
           [](const PyLbmSimulation& s) { return s.enstrophy(); });
  // The caller supplies omega; it is not read from the simulation, so pass the omega() of the
  // configuration the simulation was built from. The viscosity follows as (1 / omega - 0.5) / 3.
  // With height 32, maximum speed 0.1 and viscosity 0.01 the result is 0.1 * 16 / 0.01 = 160.
  c.method("reynolds_number($self, omega)",
           "Reynolds number from the maximum speed, half the height and the viscosity of omega.",
           [](const PyLbmSimulation& s, double omega) { return s.reynolds_number(omega); });
  // Speeds are in lattice units, where sound travels at 1 / sqrt(3), about 0.577. The method
  // models nearly incompressible flow only well below that, which makes this a useful health
  // check: 0.1 is about Mach 0.17.
  c.method("max_speed($self)", "Largest speed over the non-wall cells.",
           [](const PyLbmSimulation& s) { return s.max_speed(); });
  c.method("mean_density($self)", "Mean density over the non-wall cells.",
           [](const PyLbmSimulation& s) { return s.mean_density(); });
  c.method("wall_cell_count($self)", "Number of NoSlipWall cells.",
           [](const PyLbmSimulation& s) { return s.wall_cell_count(); });
  // This and wall_cell_count each match one kind. They add up to width * height only when no cell
  // is Periodic, Inlet or Outlet.
  c.method("fluid_cell_count($self)", "Number of Fluid cells.",
           [](const PyLbmSimulation& s) { return s.fluid_cell_count(); });
  c.method("collect_stats($self)", "Summary values of the current state.",
           [](const PyLbmSimulation& s) { return s.collect_stats(); });
}

BIND_CLASS(kinetra::fluids::lbm::PyLbm3dConfig, "PyLbm3dConfig") {
  c.doc("Configuration of a D3Q19 lattice-Boltzmann simulation (lattice units).");
  c.ctor("PyLbm3dConfig(nx, ny, nz, viscosity)",
         [](uint64_t nx, uint64_t ny, uint64_t nz, double nu) {
           return PyLbm3dConfig::make(nx, ny, nz, nu);
         });
  c.static_method("small()", "8 x 8 x 8 cells, viscosity 0.1.",
                  [] { return PyLbm3dConfig::small(); });
  // The formula is the same as in 2D, since both lattices have a squared sound speed of 1/3. The
  // viscosity 0.1 of small() gives 1 / 0.8 = 1.25.
  c.method("omega($self)", "BGK relaxation rate 1 / (3 viscosity + 0.5).",
           [](const PyLbm3dConfig& s) { return s.omega(); });
  c.field("nx", &PyLbm3dConfig::nx, "Number of cells along x.");
  c.field("ny", &PyLbm3dConfig::ny, "Number of cells along y.");
  c.field("nz", &PyLbm3dConfig::nz, "Number of cells along z.");
  c.field("viscosity", &PyLbm3dConfig::viscosity, "Kinematic viscosity in lattice units.");
  c.field("init_density", &PyLbm3dConfig::init_density, "Density of every cell at creation.");
  c.prop(
      "body_force", "Constant body force density (Fx, Fy, Fz).",
      [](const PyLbm3dConfig& s) { return s.body_force; },
      kinetra::bind::setter("body_force", [](PyLbm3dConfig& s, Floats v) {
        // Three components are required here, so a two-element list that suits the 2D
        // configuration is ignored and the old force stays.
        if (v.size() >= 3) s.body_force = {v[0], v[1], v[2]};
      }));
  // The offset matters when comparing the first readings with the value set. With init_velocity
  // (0.1, 0, 0) and body_force (0.001, 0, 0), the cells start at 0.101 along x.
  c.prop(
      "init_velocity", "Initial velocity (ux, uy, uz); cells start at it plus the body force.",
      [](const PyLbm3dConfig& s) { return s.init_velocity; },
      kinetra::bind::setter("init_velocity", [](PyLbm3dConfig& s, Floats v) {
        if (v.size() >= 3) s.init_velocity = {v[0], v[1], v[2]};
      }));
}

BIND_CLASS(kinetra::fluids::lbm::PyLbm3dSimulation, "PyLbm3dSimulation") {
  c.doc(
      "Three-dimensional D3Q19 lattice-Boltzmann fluid: BGK collision, body force, periodic "
      "streaming and bounce-back walls.");
  c.ctor("PyLbm3dSimulation(config)",
         [](const PyLbm3dConfig& config) { return PyLbm3dSimulation(config); });
  c.method("step($self)", "Advance one time step.", [](PyLbm3dSimulation& s) { s.step(); });
  c.method("run($self, steps)", "Advance `steps` time steps.",
           [](PyLbm3dSimulation& s, uint64_t steps) { s.run(steps); });
  c.method("density_at($self, x, y, z)", "Density of cell (x, y, z); 0.0 outside the grid.",
           [](const PyLbm3dSimulation& s, uint64_t x, uint64_t y, uint64_t z) {
             return s.density_at(x, y, z);
           });
  c.method("velocity_at($self, x, y, z)", "Velocity [ux, uy, uz] of cell (x, y, z).",
           [](const PyLbm3dSimulation& s, uint64_t x, uint64_t y, uint64_t z) {
             return s.velocity_at(x, y, z);
           });
  c.method("dimensions($self)", "The grid size (nx, ny, nz).",
           [](const PyLbm3dSimulation& s) { return s.dimensions(); });
  c.method("get_boundary($self, x, y, z)", "Kind of cell (x, y, z), or None outside the grid.",
           [](const PyLbm3dSimulation& s, uint64_t x, uint64_t y, uint64_t z) {
             return s.get_boundary(x, y, z);
           });
  c.method("set_boundary($self, x, y, z, btype)", "Set the kind of cell (x, y, z).",
           [](PyLbm3dSimulation& s, uint64_t x, uint64_t y, uint64_t z, LbmBoundary b) {
             s.set_boundary(x, y, z, b);
           });
  c.method("density_field($self)", "Densities of all cells in cell order.",
           [](const PyLbm3dSimulation& s) { return s.density_field(); });
  c.prop("step_count", "Number of completed steps.",
         [](const PyLbm3dSimulation& s) { return s.step_count(); });
}

BIND_CLASS(kinetra::fluids::lbm::MrtRelaxation, "MrtRelaxation") {
  c.doc("Nine relaxation rates of a multiple-relaxation-time collision on the D2Q9 lattice.");
  // The constructor and from_viscosity make the same engine call, so they give identical rates for
  // the same viscosity.
  c.ctor("MrtRelaxation(viscosity)", [](double nu) { return MrtRelaxation::from_viscosity(nu); });
  c.static_method("from_viscosity(viscosity)", "Rates for a kinematic viscosity.",
                  [](double nu) { return MrtRelaxation::from_viscosity(nu); });
  // The position in the array matches the digit in the field name, so index 7 is s7.
  c.method("as_array($self)", "The nine rates s0 .. s8.",
           [](const MrtRelaxation& s) { return s.as_array(); });
  c.field("s0", &MrtRelaxation::s0, "Rate of the density moment.");
  c.field("s1", &MrtRelaxation::s1, "Rate of the energy moment.");
  c.field("s2", &MrtRelaxation::s2, "Rate of the energy-square moment.");
  c.field("s3", &MrtRelaxation::s3, "Rate of the x momentum.");
  c.field("s4", &MrtRelaxation::s4, "Rate of the x energy flux.");
  c.field("s5", &MrtRelaxation::s5, "Rate of the y momentum.");
  c.field("s6", &MrtRelaxation::s6, "Rate of the y energy flux.");
  c.field("s7", &MrtRelaxation::s7, "Rate of the diagonal stress.");
  // In the standard D2Q9 moment model the two stress rates, s7 and s8, set the shear viscosity,
  // both being 1 / (3 viscosity + 0.5). Density and momentum are conserved by collision, so s0, s3
  // and s5 do not affect an unforced collision.
  c.field("s8", &MrtRelaxation::s8, "Rate of the off-diagonal stress.");
}

// Python gets these objects from PyLbmSimulation.collect_stats; no constructor is bound. The
// properties have getters but no setters, so a collected result is read-only from Python, and
// later steps call for a new collect_stats.
BIND_CLASS(kinetra::fluids::lbm::LbmStats, "LbmStats") {
  c.doc("Summary values of a D2Q9 simulation at the time they were collected.");
  c.prop("step_count", "Completed steps.", [](const LbmStats& s) { return s.step_count; });
  c.prop("mean_density", "Mean density of the non-wall cells.",
         [](const LbmStats& s) { return s.mean_density; });
  c.prop("max_speed", "Largest speed of the non-wall cells.",
         [](const LbmStats& s) { return s.max_speed; });
  c.prop("enstrophy", "Sum of half the squared vorticity.",
         [](const LbmStats& s) { return s.enstrophy; });
  c.prop("fluid_cell_count", "Number of Fluid cells.",
         [](const LbmStats& s) { return s.fluid_cell_count; });
  c.prop("wall_cell_count", "Number of NoSlipWall cells.",
         [](const LbmStats& s) { return s.wall_cell_count; });
}

namespace kinetra::python {

// Fills the submodule completely before attaching it to the parent. A new class bound above
// becomes reachable from Python only once it has an add_class line here.
void register_lbm_module(Module& parent) {
  Module m = Module::create("lbm");
  m.add_class<LbmBoundary>();
  m.add_class<PyLbmConfig>();
  m.add_class<PyLbmSimulation>();
  m.add_class<PyLbm3dConfig>();
  m.add_class<PyLbm3dSimulation>();
  m.add_class<MrtRelaxation>();
  m.add_class<LbmStats>();
  // The free functions act on a simulation once per call and are separate from step(). Collision
  // and streaming rewrite the populations, so a lasting wall condition needs the call repeated
  // between single steps; run(n) does not return to Python in between. The name fluids::lbm
  // resolves through the enclosing kinetra namespace.
  m.add_function("apply_moving_wall_3d(sim, z_layer, vel)",
                 "Set one z layer of a D3Q19 simulation to equilibrium at the wall velocity.",
                 [](PyLbm3dSimulation& sim, uint64_t z_layer, Floats vel) {
                   fluids::lbm::apply_moving_wall_3d(sim, z_layer, vel);
                 });
  // Only the x component is a parameter; the y component is fixed at zero.
  m.add_function(
      "zou_he_velocity_inlet(sim, ux_in)",
      "Prescribe the velocity (ux_in, 0) on the left column of a D2Q9 simulation.",
      [](PyLbmSimulation& sim, double ux_in) { fluids::lbm::zou_he_velocity_inlet(sim, ux_in); });
  // Takes no pressure or density argument, since the outlet values come from the flow itself
  // through the zero-gradient condition.
  m.add_function("zou_he_pressure_outlet(sim)",
                 "Give the right column of a D2Q9 simulation a zero gradient.",
                 [](PyLbmSimulation& sim) { fluids::lbm::zou_he_pressure_outlet(sim); });
  parent.add_submodule(m);
}

}  // namespace kinetra::python
