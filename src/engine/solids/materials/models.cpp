/*
 * Evaluates closed-form material laws: elastic, hyperelastic, plastic, fatigue, thermal,
 * viscoelastic, damage, creep, acoustic and composite. Methods compute from parameters and
 * arguments and store nothing, so calls may come in any order. Some results build on others:
 * strain energy reuses the stress, fatigue damage the cycle count, the degraded modulus the damage
 * variable, and reflection both impedances. Parameters are not validated, so zero divisors and NaN
 * follow floating-point rules unless a branch catches them.
 */
#include "engine/solids/materials/models.hpp"

#include <cmath>
#include <limits>

namespace kinetra::solids::materials {
namespace {

// Lets a strain vector shorter than three components count as having zeros at the end.
double at_or_zero(const std::vector<double>& v, size_t i) { return i < v.size() ? v[i] : 0.0; }

}  // namespace

std::vector<double> PyElasticMaterial::stress_from_strain(const std::vector<double>& strain) const {
  const double e = youngs_modulus, nu = poisson_ratio;
  const double exx = at_or_zero(strain, 0), eyy = at_or_zero(strain, 1),
               gxy = at_or_zero(strain, 2);
  // Plane-stress stiffness; a Poisson ratio of 1 or -1 makes the divisor zero.
  const double c = e / (1.0 - nu * nu);
  const double sxx = c * (exx + nu * eyy);
  const double syy = c * (eyy + nu * exx);
  // (1 - nu) * c / 2 reduces to e / (2 (1 + nu)), the shear modulus, so gxy is the engineering
  // shear strain.
  const double txy = (1.0 - nu) * c * 0.5 * gxy;
  return {sxx, syy, txy};
}

double PyElasticMaterial::strain_energy_density(const std::vector<double>& strain) const {
  const std::vector<double> s = stress_from_strain(strain);
  const double exx = at_or_zero(strain, 0), eyy = at_or_zero(strain, 1),
               gxy = at_or_zero(strain, 2);
  return (gxy * s[2] + (eyy * s[1] + exx * s[0])) * 0.5;
}

double PyElasticMaterial::shear_modulus() const {
  return youngs_modulus / ((poisson_ratio + 1.0) * 2.0);
}

double PyElasticMaterial::bulk_modulus() const {
  return youngs_modulus / ((1.0 - 2.0 * poisson_ratio) * 3.0);
}

double PyHyperelasticMaterial::strain_energy_neo_hookean(double i1_bar, double j) const {
  const double dj = j - 1.0;
  return dj * dj * (bulk_modulus * 0.5) + (i1_bar - 3.0) * c1;
}

double PyHyperelasticMaterial::strain_energy_mooney_rivlin(double i1_bar, double i2_bar,
                                                           double j) const {
  const double dj = j - 1.0;
  return dj * dj * (bulk_modulus * 0.5) + ((i2_bar - 3.0) * c2 + (i1_bar - 3.0) * c1);
}

double PyHyperelasticMaterial::initial_shear_modulus() const { return (c1 + c2) * 2.0; }

double PyPlasticMaterial::current_yield_stress(double alpha) const {
  return alpha * hardening_modulus + yield_stress;
}

double PyPlasticMaterial::yield_function(double equivalent_stress, double alpha) const {
  return equivalent_stress - (alpha * hardening_modulus + yield_stress);
}

double PyFatigueMaterial::cycles_to_failure(double stress_amplitude) const {
  if (stress_amplitude <= endurance_limit) return std::numeric_limits<double>::infinity();
  // Inverts the power law: coefficient 1000, amplitude 500 and exponent 0.1 give 2^10 = 1024
  // cycles.
  return std::pow(basquin_coefficient / stress_amplitude, 1.0 / basquin_exponent);
}

double PyFatigueMaterial::miner_damage(double n_cycles, double stress_amplitude) const {
  const double nf = cycles_to_failure(stress_amplitude);
  // Returning early keeps an infinite n_cycles from turning into inf / inf, a NaN.
  if (std::isinf(nf)) return 0.0;
  return n_cycles / nf;
}

double PyThermalMaterial::thermal_diffusivity() const {
  return conductivity / (density * specific_heat);
}

double PyThermalMaterial::heat_flux(double g) const { return g * conductivity; }

double PyViscoelasticMaterial::relaxation_modulus(double t) const {
  // Only terms with both a modulus and a time count; extras in the longer list are ignored.
  const size_t n =
      prony_moduli.size() < prony_times.size() ? prony_moduli.size() : prony_times.size();
  // Adding -0.0 changes no value, so with no terms even the sign of a zero equilibrium modulus
  // survives.
  double sum = -0.0;
  for (size_t i = 0; i < n; ++i) sum += prony_moduli[i] * std::exp(-t / prony_times[i]);
  return sum + equilibrium_modulus;
}

double PyViscoelasticMaterial::glassy_modulus() const {
  double sum = -0.0;
  for (double e : prony_moduli) sum += e;
  return equilibrium_modulus + sum;
}

double PyDamageMaterial::damage_variable(double w) const {
  if (w <= 0.0) return 0.0;
  // With w = 30, critical 10 and slope -10 this is 20 / 40 = 0.5; below the critical value it is
  // negative and clamps to 0.
  double d = (w - critical_energy_release) / (std::fabs(softening_slope) + w);
  if (d < 0.0) d = 0.0;  // comparisons are false for NaN, which passes through
  if (d > 1.0) d = 1.0;
  return d;
}

double PyDamageMaterial::effective_modulus(double w) const {
  return (1.0 - damage_variable(w)) * undamaged_modulus;
}

double PyCreepMaterial::creep_rate(double stress, double temp) const {
  return std::pow(stress, norton_exponent) * norton_coefficient *
         std::exp(-activation_temperature / temp);
}

// Equals creep_rate at temp = 293, with the minus sign moved into the divisor.
double PyCreepMaterial::reference_creep_rate(double stress) const {
  return std::pow(stress, norton_exponent) * norton_coefficient *
         std::exp(activation_temperature / -293.0);
}

double PyAcousticMaterial::speed_of_sound() const { return std::sqrt(bulk_modulus / density); }

double PyAcousticMaterial::impedance() const { return std::sqrt(bulk_modulus / density) * density; }

double PyAcousticMaterial::reflection_coefficient(const PyAcousticMaterial& other) const {
  const double z1 = impedance(), z2 = other.impedance();
  return (z2 - z1) / (z1 + z2);
}

double PyCompositeMaterial::voigt_modulus(double vf1, double e1, double e2) {
  return e1 * vf1 + (1.0 - vf1) * e2;
}

double PyCompositeMaterial::reuss_modulus(double vf1, double e1, double e2) {
  const double d = (1.0 - vf1) / e2 + vf1 / e1;
  return d == 0.0 ? 0.0 : 1.0 / d;
}

// Mean of the Voigt and Reuss estimates: f = 0.5 with moduli 100 and 300 gives (200 + 150) / 2 =
// 175.
double PyCompositeMaterial::hill_modulus() const {
  const double f = volume_fraction1, e1 = modulus1, e2 = modulus2;
  const double v = (1.0 - f) * e2 + f * e1;
  const double d = (1.0 - f) / e2 + f / e1;
  const double r = d == 0.0 ? 0.0 : 1.0 / d;
  return (v + r) * 0.5;
}

double PyCompositeMaterial::hashin_shtrikman_lower() const {
  const double f = volume_fraction1;
  // A NaN modulus is passed over in picking the bounds: the other one is taken.
  double lo = modulus1, hi = modulus1;
  if (std::isnan(lo) || modulus2 < lo) lo = modulus2;
  if (std::isnan(hi) || modulus2 > hi) hi = modulus2;
  // Equal finite moduli make 1 / (hi - lo) infinite, so the added term vanishes and lo is
  // returned.
  return lo + (1.0 - f) / (f / (3.0 * lo) + 1.0 / (hi - lo));
}

}  // namespace kinetra::solids::materials
