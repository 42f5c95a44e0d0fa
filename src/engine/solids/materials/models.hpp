// Closed-form constitutive laws: each record holds the parameters of one law and evaluates it.
// Nothing is validated; every formula keeps its documented evaluation order, so results are
// reproducible bit for bit.
#pragma once

#include <vector>

namespace kinetra::solids::materials {

/// Linear elasticity in plane stress. `density` is stored only.
struct PyElasticMaterial {
  double youngs_modulus = 0.0;
  double poisson_ratio = 0.0;
  double density = 0.0;

  /// [sxx, syy, txy] from [exx, eyy, gxy]; missing strain entries count as 0.0.
  std::vector<double> stress_from_strain(const std::vector<double>& strain) const;
  double strain_energy_density(const std::vector<double>& strain) const;
  double shear_modulus() const;
  double bulk_modulus() const;
};

struct PyHyperelasticMaterial {
  double c1 = 0.0;
  double c2 = 0.0;
  double bulk_modulus = 0.0;

  double strain_energy_neo_hookean(double i1_bar, double j) const;
  double strain_energy_mooney_rivlin(double i1_bar, double i2_bar, double j) const;
  double initial_shear_modulus() const;
};

/// Von Mises plasticity with linear isotropic hardening. `youngs_modulus` is stored only.
struct PyPlasticMaterial {
  double yield_stress = 0.0;
  double hardening_modulus = 0.0;
  double youngs_modulus = 0.0;

  double yield_function(double equivalent_stress, double accumulated_plastic_strain) const;
  double current_yield_stress(double accumulated_plastic_strain) const;
};

/// Basquin life with Miner's rule.
struct PyFatigueMaterial {
  double basquin_coefficient = 0.0;
  double basquin_exponent = 0.0;
  double endurance_limit = 0.0;

  double cycles_to_failure(double stress_amplitude) const;
  double miner_damage(double n_cycles, double stress_amplitude) const;
};

struct PyThermalMaterial {
  double conductivity = 0.0;
  double specific_heat = 0.0;
  double density = 0.0;

  double thermal_diffusivity() const;
  double heat_flux(double grad_t_magnitude) const;
};

/// Generalised Maxwell model as a Prony series; the two lists may differ in length.
struct PyViscoelasticMaterial {
  double equilibrium_modulus = 0.0;
  std::vector<double> prony_moduli;
  std::vector<double> prony_times;

  double relaxation_modulus(double t) const;
  double glassy_modulus() const;
};

struct PyDamageMaterial {
  double critical_energy_release = 0.0;
  double softening_slope = 0.0;
  double undamaged_modulus = 0.0;

  double damage_variable(double strain_energy) const;
  double effective_modulus(double strain_energy) const;
};

/// Norton creep with an Arrhenius factor exp(-T_act / T).
struct PyCreepMaterial {
  double norton_coefficient = 0.0;
  double norton_exponent = 0.0;
  double activation_temperature = 0.0;

  double creep_rate(double stress, double temp) const;
  double reference_creep_rate(double stress) const;
};

struct PyAcousticMaterial {
  double bulk_modulus = 0.0;
  double density = 0.0;

  double speed_of_sound() const;
  double impedance() const;
  double reflection_coefficient(const PyAcousticMaterial& other) const;
};

/// Two-phase mixing bounds; phase 1 is the matrix.
struct PyCompositeMaterial {
  double modulus1 = 0.0;
  double modulus2 = 0.0;
  double volume_fraction1 = 0.0;

  static double voigt_modulus(double vf1, double e1, double e2);
  static double reuss_modulus(double vf1, double e1, double e2);
  double hill_modulus() const;
  double hashin_shtrikman_lower() const;
};

}  // namespace kinetra::solids::materials
