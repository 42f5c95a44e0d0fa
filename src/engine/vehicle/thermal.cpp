/*
 * Passes heat from surface through bulk and carcass to ambient, and rates grip by surface
 * temperature alone.
 */
#include "engine/vehicle/thermal.hpp"

#include <cmath>

#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

void PyTireThermal::update(double power, double dt) {
  // Copied first so that all three layers advance from the same instant.
  const double ts = surface_temp, tb = bulk_temp, tc = carcass_temp;
  const double qsb = k_surface_bulk * (ts - tb);
  const double qbc = k_bulk_carcass * (tb - tc);
  const double qca = k_carcass_ambient * (tc - ambient_temp);
  surface_temp = ts + dt * (power - qsb) / kSurfaceCapacity;
  bulk_temp = tb + dt * (qsb - qbc) / kBulkCapacity;
  carcass_temp = tc + dt * (qbc - qca) / kCarcassCapacity;
}

double PyTireThermal::grip_scale() const {
  const double d = std::fabs(surface_temp - optimal_temp);
  const double w = optimal_window;
  if (0.5 * w >= d) return 1.0;
  // With the defaults, 110 degrees gives 1 - (20 - 10) / 20 = 0.5; the 0.3 floor starts 24 degrees
  // from optimal.
  return max_num(1.0 - (d - 0.5 * w) / w, 0.3);
}

}  // namespace kinetra::vehicle
