#include "engine/solids/world_bindings/properties.hpp"

#include <cmath>

namespace kinetra::solids::world_bindings {

MaterialProperties MaterialProperties::steel() {
  return {"steel", 7850.0, 2e11, 0.3, 4e8, 0.0, 2.5e8};
}
MaterialProperties MaterialProperties::aluminium() {
  return {"aluminium", 2700.0, 6.9e10, 0.33, 3.1e8, 0.0, 2.76e8};
}
MaterialProperties MaterialProperties::concrete() {
  return {"concrete", 2400.0, 3e10, 0.2, 3e6, 0.0, 0.0};
}
MaterialProperties MaterialProperties::rubber() {
  return {"rubber", 1100.0, 1e7, 0.49, 2e7, 0.0, 0.0};
}
MaterialProperties MaterialProperties::water() {
  return {"water", 998.0, 0.0, 0.0, 0.0, 0.001002, 0.0};
}
MaterialProperties MaterialProperties::air() {
  return {"air", 1.204, 0.0, 0.0, 0.0, 0.00001825, 0.0};
}
MaterialProperties MaterialProperties::titanium() {
  return {"titanium", 4430.0, 1.14e11, 0.34, 9.5e8, 0.0, 8.8e8};
}

std::optional<MaterialProperties> MaterialProperties::lookup(std::string_view name) {
  // Of the full Unicode lower-case mapping only ASCII letters can produce these all-ASCII keys:
  // the non-ASCII characters that lower to ASCII (KELVIN SIGN to 'k'; capital I with dot above
  // to "i" plus a combining dot) cannot complete a key, so lowering ASCII alone decides equality.
  std::string low(name);
  for (char& ch : low)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (low == "steel") return steel();
  if (low == "aluminium" || low == "aluminum") return aluminium();
  if (low == "concrete") return concrete();
  if (low == "rubber") return rubber();
  if (low == "water") return water();
  if (low == "air") return air();
  if (low == "titanium") return titanium();
  return std::nullopt;
}

std::optional<double> MaterialProperties::p_wave_speed() const {
  const double e = youngs_modulus, rho = density, nu = poisson_ratio;
  if (e < 1.0 || rho < 1e-6) return std::nullopt;
  return std::sqrt(e * (1.0 - nu) / (rho * (1.0 + nu) * (1.0 - 2.0 * nu)));
}

std::optional<double> MaterialProperties::s_wave_speed() const {
  const double e = youngs_modulus, rho = density, nu = poisson_ratio;
  if (e < 1.0 || rho < 1e-6) return std::nullopt;
  return std::sqrt(e / (2.0 * (1.0 + nu)) / rho);
}

}  // namespace kinetra::solids::world_bindings
