// Buoyant force and drag of spherical bodies in horizontal fluid regions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kinetra::utilities {

struct FluidVolume {
  std::array<double, 3> min{}, max{};
  double density = 0.0, surface_y = 0.0, linear_drag = 0.5, angular_drag = 0.1;
  uint32_t id = 0;
};

struct BuoyantBody {
  uint32_t id = 0;
  double radius = 0.0;
  std::array<double, 3> position{}, velocity{}, angular_velocity{};
  double mass = 0.0;
};

struct BuoyancyForce {
  std::array<double, 3> force{}, torque{};
  double submerged_fraction = 0.0;
};

struct BuoyancyWorld {
  std::vector<FluidVolume> fluids;
  double gravity = 9.81;
  uint64_t next_id = 0;  // wider than the ids: see issue_id

  uint32_t add_fluid(const std::array<double, 3>& min, const std::array<double, 3>& max,
                     double density, double surface_y) {
    return add_fluid_with_drag(min, max, density, surface_y, 0.5, 0.1);
  }
  uint32_t add_fluid_with_drag(const std::array<double, 3>& min, const std::array<double, 3>& max,
                               double density, double surface_y, double linear_drag,
                               double angular_drag);
  void remove_fluid(uint32_t id);
  /// Throws ValueError for a NaN radius of a body inside a fluid's horizontal range.
  std::vector<std::pair<uint32_t, BuoyancyForce>> apply(
      const std::vector<BuoyantBody>& bodies) const;
};

std::string buoyancy_forces_to_json(const std::vector<std::pair<uint32_t, BuoyancyForce>>& r);

}  // namespace kinetra::utilities
