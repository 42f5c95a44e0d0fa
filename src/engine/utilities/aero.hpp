// Quadratic drag of bluff bodies and linear-lift wings under a global wind.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kinetra::utilities {

// Plain data for one aerodynamic pass: an entry couples a body's pose and velocity with an
// optional drag description and a list of wings, and the const apply() turns entries plus the
// shared wind into force and torque pairs.
struct WingSurface {
  double cl0 = 0.0, cl_slope = 0.0, cd_const = 0.0;
  std::array<double, 3> center_local{}, normal_local{};
  double chord = 0.0, span = 0.0, air_density = 0.0;
};

struct AeroForce {
  std::array<double, 3> force{}, torque{};
};

struct BodyDrag {
  // Has no default values, so a default-initialised BodyDrag holds indeterminate numbers; set all
  // three fields.
  double drag_coeff, cross_section, air_density;
};

struct AeroEntry {
  std::optional<BodyDrag> body_drag;
  std::vector<WingSurface> wings;
  std::array<double, 3> position{};
  std::array<double, 9> rotation{};
  std::array<double, 3> velocity{};
};

struct AeroSystem {
  std::vector<AeroEntry> entries;
  std::array<double, 3> wind{};

  std::vector<AeroForce> apply() const;
  /// [{"force":[..],"torque":[..]},...], compact.
  std::string apply_json() const;
};

}  // namespace kinetra::utilities
