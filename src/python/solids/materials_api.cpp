// The `materials` submodule: ten closed-form constitutive laws.
#include <vector>

#include "bind/bind.hpp"
#include "engine/solids/materials/models.hpp"
#include "python/registry.hpp"

namespace mat = kinetra::solids::materials;
using Floats = std::vector<double>;

// Exposes ten independent constitutive laws to Python as the `materials` submodule. Each class
// holds a few parameters, and its methods evaluate a formula from those parameters and the
// arguments of the call. The bound methods take the object by const reference, so load history
// such as plastic strain or summed damage stays with the caller. The classes share no state; only
// the acoustic law takes a second object, of its own type. register_materials_module collects them
// into the submodule.
BIND_CLASS(mat::PyElasticMaterial, "PyElasticMaterial") {
  using M = mat::PyElasticMaterial;
  c.doc("Linear elastic isotropic material in plane stress.");
  c.ctor("PyElasticMaterial(youngs_modulus, poisson_ratio, density)",
         [](double e, double nu, double rho) {
           return M{e, nu, rho};
         });
  // Engineering shear is twice the tensor shear, so a tensor component of 0.001 is passed as
  // 0.002. A short list such as [0.001] means stretching along x with eyy and gxy held at 0, which
  // is not the same as uniaxial stress.
  c.method("stress_from_strain($self, strain)",
           "Stress [sxx, syy, txy] of the strain [exx, eyy, gxy] (engineering shear strain; "
           "missing entries count as 0).",
           [](const M& m, Floats strain) { return m.stress_from_strain(strain); });
  // Expects the same strain layout as stress_from_strain. The law is linear, so energy grows with
  // the square of strain: doubling each entry gives four times the density.
  c.method("strain_energy_density($self, strain)", "Strain-energy density of a strain (J/m^3).",
           [](const M& m, Floats strain) { return m.strain_energy_density(strain); });
  // G = E / (2 (1 + nu)): E = 200 GPa with nu = 0.25 gives 80 GPa.
  c.method("shear_modulus($self)", "Shear modulus G (Pa).",
           [](const M& m) { return m.shear_modulus(); });
  c.method("bulk_modulus($self)", "Bulk modulus K (Pa).",
           [](const M& m) { return m.bulk_modulus(); });
  c.field("youngs_modulus", &M::youngs_modulus, "Young's modulus E (Pa).");
  c.field("poisson_ratio", &M::poisson_ratio, "Poisson's ratio.");
  c.field("density", &M::density, "Mass density (kg/m^3); stored only.");
}

BIND_CLASS(mat::PyHyperelasticMaterial, "PyHyperelasticMaterial") {
  using M = mat::PyHyperelasticMaterial;
  c.doc("Hyperelastic strain energy of NeoHookean and Mooney-Rivlin form.");
  // Three plain doubles are matched by position, so a swapped pair raises no type error. The same
  // holds for the other constructors in this file, whose argument orders differ.
  c.ctor("PyHyperelasticMaterial(c1, c2, bulk_modulus)", [](double c1, double c2, double k) {
    return M{c1, c2, k};
  });
  // The invariant must already have its volume part removed: i1_bar = I1 * J^(-2/3). Doubling all
  // lengths gives I1 = 12 and J = 8, hence i1_bar = 12 / 4 = 3, the undeformed value, so the
  // change counts as purely volumetric.
  c.method("strain_energy_neo_hookean($self, i1_bar, j)",
           "NeoHookean strain-energy density from the isochoric first invariant and the "
           "volume ratio.",
           [](const M& m, double i1, double j) { return m.strain_energy_neo_hookean(i1, j); });
  // The second invariant is scaled by J^(-4/3). For the same doubling of lengths I2 = 48 and J =
  // 8, which gives i2_bar = 48 / 16 = 3.
  c.method("strain_energy_mooney_rivlin($self, i1_bar, i2_bar, j)",
           "Mooney-Rivlin strain-energy density from the isochoric invariants and the volume "
           "ratio.",
           [](const M& m, double i1, double i2, double j) {
             return m.strain_energy_mooney_rivlin(i1, i2, j);
           });
  // With C1 = 0.3 MPa and C2 = 0.1 MPa the result is 0.8 MPa.
  c.method("initial_shear_modulus($self)", "Initial shear modulus 2 (C1 + C2) (Pa).",
           [](const M& m) { return m.initial_shear_modulus(); });
  c.field("c1", &M::c1, "First Mooney-Rivlin constant, also the NeoHookean parameter (Pa).");
  c.field("c2", &M::c2, "Second Mooney-Rivlin constant (Pa).");
  c.field("bulk_modulus", &M::bulk_modulus, "Bulk modulus (Pa).");
}

BIND_CLASS(mat::PyPlasticMaterial, "PyPlasticMaterial") {
  using M = mat::PyPlasticMaterial;
  c.doc("Von Mises plasticity with linear isotropic hardening.");
  c.ctor("PyPlasticMaterial(yield_stress, hardening_modulus, youngs_modulus)",
         [](double sy, double h, double e) {
           return M{sy, h, e};
         });
  // Compares the stress with the hardened yield stress. For a yield stress of 250 MPa, a hardening
  // modulus of 1 GPa and a plastic strain of 0.01 the limit is 260 MPa, so an equivalent stress of
  // 270 MPa gives +10 MPa.
  c.method("yield_function($self, equivalent_stress, accumulated_plastic_strain)",
           "Positive while yielding, zero or negative while elastic (Pa).",
           [](const M& m, double s, double a) { return m.yield_function(s, a); });
  // The accumulated plastic strain is an argument, not a member, so the caller tracks it from step
  // to step and passes the current total.
  c.method("current_yield_stress($self, accumulated_plastic_strain)",
           "Yield stress after hardening (Pa).",
           [](const M& m, double a) { return m.current_yield_stress(a); });
  c.field("yield_stress", &M::yield_stress, "Initial yield stress (Pa).");
  c.field("hardening_modulus", &M::hardening_modulus, "Hardening modulus (Pa).");
  c.field("youngs_modulus", &M::youngs_modulus, "Young's modulus (Pa); stored only.");
}

BIND_CLASS(mat::PyFatigueMaterial, "PyFatigueMaterial") {
  using M = mat::PyFatigueMaterial;
  c.doc("Basquin fatigue life with Miner's damage rule.");
  c.ctor("PyFatigueMaterial(basquin_coefficient, basquin_exponent, endurance_limit)",
         [](double a, double b, double se) {
           return M{a, b, se};
         });
  // Infinity is a normal result here, so code that prints or averages lives must allow for it. The
  // limit itself is included: with an endurance limit of 100 MPa, an amplitude of exactly 100 MPa
  // never fails.
  c.method("cycles_to_failure($self, stress_amplitude)",
           "Cycles to failure; infinity at or below the endurance limit.",
           [](const M& m, double s) { return m.cycles_to_failure(s); });
  // Miner's ratio n / N: 1000 cycles at an amplitude that lasts 100000 give 0.01. The object does
  // not add up the blocks; the caller sums the increments, and the rule puts failure at a total of
  // 1.
  c.method("miner_damage($self, n_cycles, stress_amplitude)",
           "Damage increment of a block of cycles.",
           [](const M& m, double n, double s) { return m.miner_damage(n, s); });
  c.field("basquin_coefficient", &M::basquin_coefficient, "Stress intercept at one cycle (Pa).");
  c.field("basquin_exponent", &M::basquin_exponent, "Basquin exponent.");
  c.field("endurance_limit", &M::endurance_limit, "Endurance limit (Pa).");
}

BIND_CLASS(mat::PyThermalMaterial, "PyThermalMaterial") {
  using M = mat::PyThermalMaterial;
  c.doc("Heat conduction properties.");
  c.ctor("PyThermalMaterial(conductivity, specific_heat, density)",
         [](double k, double cp, double rho) {
           return M{k, cp, rho};
         });
  // k / (rho cp): 50 W/(m K), 8000 kg/m^3 and 500 J/(kg K) give 1.25e-5 m^2/s. This is where
  // specific heat and density matter; a steady flux depends on conductivity alone.
  c.method("thermal_diffusivity($self)", "Thermal diffusivity (m^2/s).",
           [](const M& m) { return m.thermal_diffusivity(); });
  // Works on the magnitude of the gradient, so the direction of the flow, from hot to cold, is
  // left to the caller.
  c.method("heat_flux($self, grad_t_magnitude)", "Heat flux of a temperature gradient (W/m^2).",
           [](const M& m, double g) { return m.heat_flux(g); });
  c.field("conductivity", &M::conductivity, "Thermal conductivity (W/(m K)).");
  c.field("specific_heat", &M::specific_heat, "Specific heat (J/(kg K)).");
  c.field("density", &M::density, "Mass density (kg/m^3).");
}

BIND_CLASS(mat::PyViscoelasticMaterial, "PyViscoelasticMaterial") {
  using M = mat::PyViscoelasticMaterial;
  c.doc("Generalised Maxwell relaxation modulus given as a Prony series.");
  // The two lists are parallel: entry i of the moduli decays with entry i of the times, so keep
  // them equally long. They arrive by value and are moved into the object, which avoids a second
  // copy.
  c.ctor("PyViscoelasticMaterial(equilibrium_modulus, prony_moduli, prony_times)",
         [](double e_inf, Floats moduli, Floats times) {
           return M{e_inf, std::move(moduli), std::move(times)};
         });
  // Each term decays as exp(-t / tau). With an equilibrium modulus of 1, one amplitude of 2 and a
  // time of 10, the modulus is 3 at t = 0 and about 1.74 at t = 10.
  c.method("relaxation_modulus($self, t)", "Relaxation modulus at time t (Pa).",
           [](const M& m, double t) { return m.relaxation_modulus(t); });
  // Equals the relaxation modulus at t = 0, the equilibrium modulus plus the sum of the
  // amplitudes.
  c.method("glassy_modulus($self)", "Instantaneous modulus (Pa).",
           [](const M& m) { return m.glassy_modulus(); });
  c.field("equilibrium_modulus", &M::equilibrium_modulus, "Long-term modulus (Pa).");
  // When replacing this list, replace prony_times to match, since the terms are paired by index.
  c.field("prony_moduli", &M::prony_moduli, "Prony amplitudes (Pa).");
  c.field("prony_times", &M::prony_times, "Prony relaxation times (s).");
}

BIND_CLASS(mat::PyDamageMaterial, "PyDamageMaterial") {
  using M = mat::PyDamageMaterial;
  c.doc("Isotropic scalar continuum damage.");
  c.ctor("PyDamageMaterial(critical_energy_release, softening_slope, undamaged_modulus)",
         [](double gc, double s, double e0) {
           return M{gc, s, e0};
         });
  // Damage follows from the energy passed in. For damage that must not heal on unloading, pass the
  // largest energy reached so far rather than the current one.
  c.method("damage_variable($self, strain_energy)", "Damage in [0, 1] of a strain-energy density.",
           [](const M& m, double w) { return m.damage_variable(w); });
  // Scales the undamaged modulus by 1 - d: damage of 0.25 on 200 GPa leaves 150 GPa.
  c.method("effective_modulus($self, strain_energy)", "Damaged modulus (Pa).",
           [](const M& m, double w) { return m.effective_modulus(w); });
  c.field("critical_energy_release", &M::critical_energy_release,
          "Threshold strain-energy density (J/m^3).");
  c.field("softening_slope", &M::softening_slope, "Softening slope (Pa per unit damage).");
  c.field("undamaged_modulus", &M::undamaged_modulus, "Undamaged modulus (Pa).");
}

BIND_CLASS(mat::PyCreepMaterial, "PyCreepMaterial") {
  using M = mat::PyCreepMaterial;
  c.doc("Norton power-law creep with an Arrhenius temperature factor.");
  c.ctor("PyCreepMaterial(norton_coefficient, norton_exponent, activation_temperature)",
         [](double a, double n, double t) {
           return M{a, n, t};
         });
  // `temp` is an absolute temperature in kelvin, because the Arrhenius factor divides by it.
  // Stress enters as a power: with an exponent of 5, doubling it multiplies the rate by 32.
  c.method("creep_rate($self, stress, temp)", "Secondary creep strain rate (1/s).",
           [](const M& m, double s, double t) { return m.creep_rate(s, t); });
  c.method("reference_creep_rate($self, stress)", "Creep rate at 293 K (1/s).",
           [](const M& m, double s) { return m.reference_creep_rate(s); });
  // Its unit depends on the exponent, since stress is raised to that power; changing the exponent
  // means fitting this value again.
  c.field("norton_coefficient", &M::norton_coefficient, "Norton coefficient.");
  c.field("norton_exponent", &M::norton_exponent, "Norton exponent.");
  c.field("activation_temperature", &M::activation_temperature,
          "Activation energy over the gas constant (K).");
}

BIND_CLASS(mat::PyAcousticMaterial, "PyAcousticMaterial") {
  using M = mat::PyAcousticMaterial;
  c.doc("Acoustic properties of a fluid.");
  c.ctor("PyAcousticMaterial(bulk_modulus, density)", [](double k, double rho) {
    return M{k, rho};
  });
  // sqrt(K / rho): 2.25 GPa and 1000 kg/m^3 give 1500 m/s. Multiplied by the density, that is an
  // impedance of 1.5e6 Pa s/m.
  c.method("speed_of_sound($self)", "Speed of sound (m/s).",
           [](const M& m) { return m.speed_of_sound(); });
  c.method("impedance($self)", "Acoustic impedance (Pa s/m).",
           [](const M& m) { return m.impedance(); });
  // Depends on the two impedances alone: equal ones reflect nothing, and a ratio of 1 to 3 gives a
  // magnitude of 0.5. Exchanging the two materials flips the sign.
  c.method("reflection_coefficient($self, other)",
           "Pressure reflection coefficient at an interface with another material.",
           [](const M& m, const M& other) { return m.reflection_coefficient(other); });
  c.field("bulk_modulus", &M::bulk_modulus, "Bulk modulus (Pa).");
  c.field("density", &M::density, "Mass density (kg/m^3).");
}

BIND_CLASS(mat::PyCompositeMaterial, "PyCompositeMaterial") {
  using M = mat::PyCompositeMaterial;
  c.doc("Two-phase mixing bounds of a composite.");
  c.ctor("PyCompositeMaterial(modulus1, modulus2, volume_fraction1)",
         [](double e1, double e2, double f) {
           return M{e1, e2, f};
         });
  // The object parameter is unnamed because its own moduli and fraction are not read; the result
  // comes from the arguments. With vf1 = 0.5, e1 = 100 and e2 = 300 the mean is 200.
  c.method(
      "voigt_modulus($self, vf1, e1, e2)", "Upper (parallel) bound of the arguments (Pa).",
      [](const M&, double vf1, double e1, double e2) { return M::voigt_modulus(vf1, e1, e2); });
  // Averages the compliances instead of the moduli: the arguments 0.5, 100 and 300 give 150.
  c.method(
      "reuss_modulus($self, vf1, e1, e2)", "Lower (series) bound of the arguments (Pa).",
      [](const M&, double vf1, double e1, double e2) { return M::reuss_modulus(vf1, e1, e2); });
  // Takes no arguments and so uses the stored phases. An object built from 100, 300 and 0.5
  // returns (200 + 150) / 2 = 175.
  c.method("hill_modulus($self)", "Mean of the Voigt and Reuss bounds (Pa).",
           [](const M& m) { return m.hill_modulus(); });
  c.method("hashin_shtrikman_lower($self)", "Hashin-Shtrikman lower bound (Pa).",
           [](const M& m) { return m.hashin_shtrikman_lower(); });
  c.field("modulus1", &M::modulus1, "Modulus of phase 1, the matrix (Pa).");
  c.field("modulus2", &M::modulus2, "Modulus of phase 2 (Pa).");
  // Phase 2 fills the rest, so 0.6 here means 0.4 of phase 2.
  c.field("volume_fraction1", &M::volume_fraction1, "Volume fraction of phase 1.");
}

namespace kinetra::python {

// Python sees a class only if it is listed here, so a new law needs an add_class line as well as
// its BIND_CLASS body.
void register_materials_module(Module& parent) {
  Module m = Module::create("materials");
  m.add_class<mat::PyElasticMaterial>();
  m.add_class<mat::PyHyperelasticMaterial>();
  m.add_class<mat::PyPlasticMaterial>();
  m.add_class<mat::PyFatigueMaterial>();
  m.add_class<mat::PyThermalMaterial>();
  m.add_class<mat::PyViscoelasticMaterial>();
  m.add_class<mat::PyDamageMaterial>();
  m.add_class<mat::PyCreepMaterial>();
  m.add_class<mat::PyAcousticMaterial>();
  m.add_class<mat::PyCompositeMaterial>();
  parent.add_submodule(m);
}

}  // namespace kinetra::python
