/*
 * Imposes boundary conditions on lattice Boltzmann grids by overwriting the populations of edge
 * cells. The moving wall and the inlet derive a density from a cell's present populations and
 * write back the equilibrium for that density and the wanted velocity. The outlet copies from the
 * neighbouring column instead, so its result depends on what that column holds when it is called.
 */
#include "engine/fluids/lbm/boundary.hpp"

#include <string>

#include "engine/common/errors.hpp"
#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::lbm {

void apply_moving_wall_3d(PyLbm3dSimulation& sim, uint64_t z_layer,
                          const std::vector<double>& vel) {
  // A layer beyond the grid is ignored, and fewer than three velocity components mean a wall at
  // rest.
  if (z_layer >= sim.nz()) return;
  double ux = 0.0, uy = 0.0, uz = 0.0;
  if (vel.size() >= 3) {
    ux = vel[0];
    uy = vel[1];
    uz = vel[2];
  }
  const uint64_t nx = sim.nx(), ny = sim.ny();
  for (uint64_t y = 0; y < ny; ++y) {
    for (uint64_t x = 0; x < nx; ++x) {
      const size_t c = x + nx * (y + ny * z_layer);
      double f[19];
      for (int i = 0; i < 19; ++i) f[i] = sim.population(c, i);
      const double rho = d3q19::density(f);
      double feq[19];
      // The floor of 0.01 also catches a NaN density, since that comparison is false.
      d3q19::equilibrium(rho > 0.01 ? rho : 0.01, ux, uy, uz, feq);
      for (int i = 0; i < 19; ++i) sim.set_population(c, i, feq[i]);
    }
  }
}

namespace {
// The rows 1 .. H - 2 need H >= 3 and a first column; H of 1 or 2 leaves the grid alone.
bool edge_rows(const PyLbmSimulation& sim, const char* what) {
  const uint64_t h = sim.height();
  // Tested before the width, so a grid this low returns quietly even with no columns.
  if (h == 1 || h == 2) return false;
  if (h == 0 || sim.width() == 0)
    throw Panic(std::string(what) + " needs at least one cell in rows 1 to height - 2");
  return true;
}
}  // namespace

void zou_he_velocity_inlet(PyLbmSimulation& sim, double ux_in) {
  if (!edge_rows(sim, "zou_he_velocity_inlet")) return;
  const uint64_t W = sim.width(), H = sim.height();
  for (uint64_t y = 1; y + 1 < H; ++y) {
    const size_t c = y * W;
    double f[9];
    for (int i = 0; i < 9; ++i) f[i] = sim.population(c, i);
    // Zou-He density from the populations: 0, 2 and 4 count once, 3, 6 and 7 twice. A sum of 0.9
    // with ux_in = 0.1 gives 0.9 / 0.9 = 1. ux_in must not be 1, where the divisor vanishes.
    const double rho = (f[0] + f[2] + f[4] + 2.0 * (f[3] + f[6] + f[7])) / (1.0 - ux_in);
    double feq[9];
    d2q9::equilibrium(rho, ux_in, 0.0, feq);
    for (int i = 0; i < 9; ++i) sim.set_population(c, i, feq[i]);
  }
}

void zou_he_pressure_outlet(PyLbmSimulation& sim) {
  if (!edge_rows(sim, "zou_he_pressure_outlet")) return;
  const uint64_t W = sim.width(), H = sim.height();
  for (uint64_t y = 1; y + 1 < H; ++y) {
    const size_t c = (W - 1) + y * W;  // c >= 1 since y >= 1
    // Copying the left neighbour gives a zero gradient across the outlet; no pressure value is
    // prescribed.
    for (int i = 0; i < 9; ++i) sim.set_population(c, i, sim.population(c - 1, i));
  }
}

}  // namespace kinetra::fluids::lbm
