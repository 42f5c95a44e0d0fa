// Inflow, outflow and moving-wall conditions that rewrite chosen cells between steps.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/fluids/lbm/d2q9.hpp"
#include "engine/fluids/lbm/d3q19.hpp"

namespace kinetra::fluids::lbm {

/// Sets the layer z = z_layer to equilibrium at velocity vel (rest when vel has fewer than three).
void apply_moving_wall_3d(PyLbm3dSimulation& sim, uint64_t z_layer, const std::vector<double>& vel);
/// Prescribes (ux_in, 0) on the left column, rows 1 .. height - 2.
void zou_he_velocity_inlet(PyLbmSimulation& sim, double ux_in);
/// Copies each cell's predecessor in cell order into the right column, rows 1 .. height - 2.
void zou_he_pressure_outlet(PyLbmSimulation& sim);

}  // namespace kinetra::fluids::lbm
