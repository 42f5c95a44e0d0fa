/*
 * Derives speeds, averages and energy from the two simulators' current state, and appends
 * particles. Each query recomputes its result from the fields or particle lists, so nothing is
 * cached and a call after a step reflects that step. Both maxima first build the full speed array
 * through the matching flat getter and then reduce it with one shared helper.
 */
#include "engine/fluids/world/bindings.hpp"

#include <cmath>

namespace kinetra::fluids::world {

namespace {
// The largest value, NaN skipped, never below 0.
double max_of(const std::vector<double>& v) {
  // The comparison with NaN is false, which is what skips it, and an empty list leaves 0.
  double m = 0.0;
  for (double s : v)
    if (s > m) m = s;
  return m;
}
}  // namespace

double PyLbmBinding::mean_density() const {
  const size_t n = grid_.cell_count();
  // Without this an empty grid would divide 0 by 0 and return NaN.
  if (n == 0) return 0.0;
  double s = 0.0;
  for (double d : grid_.density_field()) s += d;
  return s / static_cast<double>(n);
}

std::vector<double> PyLbmBinding::get_speed_flat() const {
  const std::vector<double> u = grid_.velocity_field();
  // The velocity field holds x and y side by side for each cell, so the result is half as long; a
  // cell with (3, 4) gives 5.
  std::vector<double> out(u.size() / 2);
  for (size_t c = 0; c < out.size(); ++c)
    out[c] = std::sqrt(u[2 * c] * u[2 * c] + u[2 * c + 1] * u[2 * c + 1]);
  return out;
}

double PyLbmBinding::max_speed() const { return max_of(get_speed_flat()); }

size_t PySphBinding::add_particle(double x, double y, double z, double vx, double vy, double vz) {
  // The count must be read before the append: it is the index the new particle takes, and
  // set_velocity throws through at() if that entry does not exist.
  const size_t i = sim_.particle_count();
  sim_.add_particle({x, y, z});
  sim_.set_velocity(i, {vx, vy, vz});
  return i;
}

// Sets no velocity, so the particle keeps the one the simulator's own add_particle gives it.
size_t PySphBinding::add_particle_at(double x, double y, double z) {
  const size_t i = sim_.particle_count();
  sim_.add_particle({x, y, z});
  return i;
}

std::vector<double> PySphBinding::get_speeds_flat() const {
  const auto& vel = sim_.particles().velocities;
  std::vector<double> out(vel.size());
  for (size_t i = 0; i < vel.size(); ++i)
    out[i] = std::sqrt((vel[i][0] * vel[i][0] + vel[i][1] * vel[i][1]) + vel[i][2] * vel[i][2]);
  return out;
}

double PySphBinding::max_speed() const { return max_of(get_speeds_flat()); }

double PySphBinding::total_kinetic_energy() const {
  const double half_m = sim_.particle_mass() * 0.5;
  // Adding to -0.0 returns the other operand unchanged, even its sign of zero. With no particles
  // the result is -0.0, which still compares equal to 0.
  double e = -0.0;
  for (const auto& v : sim_.particles().velocities)
    e += half_m * ((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
  return e;
}

}  // namespace kinetra::fluids::world
