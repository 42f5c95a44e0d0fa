// A small fixed table of engineering materials, looked up by name, with elastic wave speeds.
// Its values are its own and differ from the world presets and the fem materials.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kinetra::solids::world_bindings {

struct MaterialProperties {
  std::string name;
  double density = 0.0;
  double youngs_modulus = 0.0;
  double poisson_ratio = 0.0;
  double tensile_strength = 0.0;
  double viscosity = 0.0;
  double yield_strength = 0.0;

  static MaterialProperties steel();
  static MaterialProperties aluminium();
  static MaterialProperties concrete();
  static MaterialProperties rubber();
  static MaterialProperties water();
  static MaterialProperties air();
  static MaterialProperties titanium();
  /// Case-insensitive and untrimmed; "aluminum" gives the aluminium preset.
  static std::optional<MaterialProperties> lookup(std::string_view name);

  /// None where E < 1 or density < 1e-6 (the fluids).
  std::optional<double> p_wave_speed() const;
  std::optional<double> s_wave_speed() const;
};

}  // namespace kinetra::solids::world_bindings
