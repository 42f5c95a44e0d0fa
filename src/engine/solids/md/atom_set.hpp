// Typed atom sets (each atom refers to a registered species) and the real-space part of the
// Ewald sum of their electrostatic energy.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/solids/md/config.hpp"

namespace kinetra::solids::md {

class AtomSet {
 public:
  explicit AtomSet(double box_size) : box_size(box_size) {}

  size_t register_type(const AtomTypeDesc& desc);
  size_t add_atom(const Vec3& position, size_t type_idx);
  size_t len() const { return positions_.size(); }
  bool is_empty() const { return positions_.empty(); }
  /// The mass of atom i's type; 1.0 when i or its type names nothing.
  double mass(size_t i) const;
  /// The charge of atom i's type; 0.0 when i or its type names nothing.
  double charge(size_t i) const;
  std::vector<double> positions_of_type(size_t type_idx) const;
  double net_charge() const;
  double kinetic_energy() const;
  double temperature() const;
  std::vector<double> all_positions() const;
  std::vector<double> all_velocities() const;

  const std::vector<Vec3>& positions() const { return positions_; }
  const std::vector<size_t>& type_indices() const { return type_idx_; }

  double box_size;

 private:
  std::vector<AtomTypeDesc> types_;
  std::vector<Vec3> positions_;
  std::vector<Vec3> velocities_;
  std::vector<size_t> type_idx_;
};

/// erfc by the five-term rational approximation (Abramowitz and Stegun 7.1.26).
double erfc_approx(double x);

/// Sum over charged pairs i < j within r_cut of q_i q_j erfc(alpha r) / r (minimum image).
double ewald_real_space_energy(const AtomSet& set, double alpha, double r_cut);

}  // namespace kinetra::solids::md
