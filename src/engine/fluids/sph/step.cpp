/*
 * Advances the fluid by one step of smoothed particle hydrodynamics. sph_step refreshes the
 * neighbour lists, then derives densities and pressures from the positions, accelerations from
 * those, and last the new velocities and positions. Each stage reads what an earlier one wrote, so
 * their order is fixed. When the lists cannot be used, the same terms are summed over all pairs in
 * the same ascending order. The workspace carries the lists, viscous factors and accelerations
 * between stages.
 */
#include "engine/fluids/sph/step.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/common/constants.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/simd.hpp"
#include "engine/fluids/sph/lanes.hpp"
#include "engine/fluids/sph/workspace.hpp"

namespace kinetra::fluids::sph {

namespace {

// x^9 and x^6 by binary powering (x^8 * x and x^2 * x^4).
double pow9(double x) {
  const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
  return x * x8;
}
double pow6(double x) {
  const double x2 = x * x, x4 = x2 * x2;
  return x2 * x4;
}

// Constants of one step: h2 is h squared, w scales the density kernel and already contains the
// particle mass, g scales both the pressure and the viscous terms, m is the particle mass and mu
// the viscosity.
struct Factors {
  double h, h2, w, g, m, mu;
};

// Needs q < h2, or the cube turns negative and lowers the density. The term is largest at q = 0,
// the particle's own share: with h = 0.1 and m = 0.02 that is about 31.3.
inline double density_term(const Factors& f, double q) {
  const double t = f.h2 - q;
  return f.w * (t * t * t);
}

// The floor keeps later divisions by density away from zero. A NaN sum fails the comparison and
// becomes 0.001 too.
inline double finish_density(double s) { return s > 0.001 ? s : 0.001; }

// The viscous factor of neighbour j (formed once per particle and step).
inline double viscous_factor(const Factors& f, double rho_j) { return f.mu * f.m / rho_j * f.g; }

// Adds the pressure and viscous terms of neighbour j to (fp, fv) of particle i; cv_j is
// viscous_factor of j.
inline void add_force(const Factors& f, const Particles& p, size_t i, size_t j, double cv_j,
                      Vec3& fp, Vec3& fv) {
  const Vec3& xi = p.positions[i];
  const Vec3& xj = p.positions[j];
  const double q = dist2(xi, xj);
  // Pairs closer than 1e-10 are skipped because cp divides by r, and a NaN q fails the test as
  // well. The upper bound serves the all-pairs loop; listed pairs already meet it.
  if (!(q >= 1e-20 && q < f.h2)) return;
  const double r = std::sqrt(q);
  const double hr = f.h - r;
  const double rho_j = p.densities[j];
  // The final division by r turns xi - xj, applied below, into a unit direction; a positive cp
  // pushes i away from j.
  const double cp = f.m * (p.pressures[i] + p.pressures[j]) / (2.0 * rho_j) * f.g * (hr * hr) / r;
  const double cv = cv_j * hr;
  const Vec3& vi = p.velocities[i];
  const Vec3& vj = p.velocities[j];
  for (int k = 0; k < 3; ++k) {
    fp[k] += cp * (xi[k] - xj[k]);
    fv[k] += cv * (vj[k] - vi[k]);
  }
}

#if KINETRA_SIMD_X86
// _mm512_set_pd takes the highest lane first, so the ids run backwards to put a[ids[0]] in lane 0.
KINETRA_TARGET_AVX512 inline __m512d pick8(const double* a, const uint32_t* ids) {
  return _mm512_set_pd(a[ids[7]], a[ids[6]], a[ids[5]], a[ids[4]], a[ids[3]], a[ids[2]], a[ids[1]],
                       a[ids[0]]);
}

// add_force over particle i's listed neighbours: the terms of eight neighbours at a time with
// its operations (viscous factors taken from cv), then added
// one after another in list order.
KINETRA_TARGET_AVX512 void forces_avx512(const Factors& f, const Particles& p, const double* cv,
                                         const uint32_t* nb, const double* q, size_t len, size_t i,
                                         Vec3& fp, Vec3& fv) {
  // Positions and velocities are read as flat runs of doubles, three to a particle, so Vec3 must
  // stay tightly packed.
  const double* xs = p.positions[0].data();
  const double* vs = p.velocities[0].data();
  const __m512d h = _mm512_set1_pd(f.h), m = _mm512_set1_pd(f.m), g = _mm512_set1_pd(f.g);
  const __m512d tiny = _mm512_set1_pd(1e-20), two = _mm512_set1_pd(2.0);
  const __m512d pi = _mm512_set1_pd(p.pressures[i]);
  const __m512d xi = _mm512_set1_pd(p.positions[i][0]), yi = _mm512_set1_pd(p.positions[i][1]),
                zi = _mm512_set1_pd(p.positions[i][2]);
  const __m512d ui = _mm512_set1_pd(p.velocities[i][0]), vi = _mm512_set1_pd(p.velocities[i][1]),
                wi = _mm512_set1_pd(p.velocities[i][2]);
  const __m256i self = _mm256_set1_epi32(static_cast<int>(i));
  alignas(64) uint32_t ids[8];
  alignas(64) double t[6][8];
  double p0 = fp[0], p1 = fp[1], p2 = fp[2], v0 = fv[0], v1 = fv[1], v2 = fv[2];
  for (size_t k = 0; k < len; k += 8) {
    const __mmask8 live = live8(len - k);
    // When three neighbours remain, only three lanes load. The other ids become 0, so the lookups
    // below read particle 0, which exists, instead of going past the end of the list.
    const __m256i id = _mm256_maskz_loadu_epi32(live, nb + k);
    const __m512d qq = _mm512_maskz_loadu_pd(live, q + k);
    // No test against h2 is needed, since the lists hold only closer pairs. The ordered compare
    // drops NaN distances, and the id compare drops particle i itself.
    const __mmask8 keep = _mm512_mask_cmp_pd_mask(live, qq, tiny, _CMP_GE_OQ) &
                          _mm256_mask_cmpneq_epi32_mask(live, id, self);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ids), id);
    __m512d xj, yj, zj, uj, vj, wj;
    load_xyz8(xs, ids, xj, yj, zj);
    load_xyz8(vs, ids, uj, vj, wj);
    const __m512d pj = pick8(p.pressures.data(), ids), rho = pick8(p.densities.data(), ids);
    const __m512d cvj = pick8(cv, ids);
    const __m512d r = _mm512_maskz_sqrt_pd(live, qq);
    const __m512d hr = _mm512_sub_pd(h, r);
    const __m512d a =
        _mm512_div_pd(_mm512_mul_pd(m, _mm512_add_pd(pi, pj)), _mm512_mul_pd(two, rho));
    // Lanes with r = 0 (particle i, a coincident one or an unused lane) divide by zero here; the
    // keep mask discards their results below.
    const __m512d cp = _mm512_div_pd(_mm512_mul_pd(_mm512_mul_pd(a, g), _mm512_mul_pd(hr, hr)), r);
    const __m512d cvv = _mm512_mul_pd(cvj, hr);
    // Lanes left out add +0.0, which leaves every sum as it is: a sum that starts at +0.0 is
    // never -0.0 when rounding to nearest.
    _mm512_store_pd(t[0], _mm512_maskz_mul_pd(keep, cp, _mm512_sub_pd(xi, xj)));
    _mm512_store_pd(t[1], _mm512_maskz_mul_pd(keep, cp, _mm512_sub_pd(yi, yj)));
    _mm512_store_pd(t[2], _mm512_maskz_mul_pd(keep, cp, _mm512_sub_pd(zi, zj)));
    _mm512_store_pd(t[3], _mm512_maskz_mul_pd(keep, cvv, _mm512_sub_pd(uj, ui)));
    _mm512_store_pd(t[4], _mm512_maskz_mul_pd(keep, cvv, _mm512_sub_pd(vj, vi)));
    _mm512_store_pd(t[5], _mm512_maskz_mul_pd(keep, cvv, _mm512_sub_pd(wj, wi)));
    const size_t lanes = std::min<size_t>(8, len - k);
    // Adding lane by lane keeps the summing order of the one-at-a-time loop; a horizontal vector
    // sum would group the terms differently and could change the rounding.
    for (size_t l = 0; l < lanes; ++l) {
      p0 += t[0][l];
      p1 += t[1][l];
      p2 += t[2][l];
      v0 += t[3][l];
      v1 += t[4][l];
      v2 += t[5][l];
    }
  }
  fp = {p0, p1, p2};
  fv = {v0, v1, v2};
}

#endif

// add_force over particle i's listed neighbours, eight at a time where AVX-512 runs (four lanes
// of AVX2 measured no faster than one at a time here).
void listed_forces(const Factors& f, const Particles& p, const StepWorkspace& ws, size_t i,
                   Vec3& fp, Vec3& fv) {
  const NeighbourLists& l = ws.lists;
  const uint32_t b = l.start(i), e = l.start(i + 1);
#if KINETRA_SIMD_X86
  if (simd::level() == simd::Level::kAvx512)
    return forces_avx512(f, p, ws.cv.data(), l.nb() + b, l.q() + b, e - b, i, fp, fv);
#endif
  for (uint32_t k = b; k < e; ++k) {
    const size_t j = l.nb()[k];
    if (j != i) add_force(f, p, i, j, ws.cv[j], fp, fv);
  }
}

// Densities and pressures, from the start-of-step positions.
void densities(Particles& p, const SphParams& params, PressureLaw law, const Factors& f, bool grid,
               const StepWorkspace& ws) {
  const size_t n = p.positions.size();
  for (size_t i = 0; i < n; ++i) {
    double s = 0.0;
    // Both branches include particle i itself. The listed one needs no radius test and reuses the
    // squared distances stored with the lists.
    if (grid) {
      const NeighbourLists& l = ws.lists;
      for (uint32_t k = l.start(i); k < l.start(i + 1); ++k) s += density_term(f, l.q()[k]);
    } else {
      for (size_t j = 0; j < n; ++j) {
        const double q = dist2(p.positions[i], p.positions[j]);
        if (q < f.h2) s += density_term(f, q);
      }
    }
    const double rho = finish_density(s);
    p.densities[i] = rho;
    // With stiffness 200, rest density 1000 and rho 1010, the relative law gives 200 * 0.01 = 2
    // and the other 200 * 10 = 2000.
    p.pressures[i] = law == PressureLaw::Relative
                         ? params.stiffness * (rho / params.rest_density - 1.0)
                         : params.stiffness * (rho - params.rest_density);
  }
}

// Accelerations of all particles before any moves.
void accelerations(const Particles& p, const SphParams& params, const Factors& f, bool grid,
                   StepWorkspace& ws) {
  const size_t n = p.positions.size();
  ws.cv.resize(n);
  // Must follow densities, because each factor divides by the density found in this step.
  for (size_t j = 0; j < n; ++j) ws.cv[j] = viscous_factor(f, p.densities[j]);
  ws.acc.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Vec3 fp{0.0, 0.0, 0.0}, fv{0.0, 0.0, 0.0};
    if (grid) {
      listed_forces(f, p, ws, i, fp, fv);
    } else {
      for (size_t j = 0; j < n; ++j)
        if (j != i) add_force(f, p, i, j, ws.cv[j], fp, fv);
    }
    const double rho_i = p.densities[i];
    for (int k = 0; k < 3; ++k) ws.acc[i][k] = (fp[k] + fv[k]) / rho_i + params.gravity[k];
  }
}

// Semi-implicit Euler: the new velocity moves the particle.
void integrate(Particles& p, const StepWorkspace& ws, double dt) {
  for (size_t i = 0; i < p.positions.size(); ++i) {
    Vec3& v = p.velocities[i];
    Vec3& x = p.positions[i];
    for (int k = 0; k < 3; ++k) {
      // From rest, with an acceleration of -9.81 and dt = 0.01, v becomes -0.0981 and x moves by
      // -0.000981. Moving x first would leave it in place for this step.
      v[k] += ws.acc[i][k] * dt;
      x[k] += v[k] * dt;
    }
  }
}

}  // namespace

// Makes room for nx * ny * nz more particles without changing any contents or counts. The size
// checks come before the first reserve, so a block they reject leaves the arrays untouched.
void reserve_block(Particles& p, size_t nx, size_t ny, size_t nz) {
  const size_t max = std::numeric_limits<size_t>::max();
  size_t count = nx;
  // Comparing with max / ny before multiplying catches a product that would wrap around; the zero
  // test keeps the division defined.
  if (ny != 0 && count > max / ny) throw std::bad_alloc();
  count *= ny;
  if (nz != 0 && count > max / nz) throw std::bad_alloc();
  count *= nz;
  const size_t n = p.positions.size();
  // n cannot exceed max_size, so the subtraction does not wrap, and passing this test also keeps n
  // + count within range below.
  if (count > p.positions.max_size() - n) throw std::bad_alloc();
  // Positions and velocities, densities and pressures of every particle, old and new.
  require_memory(n + count, 2 * sizeof(Vec3) + 2 * sizeof(double));
  p.positions.reserve(n + count);
  p.velocities.reserve(n + count);
  p.densities.reserve(n + count);
  p.pressures.reserve(n + count);
}

void sph_step(Particles& p, const SphParams& params, PressureLaw law, double dt,
              StepWorkspace& ws) {
  const double h = params.h, m = params.particle_mass;
  const Factors f{h, h * h,           315.0 * m / (64.0 * kPi * pow9(h)), 45.0 / (kPi * pow6(h)),
                  m, params.viscosity};
  // Must see the positions before integrate moves them. The result picks the summing path for the
  // whole step, so densities and forces use the same set of neighbours.
  const bool grid = ws.lists.update(p.positions, h);
  densities(p, params, law, f, grid, ws);
  accelerations(p, params, f, grid, ws);
  integrate(p, ws, dt);
}

}  // namespace kinetra::fluids::sph
