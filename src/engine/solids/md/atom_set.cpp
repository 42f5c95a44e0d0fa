/*
 * Keeps atoms as parallel arrays in which one index selects position, velocity and type, and sums
 * energies over them. Per-atom mass and charge are looked up through the type table at each call,
 * so the kinetic, charge and Ewald sums share the same fallbacks for an unknown type. Types and
 * atoms may be added in either order.
 */
#include "engine/solids/md/atom_set.hpp"

#include <cmath>

#include "engine/solids/grow.hpp"
#include "engine/solids/selection.hpp"

namespace kinetra::solids::md {

size_t AtomSet::register_type(const AtomTypeDesc& desc) {
  types_.push_back(desc);
  return types_.size() - 1;
}

size_t AtomSet::add_atom(const Vec3& position, size_t type_idx) {
  const size_t index = positions_.size();
  make_room(positions_, 1);
  make_room(velocities_, 1);
  make_room(type_idx_, 1);
  positions_.push_back(position);
  velocities_.push_back({0.0, 0.0, 0.0});
  type_idx_.push_back(type_idx);
  return index;
}

double AtomSet::mass(size_t i) const {
  if (i >= type_idx_.size() || type_idx_[i] >= types_.size()) return 1.0;
  return types_[type_idx_[i]].mass;
}

double AtomSet::charge(size_t i) const {
  if (i >= type_idx_.size() || type_idx_[i] >= types_.size()) return 0.0;
  return types_[type_idx_[i]].charge;
}

std::vector<double> AtomSet::positions_of_type(size_t type_idx) const {
  return solids::positions_of_type(positions_, type_idx_, type_idx);
}

double AtomSet::net_charge() const {
  double q = 0.0;
  for (size_t i = 0; i < positions_.size(); ++i) q += charge(i);
  return q;
}

double AtomSet::kinetic_energy() const {
  double ke = 0.0;
  for (size_t i = 0; i < velocities_.size(); ++i) {
    const Vec3& v = velocities_[i];
    ke += 0.5 * mass(i) * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
  return ke;
}

// Equipartition with Boltzmann's constant as 1 and three degrees of freedom per atom: two atoms
// with kinetic energy 3 give 2 * 3 / (3 * 2) = 1.
double AtomSet::temperature() const {
  if (positions_.empty()) return 0.0;
  return 2.0 * kinetic_energy() / (3.0 * static_cast<double>(positions_.size()));
}

std::vector<double> AtomSet::all_positions() const { return flatten(positions_); }
std::vector<double> AtomSet::all_velocities() const { return flatten(velocities_); }

double erfc_approx(double x) {
  constexpr double p = 0.3275911;
  constexpr double a1 = 0.254829592, a2 = -0.284496736, a3 = 1.421413741, a4 = -1.453152027,
                   a5 = 1.061405429;
  const double ax = x < 0.0 ? -x : x;
  const double t = 1.0 / (1.0 + p * ax);
  const double v = t * (a1 + t * (a2 + t * (a3 + t * (a4 + t * a5)))) * std::exp(-ax * ax);
  // The fit covers x >= 0 only; negative x uses erfc(-x) = 2 - erfc(x).
  return x < 0.0 ? 2.0 - v : v;
}

double ewald_real_space_energy(const AtomSet& set, double alpha, double r_cut) {
  const double box = set.box_size, half = box / 2.0;
  const double rc2 = r_cut * r_cut;
  const std::vector<Vec3>& pos = set.positions();
  const size_t n = pos.size();
  // Shifts by at most one box: with box 10, a separation of 7 becomes -3.
  auto image = [&](double d) {
    if (d > half) return d - box;
    if (d < -half) return d + box;
    return d;
  };
  double energy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double qi = set.charge(i);
    if (qi == 0.0) continue;
    // Starting at i + 1 counts each pair once, so no factor of one half follows.
    for (size_t j = i + 1; j < n; ++j) {
      const double qj = set.charge(j);
      if (qj == 0.0) continue;
      const double dx = image(pos[j][0] - pos[i][0]);
      const double dy = image(pos[j][1] - pos[i][1]);
      const double dz = image(pos[j][2] - pos[i][2]);
      const double r2 = (dx * dx + dy * dy) + dz * dz;
      // Skipping nearly coincident atoms keeps the division by r finite.
      if (r2 >= rc2 || r2 < 1e-20) continue;
      const double r = std::sqrt(r2);
      energy += qj * qi * erfc_approx(alpha * r) / r;
    }
  }
  return energy;
}

}  // namespace kinetra::solids::md
