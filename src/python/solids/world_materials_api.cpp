// World material presets, the material property table and the wave-speed functions.
#include <optional>
#include <string>
#include <vector>

#include "bind/bind.hpp"
#include "engine/solids/world_bindings/material.hpp"
#include "engine/solids/world_bindings/properties.hpp"
#include "python/registry.hpp"

namespace wb = kinetra::solids::world_bindings;

BIND_ENUM(kinetra::solids::world_bindings::MaterialClass, "MaterialClass",
          "Behaviour class of a world material: Elastic, Plastic or Viscous.", "Elastic", "Plastic",
          "Viscous");

// Three general factories and seven presets are the registered ways to get one; no constructor is
// bound. The fields are bound as attributes beside methods that derive moduli and wave speed.
BIND_CLASS(kinetra::solids::world_bindings::PyMaterial, "PyMaterial") {
  using M = wb::PyMaterial;
  c.doc(
      "Named bulk material: elastic constants, density, optional plastic properties and "
      "viscosity, tagged with a MaterialClass. Obtain one from the static factories or presets; "
      "the class attribute is reached with getattr(m, \"class\").");
  c.static_method("elastic(name, young, poisson, density)", "A linear elastic material.",
                  [](std::string name, double e, double nu, double rho) {
                    // The name arrives by value and is moved on, which avoids a second string
                    // copy; the other two general factories do the same.
                    return M::elastic(std::move(name), e, nu, rho);
                  });
  // Stress-like values are all plain floats, so the order matters: yield stress comes before the
  // hardening modulus, both after density.
  c.static_method("plastic(name, young, poisson, density, yield_stress, hardening)",
                  "An elastic-plastic material with linear hardening.",
                  [](std::string name, double e, double nu, double rho, double sy, double h) {
                    return M::plastic(std::move(name), e, nu, rho, sy, h);
                  });
  // No stiffness is asked for, and density comes first here, whereas it is the last of the elastic
  // arguments above.
  c.static_method("viscous_fluid(name, density, viscosity)", "A Newtonian fluid.",
                  [](std::string name, double rho, double mu) {
                    return M::viscous_fluid(std::move(name), rho, mu);
                  });
  c.static_method("steel()", "Structural steel.", [] { return M::steel(); });
  c.static_method("aluminium()", "Aluminium 6061.", [] { return M::aluminium(); });
  c.static_method("rubber()", "Natural rubber.", [] { return M::rubber(); });
  c.static_method("concrete()", "Concrete.", [] { return M::concrete(); });
  c.static_method("titanium()", "Titanium Ti-6Al-4V.", [] { return M::titanium(); });
  c.static_method("water()", "Water at 20 degrees Celsius.", [] { return M::water(); });
  c.static_method("air()", "Air at 20 degrees Celsius and 1 atm.", [] { return M::air(); });
  // The textbook isotropic relation is G = E / (2 (1 + nu)): E = 200 GPa with nu = 0.25 gives 80
  // GPa.
  c.method("shear_modulus($self)", "Shear modulus G (Pa).",
           [](const M& m) { return m.shear_modulus(); });
  // The textbook relation K = E / (3 (1 - 2 nu)) grows without bound as nu nears 0.5, which is why
  // nearly incompressible materials need care.
  c.method("bulk_modulus($self)", "Bulk modulus K (Pa).",
           [](const M& m) { return m.bulk_modulus(); });
  c.method("lame_lambda($self)", "Lame's first parameter (Pa).",
           [](const M& m) { return m.lame_lambda(); });
  c.method("p_wave_speed($self)", "Longitudinal wave speed (m/s); 0.0 without a positive density.",
           [](const M& m) { return m.p_wave_speed(); });
  c.field("name", &M::name, "Human-readable name.");
  // The word class is reserved in C++, so the member has another name and the Python name is set
  // explicitly. It is reserved in Python too, so writing m.class is a syntax error and getattr is
  // needed.
  c.field("class", &M::material_class, "Classification of the behaviour (a MaterialClass).",
          kinetra::bind::set_name("class"));
  c.field("young_modulus", &M::young_modulus, "Young's modulus E (Pa).");
  c.field("poisson_ratio", &M::poisson_ratio, "Poisson's ratio.");
  c.field("density", &M::density, "Mass density (kg/m^3).");
  // None means that no yield stress is given, which differs from a yield stress of 0.0.
  c.field("yield_stress", &M::yield_stress, "Yield stress (Pa), or None.");
  c.field("hardening_modulus", &M::hardening_modulus, "Isotropic hardening modulus (Pa), or None.");
  c.field("viscosity", &M::viscosity, "Dynamic viscosity (Pa s), or None.");
}

// Unlike PyMaterial, it has no factory that accepts values, so Python starts from a table row.
BIND_CLASS(kinetra::solids::world_bindings::MaterialProperties, "MaterialProperties") {
  using P = wb::MaterialProperties;
  c.doc(
      "Bulk properties of a named engineering material from a small fixed table. Obtain one "
      "from the static presets or lookup(name).");
  c.static_method("steel()", "Steel.", [] { return P::steel(); });
  c.static_method("aluminium()", "Aluminium.", [] { return P::aluminium(); });
  c.static_method("concrete()", "Concrete.", [] { return P::concrete(); });
  c.static_method("rubber()", "Rubber.", [] { return P::rubber(); });
  c.static_method("water()", "Water.", [] { return P::water(); });
  c.static_method("air()", "Air.", [] { return P::air(); });
  c.static_method("titanium()", "Titanium.", [] { return P::titanium(); });
  // An unknown name is an ordinary outcome, not an exception, so callers test for None before
  // using the result.
  c.static_method("lookup(name)", "The preset of a name (case-insensitive), or None.",
                  [](std::string name) { return P::lookup(name); });
  // A fluid gives None here, while the method of the same name on PyMaterial returns a plain
  // number.
  c.method("p_wave_speed($self)", "Longitudinal wave speed (m/s), or None for a fluid.",
           [](const P& p) { return p.p_wave_speed(); });
  c.method("s_wave_speed($self)", "Shear wave speed (m/s), or None for a fluid.",
           [](const P& p) { return p.s_wave_speed(); });
  c.field("name", &P::name, "Lower-case name of the preset.");
  c.field("density", &P::density, "Density (kg/m^3).");
  c.field("youngs_modulus", &P::youngs_modulus, "Young's modulus (Pa); 0.0 for fluids.");
  c.field("poisson_ratio", &P::poisson_ratio, "Poisson's ratio.");
  c.field("tensile_strength", &P::tensile_strength, "Ultimate tensile strength (Pa).");
  c.field("viscosity", &P::viscosity, "Dynamic viscosity (Pa s); 0.0 for solids.");
  c.field("yield_strength", &P::yield_strength, "Yield strength (Pa); 0.0 where none is listed.");
}

namespace kinetra::python {

// Adds the name-based functions to the module passed in. They share the table behind
// MaterialProperties.lookup, so names match in the same case-insensitive way.
void add_world_material_functions(Module& w) {
  using P = wb::MaterialProperties;
  w.add_function("py_query_material(name)",
                 "[density, youngs_modulus, poisson_ratio, tensile_strength, viscosity, "
                 "yield_strength] of a named material, or [] when it is not in the table.",
                 [](std::string name) {
                   const std::optional<P> p = P::lookup(name);
                   // The empty list keeps the return type a list in both cases; callers check its
                   // length before indexing.
                   if (!p) return std::vector<double>{};
                   // Position is the only label the values have, so this order is part of the
                   // Python interface. Density is at index 0, viscosity at 4 and yield strength at
                   // 5; inserting a value in the middle would shift what callers read.
                   return std::vector<double>{p->density,       p->youngs_modulus,
                                              p->poisson_ratio, p->tensile_strength,
                                              p->viscosity,     p->yield_strength};
                 });
  w.add_function("py_p_wave_speed(name)",
                 "Longitudinal wave speed of a named material (m/s), or 0.0.",
                 [](std::string name) {
                   const std::optional<P> p = P::lookup(name);
                   // Two different absences end up as 0.0: a name that is not in the table, and a
                   // fluid such as water, which is found but has no speed. Callers who must tell
                   // them apart use lookup and the method instead.
                   return p ? p->p_wave_speed().value_or(0.0) : 0.0;
                 });
  w.add_function("py_s_wave_speed(name)", "Shear wave speed of a named material (m/s), or 0.0.",
                 [](std::string name) {
                   const std::optional<P> p = P::lookup(name);
                   // Same collapse of both absences to 0.0 as for the longitudinal speed.
                   return p ? p->s_wave_speed().value_or(0.0) : 0.0;
                 });
}

}  // namespace kinetra::python
