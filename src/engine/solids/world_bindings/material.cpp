/*
 * Builds bulk-material records and derives elastic moduli and a wave speed from them. The plastic
 * and viscous factories go through elastic and then overwrite the class, and the named presets are
 * fixed calls to these factories. The derived values are recomputed from the public fields on each
 * call, so they follow later edits.
 */
#include "engine/solids/world_bindings/material.hpp"

#include <cmath>
#include <utility>

namespace kinetra::solids::world_bindings {

PyMaterial PyMaterial::elastic(std::string name, double young, double poisson, double density) {
  PyMaterial m;
  m.name = std::move(name);
  m.material_class = MaterialClass::Elastic;
  m.young_modulus = young;
  m.poisson_ratio = poisson;
  m.density = density;
  return m;
}

PyMaterial PyMaterial::plastic(std::string name, double young, double poisson, double density,
                               double yield_stress, double hardening) {
  PyMaterial m = elastic(std::move(name), young, poisson, density);
  // Must come after elastic(), which tags the record as Elastic.
  m.material_class = MaterialClass::Plastic;
  m.yield_stress = yield_stress;
  m.hardening_modulus = hardening;
  return m;
}

PyMaterial PyMaterial::viscous_fluid(std::string name, double density, double viscosity) {
  // Zero elastic constants make the shear and bulk moduli zero, so p_wave_speed gives 0.0 for
  // these fluids.
  PyMaterial m = elastic(std::move(name), 0.0, 0.0, density);
  m.material_class = MaterialClass::Viscous;
  m.viscosity = viscosity;
  return m;
}

PyMaterial PyMaterial::steel() { return elastic("Steel", 2e11, 0.3, 7850.0); }
PyMaterial PyMaterial::aluminium() { return elastic("Aluminium 6061", 6.9e10, 0.33, 2700.0); }
PyMaterial PyMaterial::rubber() { return elastic("Natural Rubber", 5e7, 0.49, 920.0); }
PyMaterial PyMaterial::concrete() { return elastic("Concrete", 3e10, 0.2, 2400.0); }
PyMaterial PyMaterial::titanium() { return elastic("Titanium Ti-6Al-4V", 1.14e11, 0.34, 4430.0); }
PyMaterial PyMaterial::water() {
  // The literal is split after the degree sign's UTF-8 bytes because C is a hex digit and would
  // otherwise be read as part of the \xB0 escape.
  return viscous_fluid(
      "Water (20\xC2\xB0"
      "C)",
      998.2, 0.001002);
}
PyMaterial PyMaterial::air() {
  return viscous_fluid(
      "Air (20\xC2\xB0"
      "C, 1 atm)",
      1.204, 1.81e-5);
}

double PyMaterial::shear_modulus() const { return young_modulus / ((poisson_ratio + 1.0) * 2.0); }

double PyMaterial::bulk_modulus() const {
  // The divisor shrinks to zero as Poisson's ratio nears 0.5. For rubber at 0.49 it is 0.06,
  // giving about 8.3e8 from a Young's modulus of 5e7.
  return young_modulus / ((1.0 - 2.0 * poisson_ratio) * 3.0);
}

double PyMaterial::lame_lambda() const {
  return young_modulus * poisson_ratio / ((1.0 - 2.0 * poisson_ratio) * (poisson_ratio + 1.0));
}

double PyMaterial::p_wave_speed() const {
  // The negated test also sends a NaN density to 0.0.
  if (!(density > 0.0)) return 0.0;
  // Square root of (4/3 G + K) / density; the steel preset gives about 5856.
  return std::sqrt((shear_modulus() * 1.3333333333333333 + bulk_modulus()) / density);
}

}  // namespace kinetra::solids::world_bindings
