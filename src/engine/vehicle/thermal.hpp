// Three-layer lumped thermal model of a tyre (surface, bulk, carcass) and its grip rating.
#pragma once

namespace kinetra::vehicle {

struct PyTireThermal {
  double surface_temp = 25.0;
  double bulk_temp = 25.0;
  double carcass_temp = 25.0;
  double ambient_temp = 25.0;
  double k_surface_bulk = 50.0;
  double k_bulk_carcass = 20.0;
  double k_carcass_ambient = 5.0;
  double optimal_temp = 90.0;
  double optimal_window = 20.0;

  // Heat capacities of the layers (J/K).
  static constexpr double kSurfaceCapacity = 390.0;
  static constexpr double kBulkCapacity = 2600.0;
  static constexpr double kCarcassCapacity = 6500.0;

  void update(double power, double dt);
  double grip_scale() const;
};

}  // namespace kinetra::vehicle
