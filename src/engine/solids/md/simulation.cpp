/*
 * Moves atoms through time by velocity Verlet over flat arrays that hold three doubles per atom. A
 * step half-kicks the velocities with the forces left by the step before, drifts and wraps the
 * positions, clears the forces, has the pair pass fill them at the new positions, and half-kicks
 * again, so the force array is state carried between steps. The potential energy is cached and may
 * be left empty by a step, to be formed only when it is asked for. The AVX-512 and scalar loops
 * must give the same bits, so a change to one needs the same change in the other.
 */
#include "engine/solids/md/simulation.hpp"

#include <cmath>

#include "engine/common/cancel.hpp"
#include "engine/common/simd.hpp"
#include "engine/solids/grow.hpp"

#if KINETRA_SIMD_X86
#include <immintrin.h>
#endif

namespace kinetra::solids::md {

Vec3 first_three_or_origin(const std::vector<double>& v) {
  if (v.size() < 3) return {0.0, 0.0, 0.0};
  return {v[0], v[1], v[2]};
}

// The terms are added to `start` in atom order. With mass 2 and one velocity (1, 2, 3), half_m is
// 1 and the sum grows by 14. Testing i + 2 < size also keeps an empty array from wrapping the
// unsigned bound.
double kinetic_energy_of(const std::vector<double>& vel, double mass, double start) {
  double ke = start;
  const double half_m = 0.5 * mass;
  for (size_t i = 0; i + 2 < vel.size(); i += 3)
    ke += half_m * ((vel[i] * vel[i] + vel[i + 1] * vel[i + 1]) + vel[i + 2] * vel[i + 2]);
  return ke;
}

size_t PyMdSimulation::add_atom(const Vec3& position, uint32_t atom_type) {
  return add_atom(position, {0.0, 0.0, 0.0}, atom_type);
}

// Atom i owns types_[i] and elements 3i to 3i + 2 of the other arrays, so all four must grow
// together. The zero force means the new atom's first half kick leaves its velocity as given. The
// energy cached here stays in place until the next step replaces it.
size_t PyMdSimulation::add_atom(const Vec3& position, const Vec3& velocity, uint32_t atom_type) {
  potential_energy();  // the energy due is that of the atoms before this one
  const size_t index = types_.size();
  make_room(types_, 1);
  make_room(pos_, 3);
  make_room(vel_, 3);
  make_room(force_, 3);
  types_.push_back(atom_type);
  pos_.insert(pos_.end(), position.begin(), position.end());
  vel_.insert(vel_.end(), velocity.begin(), velocity.end());
  force_.insert(force_.end(), 3, 0.0);
  return index;
}

namespace {
// Per coordinate: the first half kick, the drift and the wrap into the box; the force is
// cleared for the pair pass. Each coordinate's operations are independent of the others'.
[[gnu::always_inline]] inline void kick_drift_body(double* pos, double* vel, double* force,
                                                   size_t n3, double w, double dt, double box) {
  for (size_t i = 0; i < n3; ++i) {
    vel[i] = vel[i] + 0.5 * force[i] * w * dt;
    double x = pos[i] + vel[i] * dt;
    // With box 10, x = 23 becomes 3 and x = -1 becomes 9, since floor(-0.1) is -1. A tiny negative
    // x can round to exactly box, so the range includes both ends.
    if (box > 0.0 && std::isfinite(x)) x = x - std::floor(x / box) * box;
    pos[i] = x;
    // Cleared only after the kick has read it; the pair pass adds to this array and needs zeros on
    // entry.
    force[i] = 0.0;
  }
}

// The second half kick with the new forces.
[[gnu::always_inline]] inline void kick_body(double* vel, const double* force, size_t n3, double w,
                                             double dt) {
  for (size_t i = 0; i < n3; ++i) vel[i] = vel[i] + 0.5 * force[i] * w * dt;
}

#if KINETRA_SIMD_X86
// Eight coordinates at a time, each with the scalar operations in the scalar order (the floor
// of the quotient is exact, so the wrap matches too).
KINETRA_TARGET_AVX512 void kick_drift_avx512(double* pos, double* vel, double* force, size_t n3,
                                             double w, double dt, double box) {
  const __m512d half = _mm512_set1_pd(0.5), vw = _mm512_set1_pd(w), vdt = _mm512_set1_pd(dt);
  const __m512d vbox = _mm512_set1_pd(box), inf = _mm512_set1_pd(HUGE_VAL);
  const bool wrap = box > 0.0;
  size_t i = 0;
  for (; i + 8 <= n3; i += 8) {
    const __m512d kick =
        _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(half, _mm512_loadu_pd(force + i)), vw), vdt);
    const __m512d v = _mm512_add_pd(_mm512_loadu_pd(vel + i), kick);
    _mm512_storeu_pd(vel + i, v);
    __m512d x = _mm512_add_pd(_mm512_loadu_pd(pos + i), _mm512_mul_pd(v, vdt));
    if (wrap) {
      // The ordered compare is false for NaN as well as for infinity, which matches std::isfinite
      // in the scalar loop; those lanes keep x unwrapped.
      const __mmask8 finite = _mm512_cmp_pd_mask(_mm512_abs_pd(x), inf, _CMP_LT_OQ);
      const __m512d whole = _mm512_maskz_roundscale_pd(0xFF, _mm512_div_pd(x, vbox),
                                                       _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
      x = _mm512_mask_sub_pd(x, finite, x, _mm512_mul_pd(whole, vbox));
    }
    _mm512_storeu_pd(pos + i, x);
    _mm512_storeu_pd(force + i, _mm512_setzero_pd());
  }
  // The scalar body takes the last n3 % 8 coordinates: with 7 atoms, n3 is 21, two vectors cover
  // 16 and 5 remain.
  kick_drift_body(pos + i, vel + i, force + i, n3 - i, w, dt, box);
}

KINETRA_TARGET_AVX512 void kick_avx512(double* vel, const double* force, size_t n3, double w,
                                       double dt) {
  const __m512d half = _mm512_set1_pd(0.5), vw = _mm512_set1_pd(w), vdt = _mm512_set1_pd(dt);
  size_t i = 0;
  for (; i + 8 <= n3; i += 8) {
    const __m512d kick =
        _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(half, _mm512_loadu_pd(force + i)), vw), vdt);
    _mm512_storeu_pd(vel + i, _mm512_add_pd(_mm512_loadu_pd(vel + i), kick));
  }
  kick_body(vel + i, force + i, n3 - i, w, dt);
}
#endif

void kick_drift(double* pos, double* vel, double* force, size_t n3, double w, double dt,
                double box) {
#if KINETRA_SIMD_X86
  if (simd::level() == simd::Level::kAvx512)
    return kick_drift_avx512(pos, vel, force, n3, w, dt, box);
#endif
  kick_drift_body(pos, vel, force, n3, w, dt, box);
}

void kick(double* vel, const double* force, size_t n3, double w, double dt) {
#if KINETRA_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) return kick_avx512(vel, force, n3, w, dt);
#endif
  kick_body(vel, force, n3, w, dt);
}

std::optional<Vec3> vec_at(const std::vector<double>& v, size_t i) {
  // Dividing the size, rather than multiplying i by 3, keeps a huge index from overflowing past
  // the check.
  if (i >= v.size() / 3) return std::nullopt;
  return Vec3{v[3 * i], v[3 * i + 1], v[3 * i + 2]};
}
}  // namespace

std::optional<Vec3> PyMdSimulation::position(size_t i) const { return vec_at(pos_, i); }
std::optional<Vec3> PyMdSimulation::velocity(size_t i) const { return vec_at(vel_, i); }
std::optional<Vec3> PyMdSimulation::force(size_t i) const { return vec_at(force_, i); }
std::optional<uint32_t> PyMdSimulation::atom_type(size_t i) const {
  if (i >= types_.size()) return std::nullopt;
  return types_[i];
}

void PyMdSimulation::set_velocity(size_t i, const Vec3& v) {
  if (i >= types_.size()) return;
  vel_[3 * i] = v[0];
  vel_[3 * i + 1] = v[1];
  vel_[3 * i + 2] = v[2];
}

void PyMdSimulation::scale_velocities(double s) {
  for (double& v : vel_) v *= s;
}

double PyMdSimulation::kinetic_energy() const {
  return kinetic_energy_of(vel_, config_.particle_mass);
}

// Solves K = (3/2) N T for T, with Boltzmann's constant taken as 1 and all 3N velocity components
// counted.
double PyMdSimulation::temperature() const {
  const size_t n = types_.size();
  if (n == 0) return 0.0;
  return 2.0 * kinetic_energy() / (3.0 * static_cast<double>(n));
}

LjParams PyMdSimulation::lj_params() const {
  return {config_.box_size, config_.lj_epsilon, config_.lj_sigma, config_.cutoff};
}

double PyMdSimulation::potential_energy() {
  if (!potential_energy_) potential_energy_ = pairs_.energy(lj_params(), pos_);
  return *potential_energy_;
}

void PyMdSimulation::step(double dt) {
  const size_t n3 = pos_.size();
  if (n3 > 0) {
    const double m = config_.particle_mass;
    // A mass that is not positive gives w = 0, so forces leave the velocities alone and the atoms
    // simply drift.
    const double w = m > 0.0 ? 1.0 / m : 0.0;
    const double box = config_.box_size;
    kick_drift(pos_.data(), vel_.data(), force_.data(), n3, w, dt, box);
    // Also discards the old energy: the result is empty when the list was used, and
    // potential_energy() then forms it on demand.
    potential_energy_ = pairs_.forces(lj_params(), pos_, force_);
    kick(vel_.data(), force_.data(), n3, w, dt);
    if (thermostat_active_ && config_.target_temperature) {
      const double t = temperature();
      // Temperature goes with the square of speed: at t = 4 and a target of 1 the factor is 0.5.
      // The threshold avoids dividing by zero when the atoms are at rest.
      if (t > 1e-15) scale_velocities(std::sqrt(*config_.target_temperature / t));
    }
  }
  // Time and the step count advance even with no atoms.
  time_ += dt;
  step_count_ += 1;
}

void PyMdSimulation::run(double dt, uint64_t steps) {
  run_interruptibly(steps, atom_count(), [&] { step(dt); });
}

}  // namespace kinetra::solids::md
