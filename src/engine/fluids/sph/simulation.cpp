/*
 * Adds a clock, edits and measurements to the shared particle arrays. step runs the solver and
 * then moves the time and the step count; the other edits change the arrays directly. Densities
 * and pressures stay as the last step left them, so after an edit they can lag behind the
 * positions until the next step. The distance queries scan all particles with dist2 instead of
 * using the solver's neighbour lists, so they need no earlier step, but their cost grows with the
 * particle count.
 */
#include "engine/fluids/sph/simulation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/errors.hpp"

namespace kinetra::fluids::sph {

namespace {
inline double norm(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
// Ascending, with NaN distances after every number.
inline bool dist_less(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }
}  // namespace

size_t PySphSimulation::add_particle_with_velocity(const Vec3& pos, const Vec3& vel) {
  const size_t i = add_particle(pos);
  p_.velocities[i] = vel;
  return i;
}

// Returns the half-open index range of the new particles: adding 3 to a fluid of 5 gives {5, 8},
// and an empty input gives two equal numbers.
std::pair<size_t, size_t> PySphSimulation::add_particles(const std::vector<Vec3>& positions) {
  const size_t start = p_.positions.size();
  for (const Vec3& x : positions) add_particle(x);
  return {start, p_.positions.size()};
}

// The clock and the count move even when there are no particles to advance.
void PySphSimulation::step(double dt) {
  advance(PressureLaw::Relative, dt);
  time_ += dt;
  ++step_count_;
}

void PySphSimulation::set_velocity(size_t i, const Vec3& vel) {
  // An index out of range is ignored without a report.
  if (i < p_.velocities.size()) p_.velocities[i] = vel;
}

double PySphSimulation::max_density() const {
  // With no particles the result stays at minus infinity; min_density likewise gives plus
  // infinity. NaN densities fail the comparison and are passed over.
  double m = -std::numeric_limits<double>::infinity();
  for (double d : p_.densities)
    if (d > m) m = d;
  return m;
}
double PySphSimulation::min_density() const {
  double m = std::numeric_limits<double>::infinity();
  for (double d : p_.densities)
    if (d < m) m = d;
  return m;
}
double PySphSimulation::density_variance() const {
  if (p_.densities.empty()) return 0.0;
  const double mean = mean_density();
  double s = 0.0;
  // Divides by the full count, not the count less one: densities 990 and 1010 have mean 1000 and
  // variance (100 + 100) / 2 = 100.
  for (double d : p_.densities) s += (d - mean) * (d - mean);
  return s / static_cast<double>(p_.densities.size());
}
double PySphSimulation::kinetic_energy() const {
  double e = 0.0;
  const double m = config_.particle_mass;
  for (const Vec3& v : p_.velocities) e += 0.5 * m * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return e;
}
Vec3 PySphSimulation::total_momentum() const {
  Vec3 s{0.0, 0.0, 0.0};
  const double m = config_.particle_mass;
  for (const Vec3& v : p_.velocities)
    for (int k = 0; k < 3; ++k) s[k] += m * v[k];
  return s;
}
Vec3 PySphSimulation::center_of_mass() const {
  Vec3 s{0.0, 0.0, 0.0};
  if (p_.positions.empty()) return s;
  // Every particle has the same mass, so the mass cancels and the plain mean of the positions is
  // enough.
  for (const Vec3& x : p_.positions)
    for (int k = 0; k < 3; ++k) s[k] += x[k];
  const double inv = 1.0 / static_cast<double>(p_.positions.size());
  for (int k = 0; k < 3; ++k) s[k] *= inv;
  return s;
}
double PySphSimulation::max_speed() const {
  double m = 0.0;
  for (const Vec3& v : p_.velocities) {
    const double s = norm(v);
    if (s > m) m = s;
  }
  return m;
}
std::optional<std::array<double, 6>> PySphSimulation::particle_aabb() const {
  if (p_.positions.empty()) return std::nullopt;
  const double inf = std::numeric_limits<double>::infinity();
  // The three minima come first, then the three maxima. Starting from opposite infinities lets the
  // first ordinary coordinate set both ends.
  std::array<double, 6> b{inf, inf, inf, -inf, -inf, -inf};
  for (const Vec3& x : p_.positions) {
    for (int k = 0; k < 3; ++k) {
      if (x[k] < b[k]) b[k] = x[k];
      if (x[k] > b[3 + k]) b[3 + k] = x[k];
    }
  }
  return b;
}

// Needs i in range; callers check it or loop over valid indices. The bound is inclusive, unlike
// the solver's strict q < h * h, so a particle at exactly r counts here.
size_t PySphSimulation::count_within(size_t i, double r) const {
  const double r2 = r * r;
  size_t k = 0;
  for (size_t j = 0; j < p_.positions.size(); ++j)
    if (j != i && dist2(p_.positions[i], p_.positions[j]) <= r2) ++k;
  return k;
}

std::optional<std::vector<size_t>> PySphSimulation::neighbors(size_t i, double r) const {
  if (i >= p_.positions.size()) return std::nullopt;
  const double r2 = r * r;
  std::vector<size_t> out;
  for (size_t j = 0; j < p_.positions.size(); ++j)
    if (j != i && dist2(p_.positions[i], p_.positions[j]) <= r2) out.push_back(j);
  return out;
}

std::optional<size_t> PySphSimulation::neighbor_count(size_t i, double r) const {
  if (i >= p_.positions.size()) return std::nullopt;
  return count_within(i, r);
}

std::optional<std::pair<size_t, double>> PySphSimulation::closest_neighbor(size_t i) const {
  if (i >= p_.positions.size()) return std::nullopt;
  std::optional<std::pair<size_t, double>> best;
  for (size_t j = 0; j < p_.positions.size(); ++j) {
    if (j == i) continue;
    const double d = std::sqrt(dist2(p_.positions[i], p_.positions[j]));
    // The strict comparison keeps the lowest index when distances tie. A lone particle leaves best
    // empty.
    if (!best || d < best->second) best = std::make_pair(j, d);
  }
  return best;
}

// The distance from particle i to its k-th nearest other particle: with distances 0.3, 0.1 and
// 0.2, k = 2 gives 0.2. The index is checked before k, so a bad i gives nullopt even when k is 0.
std::optional<double> PySphSimulation::adaptive_h(size_t i, size_t k) const {
  if (i >= p_.positions.size()) return std::nullopt;
  if (k == 0) throw Panic("adaptive_h: k must be at least 1");
  std::vector<double> d;
  d.reserve(p_.positions.size());
  for (size_t j = 0; j < p_.positions.size(); ++j)
    if (j != i) d.push_back(std::sqrt(dist2(p_.positions[i], p_.positions[j])));
  if (d.size() < k) return std::nullopt;
  // Only the k-th place is needed, so a partial ordering replaces a full sort. dist_less keeps the
  // ordering valid when NaN distances occur, which a plain < would not.
  std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(k - 1), d.end(), dist_less);
  return d[k - 1];
}

std::optional<double> PySphSimulation::global_adaptive_h(size_t k) const {
  const size_t n = p_.positions.size();
  if (n < 2) return std::nullopt;
  if (k == 0) throw Panic("global_adaptive_h: k must be at least 1");
  std::vector<double> values;
  for (size_t i = 0; i < n; ++i) {
    if (auto v = adaptive_h(i, k)) values.push_back(*v);
  }
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end(), dist_less);
  // Takes the upper middle value when the count is even: of four sorted values it returns the one
  // at index 2, the third smallest.
  return values[values.size() / 2];
}

std::vector<bool> PySphSimulation::detect_surface_particles(double r, size_t threshold) const {
  std::vector<bool> out(p_.positions.size());
  // Few neighbours mark a particle as surface. The comparison is strict, so a threshold of 0 marks
  // none.
  for (size_t i = 0; i < out.size(); ++i) out[i] = count_within(i, r) < threshold;
  return out;
}

std::vector<size_t> PySphSimulation::surface_particle_indices(double r, size_t threshold) const {
  std::vector<size_t> out;
  for (size_t i = 0; i < p_.positions.size(); ++i)
    if (count_within(i, r) < threshold) out.push_back(i);
  return out;
}

size_t PySphSimulation::remove_below_y(double y_min) {
  const size_t before = p_.positions.size();
  Particles kept;
  for (size_t i = 0; i < before; ++i) {
    // Written as a negated >= so that a NaN height is removed too. Survivors keep their order but
    // move down to fill the gaps, so indices held from before the call may name other particles.
    if (!(p_.positions[i][1] >= y_min)) continue;
    kept.positions.push_back(p_.positions[i]);
    kept.velocities.push_back(p_.velocities[i]);
    kept.densities.push_back(p_.densities[i]);
    kept.pressures.push_back(p_.pressures[i]);
  }
  p_ = std::move(kept);
  return before - p_.positions.size();
}

void PySphSimulation::clamp_velocities(double max_speed) {
  for (Vec3& v : p_.velocities) {
    const double s = norm(v);
    // Scaling all three components keeps the direction: (3, 4, 0) has speed 5, and a limit of 2.5
    // gives f = 0.5 and (1.5, 2, 0). The second test avoids dividing by a speed near zero.
    if (s > max_speed && s > 1e-15) {
      const double f = max_speed / s;
      for (int k = 0; k < 3; ++k) v[k] *= f;
    }
  }
}

// dv is added as a change of velocity; the particle mass plays no part.
void PySphSimulation::apply_global_impulse(const Vec3& dv) {
  for (Vec3& v : p_.velocities)
    for (int k = 0; k < 3; ++k) v[k] += dv[k];
}

}  // namespace kinetra::fluids::sph
