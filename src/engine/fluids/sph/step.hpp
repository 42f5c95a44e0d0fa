// The weakly compressible SPH step shared by both particle simulators: poly6 density, spiky
// pressure gradient, Laplacian viscosity, gravity and semi-implicit Euler.
//
// Neighbours come from NeighbourLists, each particle's in ascending index order, so every density
// and force sum adds exactly the terms of the all-pairs loop in exactly its order. Where the
// lists cannot promise that (h not finite or not positive, a non-finite position, more particles
// than 32-bit indices), the all-pairs loop runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinetra::fluids::sph {

using Vec3 = std::array<double, 3>;

/// Squared distance with the operations (and so the rounding) of every sum the step adds.
inline double dist2(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

struct SphParams {
  double h = 0.1;
  double rest_density = 1000.0;
  double stiffness = 200.0;
  double viscosity = 0.01;
  Vec3 gravity{0.0, -9.81, 0.0};
  double particle_mass = 0.02;
};

/// k (rho / rho0 - 1) or k (rho - rho0).
enum class PressureLaw { Relative, Absolute };

/// The particle lists one step works on.
struct Particles {
  std::vector<Vec3> positions;
  std::vector<Vec3> velocities;
  std::vector<double> densities;
  std::vector<double> pressures;
};

/// Makes room for a lattice of nx * ny * nz more particles up front, so that a block too large to
/// hold fails at once (std::bad_alloc) instead of after filling memory.
void reserve_block(Particles& p, size_t nx, size_t ny, size_t nz);

/// Buffers reused from step to step (neighbour lists, accelerations); see workspace.hpp.
struct StepWorkspace;

/// Densities, pressures, accelerations and integration for one step of length dt (n > 0).
void sph_step(Particles& p, const SphParams& params, PressureLaw law, double dt, StepWorkspace& ws);

}  // namespace kinetra::fluids::sph
