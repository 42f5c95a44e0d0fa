/*
 * Keeps contact materials by name and answers what restitution or friction applies when two of
 * them touch. Registering a name yields an id, which is the material's position in material_defs_;
 * name_index_ maps the name back to it. A contact query first looks for an override stored for the
 * pair, and failing that blends the two materials' own values through combine(). Overrides sit
 * under an order-free key, so (a, b) and (b, a) give the same answer.
 */
#include "engine/dynamics/material_table.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/common/text.hpp"

namespace kinetra::dynamics {

// Min and Max skip a NaN operand and return the other one, while Average and Multiply let NaN
// through.
double combine(CombineRule rule, double p, double q) {
  switch (rule) {
    case CombineRule::Min:
      if (std::isnan(p)) return q;
      if (std::isnan(q)) return p;
      return q < p ? q : p;
    case CombineRule::Max:
      if (std::isnan(p)) return q;
      if (std::isnan(q)) return p;
      return q > p ? q : p;
    case CombineRule::Average:
      return (p + q) * 0.5;
    case CombineRule::GeometricMean: {
      const double prod = p * q;
      return prod >= 0.0 ? std::sqrt(prod) : 0.0;  // NaN and negatives give 0
    }
    case CombineRule::Multiply:
      return p * q;
  }
  return (p + q) * 0.5;
}

MaterialTable::MaterialTable() {
  // Fields run name, density, restitution, static friction, dynamic friction, linear damping,
  // angular damping. Registration order fixes the preset ids, from concrete at 0 to glass at 5.
  register_material({"concrete", 2300.0, 0.2, 0.7, 0.6, 0.0, 0.0});
  register_material({"rubber", 1100.0, 0.65, 0.85, 0.75, 0.01, 0.01});
  register_material({"metal", 7850.0, 0.3, 0.5, 0.45, 0.0, 0.0});
  register_material({"ice", 917.0, 0.1, 0.05, 0.03, 0.0, 0.0});
  register_material({"wood", 700.0, 0.4, 0.55, 0.45, 0.005, 0.005});
  register_material({"glass", 2500.0, 0.5, 0.4, 0.35, 0.0, 0.0});
}

uint32_t MaterialTable::register_material(MaterialDef def) {
  auto it = name_index_.find(def.name);
  if (it != name_index_.end()) {
    // Replacing in place keeps the id, so pair overrides already stored under it go on applying to
    // the new definition.
    material_defs_[it->second] = std::move(def);
    return it->second;
  }
  const auto id = static_cast<uint32_t>(material_defs_.size());
  // The index must copy the name before the next line moves def away.
  name_index_.emplace(def.name, id);
  material_defs_.push_back(std::move(def));
  return id;
}

std::optional<uint32_t> MaterialTable::id_for_name(const std::string& name) const {
  auto it = name_index_.find(name);
  if (it == name_index_.end()) return std::nullopt;
  return it->second;
}

// Packs the smaller id into the high half and the larger into the low half: (3, 1) and (1, 3) both
// give 0x0000000100000003.
uint64_t MaterialTable::key(uint32_t a, uint32_t b) {
  const uint32_t lo = std::min(a, b), hi = std::max(a, b);
  return (static_cast<uint64_t>(lo) << 32) | hi;
}

// Creates an empty override on first use, which pair_count() then counts. Ids are not checked
// against the table.
PairOverride& MaterialTable::override_for(uint32_t a, uint32_t b) {
  return pair_overrides_[key(a, b)];
}

void MaterialTable::set_pair_restitution(uint32_t a, uint32_t b, double value) {
  override_for(a, b).restitution = value;
}

void MaterialTable::set_pair_static_friction(uint32_t a, uint32_t b, double value) {
  override_for(a, b).static_friction = value;
}

// Shared lookup behind the three contact queries; field picks the override member and own the
// matching material member.
template <class Field, class Own>
double MaterialTable::contact(uint32_t a, uint32_t b, Field field, Own own, double fallback,
                              CombineRule table_rule) const {
  const PairOverride* ov = nullptr;
  auto it = pair_overrides_.find(key(a, b));
  if (it != pair_overrides_.end()) {
    ov = &it->second;
    // A value set for the pair is returned as it is, with no combining. An override that lacks
    // this field falls through to the blend.
    if (const std::optional<double>& v = ov->*field) return *v;
  }
  // An id outside the table contributes the fallback. Static friction of rubber against an unknown
  // id is (0.85 + 0.5) / 2 = 0.675.
  const double p = a < material_defs_.size() ? material_defs_[a].*own : fallback;
  const double q = b < material_defs_.size() ? material_defs_[b].*own : fallback;
  const CombineRule rule = ov && ov->combine ? *ov->combine : table_rule;
  return combine(rule, p, q);
}

double MaterialTable::contact_restitution(uint32_t a, uint32_t b) const {
  return contact(a, b, &PairOverride::restitution, &MaterialDef::restitution, 0.0,
                 restitution_combine_);
}

double MaterialTable::contact_static_friction(uint32_t a, uint32_t b) const {
  return contact(a, b, &PairOverride::static_friction, &MaterialDef::static_friction, 0.5,
                 friction_combine_);
}

double MaterialTable::contact_dynamic_friction(uint32_t a, uint32_t b) const {
  return contact(a, b, &PairOverride::dynamic_friction, &MaterialDef::dynamic_friction, 0.4,
                 friction_combine_);
}

std::string MaterialTable::summary() const {
  std::string out = text::format("MaterialTable: {} materials, {} pair overrides\n",
                                 material_defs_.size(), pair_overrides_.size());
  for (size_t id = 0; id < material_defs_.size(); ++id) {
    const MaterialDef& m = material_defs_[id];
    out += text::format(
        "  [{:2}] {:12} | density={:6.0} kg/m\u00b3 | rest={:.2} | sf={:.2} df={:.2}\n", id, m.name,
        m.density, m.restitution, m.static_friction, m.dynamic_friction);
  }
  return out;
}

}  // namespace kinetra::dynamics
