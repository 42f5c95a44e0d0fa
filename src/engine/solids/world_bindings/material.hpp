// The world's bulk-material presets: elastic constants and density, optional plastic
// properties and viscosity, tagged with a behaviour class. Nothing ties the fields together.
#pragma once

#include <optional>
#include <string>

namespace kinetra::solids::world_bindings {

enum class MaterialClass : int { Elastic = 0, Plastic = 1, Viscous = 2 };

struct PyMaterial {
  std::string name;
  MaterialClass material_class = MaterialClass::Elastic;
  double young_modulus = 0.0;
  double poisson_ratio = 0.0;
  double density = 0.0;
  std::optional<double> yield_stress;
  std::optional<double> hardening_modulus;
  std::optional<double> viscosity;

  static PyMaterial elastic(std::string name, double young, double poisson, double density);
  static PyMaterial plastic(std::string name, double young, double poisson, double density,
                            double yield_stress, double hardening);
  static PyMaterial viscous_fluid(std::string name, double density, double viscosity);
  static PyMaterial steel();
  static PyMaterial aluminium();
  static PyMaterial rubber();
  static PyMaterial concrete();
  static PyMaterial titanium();
  static PyMaterial water();
  static PyMaterial air();

  double shear_modulus() const;
  double bulk_modulus() const;
  double lame_lambda() const;
  /// 0.0 unless the density is positive.
  double p_wave_speed() const;
};

}  // namespace kinetra::solids::world_bindings
