// Cell kinds and the configuration records of the lattice-Boltzmann simulations.
#pragma once

#include <array>
#include <cstdint>

namespace kinetra::fluids::lbm {

/// The kind of one cell; only NoSlipWall changes the dynamics.
enum class LbmBoundary : int { Fluid = 0, NoSlipWall = 1, Periodic = 2, Inlet = 3, Outlet = 4 };

/// BGK relaxation rate of a kinematic viscosity.
inline double omega_of(double viscosity) { return 1.0 / (3.0 * viscosity + 0.5); }

/// max(v, floor), with a NaN giving the floor.
inline double floored(double v, double floor) { return v > floor ? v : floor; }

/// Configuration of a D2Q9 simulation.
struct PyLbmConfig {
  uint64_t width = 0;
  uint64_t height = 0;
  double viscosity = 1e-8;
  double init_density = 1.0;
  std::array<double, 2> body_force{0.0, 0.0};
  std::array<double, 2> init_velocity{0.0, 0.0};

  static PyLbmConfig make(uint64_t w, uint64_t h, double viscosity) {
    PyLbmConfig c;
    c.width = w;
    c.height = h;
    c.viscosity = floored(viscosity, 1e-8);
    return c;
  }
  static PyLbmConfig lid_driven_cavity() {
    PyLbmConfig c;
    c.width = 64;
    c.height = 64;
    c.viscosity = 0.01;
    return c;
  }
  static PyLbmConfig channel_flow() {
    PyLbmConfig c;
    c.width = 128;
    c.height = 32;
    c.viscosity = 0.01;
    c.body_force = {1e-4, 0.0};
    return c;
  }
  double omega() const { return omega_of(viscosity); }
};

/// Configuration of a D3Q19 simulation.
struct PyLbm3dConfig {
  uint64_t nx = 0, ny = 0, nz = 0;
  double viscosity = 1e-8;
  double init_density = 1.0;
  std::array<double, 3> body_force{0.0, 0.0, 0.0};
  std::array<double, 3> init_velocity{0.0, 0.0, 0.0};

  static PyLbm3dConfig make(uint64_t nx, uint64_t ny, uint64_t nz, double viscosity) {
    PyLbm3dConfig c;
    c.nx = nx;
    c.ny = ny;
    c.nz = nz;
    c.viscosity = floored(viscosity, 1e-8);
    return c;
  }
  static PyLbm3dConfig small() {
    PyLbm3dConfig c;
    c.nx = c.ny = c.nz = 8;
    c.viscosity = 0.1;
    return c;
  }
  double omega() const { return omega_of(viscosity); }
};

/// Nine relaxation rates for a multiple-relaxation-time collision; a stand-alone value.
struct MrtRelaxation {
  double s0 = 1.0, s1 = 1.4, s2 = 1.4, s3 = 1.0, s4 = 1.2, s5 = 1.0, s6 = 1.2, s7 = 1.0, s8 = 1.0;

  static MrtRelaxation from_viscosity(double viscosity) {
    MrtRelaxation r;
    r.s7 = r.s8 = omega_of(viscosity);
    return r;
  }
  std::array<double, 9> as_array() const { return {s0, s1, s2, s3, s4, s5, s6, s7, s8}; }
};

}  // namespace kinetra::fluids::lbm
