// MaterialTable: the Python face of the material registry.
#include <optional>
#include <string>

#include "bind/bind.hpp"
#include "engine/dynamics/material_table.hpp"

using kinetra::dynamics::MaterialDef;
using kinetra::dynamics::MaterialTable;

// Lets Python register materials, override values for a pair of them and read the values that
// apply in a contact. Materials are named by integer ids: register_named returns one, id_for_name
// finds one again, and the pair methods take two of them. The lambdas hold no state of their own;
// each forwards to the MaterialTable behind the Python object.
BIND_CLASS(kinetra::dynamics::MaterialTable, "MaterialTable") {
  c.doc(
      "Runtime material interaction table with built-in presets.\n\n"
      "A new table holds six preset materials: concrete, rubber, metal, ice, wood and glass.");
  c.ctor("MaterialTable()", [] { return MaterialTable{}; });
  c.method(
      "register_named($self, name, density, restitution, static_friction, dynamic_friction, "
      "linear_damping, angular_damping)",
      "Register a material with all properties.\n\nReturns the material's id as an int.",
      [](MaterialTable& t, std::string name, double density, double restitution,
         double static_friction, double dynamic_friction, double linear_damping,
         double angular_damping) {
        // MaterialDef is filled by position and the six values after the name are all doubles, so
        // a change of field order in the engine would compile and quietly mix them up. The order
        // here must match both the struct and the signature text above.
        return t.register_material(MaterialDef{std::move(name), density, restitution,
                                               static_friction, dynamic_friction, linear_damping,
                                               angular_damping});
      });
  // Compare the result with None rather than testing its truth, since an id of 0 would count as
  // false in Python.
  c.method("id_for_name($self, name)", "Look up a material ID by name. Returns None if not found.",
           [](const MaterialTable& t, std::string name) { return t.id_for_name(name); });
  c.method("material_count($self)", "Number of registered materials.",
           [](const MaterialTable& t) { return t.material_count(); });
  c.method("pair_count($self)", "Number of pair overrides.",
           [](const MaterialTable& t) { return t.pair_count(); });
  // Overrides can be set for static friction and restitution; dynamic friction can be read for a
  // pair but has no setter here.
  c.method("set_pair_static_friction($self, a, b, value)",
           "Set a per-pair static friction override.",
           [](MaterialTable& t, uint32_t a, uint32_t b, double value) {
             t.set_pair_static_friction(a, b, value);
           });
  c.method("set_pair_restitution($self, a, b, value)", "Set a per-pair restitution override.",
           [](MaterialTable& t, uint32_t a, uint32_t b, double value) {
             t.set_pair_restitution(a, b, value);
           });
  c.method("contact_static_friction($self, a, b)",
           "Get effective contact static friction between two materials.",
           [](const MaterialTable& t, uint32_t a, uint32_t b) {
             return t.contact_static_friction(a, b);
           });
  c.method("contact_dynamic_friction($self, a, b)",
           "Get effective contact dynamic friction between two materials.",
           [](const MaterialTable& t, uint32_t a, uint32_t b) {
             return t.contact_dynamic_friction(a, b);
           });
  c.method(
      "contact_restitution($self, a, b)",
      "Get effective contact restitution between two materials.",
      [](const MaterialTable& t, uint32_t a, uint32_t b) { return t.contact_restitution(a, b); });
  c.method("summary($self)", "Summary string.", [](const MaterialTable& t) { return t.summary(); });
}
