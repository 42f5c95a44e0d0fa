// Registry of named contact materials with per-pair overrides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kinetra::dynamics {

struct MaterialDef {
  std::string name;
  double density = 0.0;
  double restitution = 0.0;
  double static_friction = 0.0;
  double dynamic_friction = 0.0;
  double linear_damping = 0.0;
  double angular_damping = 0.0;
};

enum class CombineRule { Min, Max, Average, GeometricMean, Multiply };

double combine(CombineRule rule, double p, double q);

struct PairOverride {
  std::optional<double> restitution;
  std::optional<double> static_friction;
  std::optional<double> dynamic_friction;
  std::optional<CombineRule> combine;
};

class MaterialTable {
 public:
  /// The six presets (concrete, rubber, metal, ice, wood, glass), no overrides, mean rules.
  MaterialTable();

  /// Registers `def` under its name; a name already known keeps its id and is replaced whole.
  uint32_t register_material(MaterialDef def);
  std::optional<uint32_t> id_for_name(const std::string& name) const;
  size_t material_count() const { return material_defs_.size(); }
  size_t pair_count() const { return pair_overrides_.size(); }

  void set_pair_restitution(uint32_t a, uint32_t b, double value);
  void set_pair_static_friction(uint32_t a, uint32_t b, double value);

  double contact_restitution(uint32_t a, uint32_t b) const;
  double contact_static_friction(uint32_t a, uint32_t b) const;
  double contact_dynamic_friction(uint32_t a, uint32_t b) const;

  std::string summary() const;

 private:
  static uint64_t key(uint32_t a, uint32_t b);
  PairOverride& override_for(uint32_t a, uint32_t b);
  template <class Field, class Own>
  double contact(uint32_t a, uint32_t b, Field field, Own own, double fallback,
                 CombineRule table_rule) const;

  std::vector<MaterialDef> material_defs_;
  std::unordered_map<std::string, uint32_t> name_index_;
  std::unordered_map<uint64_t, PairOverride> pair_overrides_;
  CombineRule restitution_combine_ = CombineRule::Average;
  CombineRule friction_combine_ = CombineRule::Average;
};

}  // namespace kinetra::dynamics
