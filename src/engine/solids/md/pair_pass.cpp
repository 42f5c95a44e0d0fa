#include "engine/solids/md/pair_pass.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/common/cell_lists.hpp"
#include "engine/common/simd.hpp"

#if KINETRA_SIMD_X86
#include <immintrin.h>
#endif

namespace kinetra::solids::md {
namespace {

struct PairConstants {
  double box;
  double half_box;
  double rc2;
  double sig2;
  double eps;
  double shift;  // the potential at the cut-off
  double lo;     // pairs with r2 below this are skipped
  // An atom with a coordinate in [inner_lo, inner_hi] meets no partner within the cut-off
  // across the box on that axis: there the partners' separations need no image.
  double inner_lo, inner_hi;
};

PairConstants constants(const LjParams& p) {
  const double q = p.sigma / p.cutoff;
  const double q2 = q * q;
  const double c6 = q2 * q2 * q2;
  const double rc2 = p.cutoff * p.cutoff;
  // From an inner coordinate, a partner in [0, L] seen across the box is farther than the
  // cut-off plus a margin far above the rounding of its separation, so it fails the cut-off
  // test with or without the image: the pairs kept are the same, with the same separations.
  const double inner = std::sqrt(rc2) + 1e-9 * (p.box_size + std::sqrt(rc2));
  return {p.box_size,
          p.box_size / 2.0,
          rc2,
          p.sigma * p.sigma,
          p.epsilon,
          4.0 * p.epsilon * c6 * (c6 - 1.0),
          1e-20,
          inner,
          p.box_size - inner};
}

inline double min_image(double d, double box, double half) {
  if (d > half) return d - box;
  if (d < -half) return d + box;
  return d;
}

// One pair (j, k): adds to force k, to (fj) and to the energy exactly as the all-pairs loop.
inline void pair(const LjParams& p, const PairConstants& c, const double* xj, const double* xk,
                 double* fk, double fj[3], double& energy) {
  const double dx = min_image(xk[0] - xj[0], p.box_size, c.half_box);
  const double dy = min_image(xk[1] - xj[1], p.box_size, c.half_box);
  const double dz = min_image(xk[2] - xj[2], p.box_size, c.half_box);
  const double r2 = (dx * dx + dy * dy) + dz * dz;
  if (r2 >= c.rc2 || r2 < 1e-20) return;
  const double s2 = c.sig2 / r2;
  const double s6 = s2 * s2 * s2;
  const double g = (2.0 * s6 * s6 - s6) * 24.0 * p.epsilon / r2;
  const double gx = g * dx, gy = g * dy, gz = g * dz;
  fk[0] += gx;
  fk[1] += gy;
  fk[2] += gz;
  fj[0] -= gx;
  fj[1] -= gy;
  fj[2] -= gz;
  energy += 4.0 * p.epsilon * s6 * (s6 - 1.0) - c.shift;
}

bool same_params(const LjParams& a, const LjParams& b) {
  return a.box_size == b.box_size && a.epsilon == b.epsilon && a.sigma == b.sigma &&
         a.cutoff == b.cutoff;
}

// One atom's kept partners, in list order: the force components g*d, the pair energy and the
// partner's offset 3k. Each buffer has room for the longest list plus one vector.
struct Stage {
  double* x;
  double* y;
  double* z;
  double* e;
  uint32_t* kept;
};

// The kernels of a step. For atom j at xj and its m listed partners (offsets 3k; the list array
// holds at least eight more entries after them, any valid offsets), each kernel keeps the partners
// that pass the cut-off test and writes their terms to `st` in list order; it returns how many it
// kept. Every lane does the scalar operations in the scalar order, so all kernels give the same
// bits.
inline size_t filter_scalar(const PairConstants& c, const double* pos, const double xj[3],
                            const uint32_t* list, size_t from, size_t m, Stage st, size_t cnt) {
  for (size_t t = from; t < m; ++t) {
    const uint32_t k = list[t];
    const double dx = min_image(pos[k] - xj[0], c.box, c.half_box);
    const double dy = min_image(pos[k + 1] - xj[1], c.box, c.half_box);
    const double dz = min_image(pos[k + 2] - xj[2], c.box, c.half_box);
    const double r2 = (dx * dx + dy * dy) + dz * dz;
    st.x[cnt] = dx;
    st.y[cnt] = dy;
    st.z[cnt] = dz;
    st.e[cnt] = r2;
    st.kept[cnt] = k;
    cnt += !(r2 >= c.rc2 || r2 < c.lo);  // written always, kept by advancing
  }
  return cnt;
}

// Turns the separations and r2 of kept pairs from..cnt-1 into force components (kEnergy false)
// or into pair energies (kEnergy true).
template <bool kEnergy>
inline void terms_scalar(const PairConstants& c, Stage st, size_t from, size_t cnt) {
  for (size_t u = from; u < cnt; ++u) {
    const double r2 = st.e[u];
    const double s2 = c.sig2 / r2;
    const double s6 = s2 * s2 * s2;
    if (kEnergy) {
      st.e[u] = 4.0 * c.eps * s6 * (s6 - 1.0) - c.shift;
    } else {
      const double g = (2.0 * s6 * s6 - s6) * 24.0 * c.eps / r2;
      st.x[u] = g * st.x[u];
      st.y[u] = g * st.y[u];
      st.z[u] = g * st.z[u];
    }
  }
}

template <bool kEnergy>
inline size_t atom_pairs_scalar(const PairConstants& c, const double* pos, const double xj[3],
                                const uint32_t* list, size_t m, Stage st) {
  const size_t cnt = filter_scalar(c, pos, xj, list, 0, m, st, 0);
  terms_scalar<kEnergy>(c, st, 0, cnt);
  return cnt;
}

// Cell-sorted copy of the positions that the list build reads: coordinates and atom index in
// cell order, padded with one vector of atoms that no test keeps.
struct Sorted {
  const double* x;
  const double* y;
  const double* z;
  const uint32_t* id;
  double box, half_box, reach2;
  double inner_lo, inner_hi;  // as in PairConstants, for the reach
};

// A run of consecutive cells: sorted entries b .. e-1.
struct Range {
  uint32_t b, e;
};

// Writes to `out` every atom j < k of the ranges closer to xk than the reach (the list keeps
// coincident atoms too: they may separate before the next build), in any order; returns the
// count. `out` has room for all entries of the ranges plus one vector.
size_t lower_scalar(const Sorted& s, uint32_t k, const double xk[3], const Range* r, size_t nr,
                    uint32_t* out) {
  size_t cnt = 0;
  for (size_t q = 0; q < nr; ++q) {
    for (uint32_t t = r[q].b; t < r[q].e; ++t) {
      const double dx = min_image(s.x[t] - xk[0], s.box, s.half_box);
      const double dy = min_image(s.y[t] - xk[1], s.box, s.half_box);
      const double dz = min_image(s.z[t] - xk[2], s.box, s.half_box);
      const double r2 = (dx * dx + dy * dy) + dz * dz;
      out[cnt] = s.id[t];
      cnt += (s.id[t] < k) & !(r2 >= s.reach2);
    }
  }
  return cnt;
}

#if KINETRA_SIMD_X86
// Four lanes (no fused multiply-add: the target adds only AVX2).
struct PackTable {
  int32_t d[16][8];  // lane pairs of the kept doubles, in order
  int32_t k[16][8];  // lanes of the kept indices
};
constexpr PackTable make_pack_table() {
  PackTable t{};
  for (int mask = 0; mask < 16; ++mask) {
    int o = 0;
    for (int lane = 0; lane < 4; ++lane) {
      if (mask & (1 << lane)) {
        t.d[mask][2 * o] = 2 * lane;
        t.d[mask][2 * o + 1] = 2 * lane + 1;
        t.k[mask][o] = lane;
        ++o;
      }
    }
  }
  return t;
}
constexpr PackTable kPack = make_pack_table();

KINETRA_TARGET_AVX2 inline void store_packed(double* dst, __m256d v, __m256i perm) {
  _mm256_storeu_pd(dst, _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(v), perm)));
}

// min_image on four lanes: d - L where d > L/2, else d + L where d < -L/2, else d.
KINETRA_TARGET_AVX2 inline __m256d image4(__m256d d, __m256d box, __m256d half, __m256d neg_half) {
  const __m256d up = _mm256_add_pd(d, box), down = _mm256_sub_pd(d, box);
  const __m256d r = _mm256_blendv_pd(d, up, _mm256_cmp_pd(d, neg_half, _CMP_LT_OQ));
  return _mm256_blendv_pd(r, down, _mm256_cmp_pd(d, half, _CMP_GT_OQ));
}

template <bool kEnergy>
KINETRA_TARGET_AVX2 inline size_t atom_pairs_avx2(const PairConstants& c, const double* pos,
                                                  const double xj[3], const uint32_t* list,
                                                  size_t m, Stage st) {
  const __m256d box = _mm256_set1_pd(c.box);
  const __m256d half = _mm256_set1_pd(c.half_box);
  const __m256d neg_half = _mm256_set1_pd(-c.half_box);
  const __m256d rc2 = _mm256_set1_pd(c.rc2);
  const __m256d tiny = _mm256_set1_pd(c.lo);
  const __m256i xyz = _mm256_set_epi64x(0, -1, -1, -1);
  const __m256d x0 = _mm256_set1_pd(xj[0]), y0 = _mm256_set1_pd(xj[1]), z0 = _mm256_set1_pd(xj[2]);
  size_t cnt = 0, t = 0;
  for (; t + 4 <= m; t += 4) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + t));
    // Each partner's (x, y, z) in one masked load, then a 4 x 4 transpose.
    const __m256d a = _mm256_maskload_pd(pos + list[t], xyz);
    const __m256d b = _mm256_maskload_pd(pos + list[t + 1], xyz);
    const __m256d cc = _mm256_maskload_pd(pos + list[t + 2], xyz);
    const __m256d d = _mm256_maskload_pd(pos + list[t + 3], xyz);
    const __m256d ab_lo = _mm256_unpacklo_pd(a, b), ab_hi = _mm256_unpackhi_pd(a, b);
    const __m256d cd_lo = _mm256_unpacklo_pd(cc, d), cd_hi = _mm256_unpackhi_pd(cc, d);
    const __m256d px = _mm256_permute2f128_pd(ab_lo, cd_lo, 0x20);
    const __m256d py = _mm256_permute2f128_pd(ab_hi, cd_hi, 0x20);
    const __m256d pz = _mm256_permute2f128_pd(ab_lo, cd_lo, 0x31);
    const __m256d dx = image4(_mm256_sub_pd(px, x0), box, half, neg_half);
    const __m256d dy = image4(_mm256_sub_pd(py, y0), box, half, neg_half);
    const __m256d dz = image4(_mm256_sub_pd(pz, z0), box, half, neg_half);
    const __m256d r2 = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy)),
                                     _mm256_mul_pd(dz, dz));
    const __m256d reject =
        _mm256_or_pd(_mm256_cmp_pd(r2, rc2, _CMP_GE_OQ), _mm256_cmp_pd(r2, tiny, _CMP_LT_OQ));
    const int mask = ~_mm256_movemask_pd(reject) & 0xF;
    const __m256i perm = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPack.d[mask]));
    store_packed(st.x + cnt, dx, perm);
    store_packed(st.y + cnt, dy, perm);
    store_packed(st.z + cnt, dz, perm);
    store_packed(st.e + cnt, r2, perm);
    const __m256i kperm = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPack.k[mask]));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(st.kept + cnt),
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castsi128_si256(k), kperm)));
    cnt += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
  }
  cnt = filter_scalar(c, pos, xj, list, t, m, st, cnt);
  const __m256d sig2 = _mm256_set1_pd(c.sig2), two = _mm256_set1_pd(2.0),
                k24 = _mm256_set1_pd(24.0), eps = _mm256_set1_pd(c.eps), four = _mm256_set1_pd(4.0),
                one = _mm256_set1_pd(1.0), shift = _mm256_set1_pd(c.shift);
  size_t u = 0;
  for (; u + 4 <= cnt; u += 4) {
    const __m256d r2 = _mm256_loadu_pd(st.e + u);
    const __m256d s2 = _mm256_div_pd(sig2, r2);
    const __m256d s6 = _mm256_mul_pd(_mm256_mul_pd(s2, s2), s2);
    if (kEnergy) {
      const __m256d e =
          _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(four, eps), s6), _mm256_sub_pd(s6, one));
      _mm256_storeu_pd(st.e + u, _mm256_sub_pd(e, shift));
    } else {
      const __m256d inner = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(two, s6), s6), s6);
      const __m256d g = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(inner, k24), eps), r2);
      _mm256_storeu_pd(st.x + u, _mm256_mul_pd(g, _mm256_loadu_pd(st.x + u)));
      _mm256_storeu_pd(st.y + u, _mm256_mul_pd(g, _mm256_loadu_pd(st.y + u)));
      _mm256_storeu_pd(st.z + u, _mm256_mul_pd(g, _mm256_loadu_pd(st.z + u)));
    }
  }
  terms_scalar<kEnergy>(c, st, u, cnt);
  return cnt;
}

// Eight lanes: min_image with masked adds, the kept lanes packed by compress.
KINETRA_TARGET_AVX512 inline __m512d image8(__m512d d, __m512d box, __m512d half,
                                            __m512d neg_half) {
  const __mmask8 up = _mm512_cmp_pd_mask(d, neg_half, _CMP_LT_OQ);
  const __mmask8 down = _mm512_cmp_pd_mask(d, half, _CMP_GT_OQ);
  return _mm512_mask_sub_pd(_mm512_mask_add_pd(d, up, d, box), down, d, box);
}

// Atoms a and b of the list, (x, y, z, 0) each, in the two halves of one register.
KINETRA_TARGET_AVX512 inline __m512d load_two(const double* pos, uint32_t a, uint32_t b) {
  // Masked forms throughout: the plain ones leave GCC's headers reading an undefined source.
  const __m512d lo = _mm512_castpd256_pd512(_mm256_maskz_loadu_pd(0x7, pos + a));
  return _mm512_mask_insertf64x4(lo, 0xFF, lo, _mm256_maskz_loadu_pd(0x7, pos + b), 1);
}

// Bit a set where coordinate a of x lies outside [lo, hi], so that its separations take the image.
inline unsigned image_mask(const double x[3], double lo, double hi) {
  const auto outer = [lo, hi](double v) { return unsigned{!(v >= lo && v <= hi)}; };
  return outer(x[0]) | outer(x[1]) << 1 | outer(x[2]) << 2;
}

// Returns fn<mask>(args...): the kernels are compiled once per image mask. A macro, not a
// lambda, since a lambda would not carry the caller's target attributes.
// clang-format off
#define KINETRA_BY_IMAGE_MASK(mask, fn, ...) \
  switch (mask) {                            \
    case 0: return fn<0>(__VA_ARGS__);       \
    case 1: return fn<1>(__VA_ARGS__);       \
    case 2: return fn<2>(__VA_ARGS__);       \
    case 3: return fn<3>(__VA_ARGS__);       \
    case 4: return fn<4>(__VA_ARGS__);       \
    case 5: return fn<5>(__VA_ARGS__);       \
    case 6: return fn<6>(__VA_ARGS__);       \
    default: return fn<7>(__VA_ARGS__);      \
  }
// clang-format on

// Bit a of kImage set: the separations along axis a take the image (see inner_lo). Mode is
// std::bool_constant<kEnergy>, as for terms_scalar.
template <unsigned kImage, class Mode>
KINETRA_TARGET_AVX512 inline size_t atom_pairs_avx512(Mode, const PairConstants& c,
                                                      const double* pos, const double xj[3],
                                                      const uint32_t* list, size_t m, Stage st) {
  constexpr bool kEnergy = Mode::value;
  const __m512d box = _mm512_set1_pd(c.box);
  const __m512d half = _mm512_set1_pd(c.half_box);
  const __m512d neg_half = _mm512_set1_pd(-c.half_box);
  const __m512d rc2 = _mm512_set1_pd(c.rc2);
  const __m512d tiny = _mm512_set1_pd(c.lo);
  const __m512d x0 = _mm512_set1_pd(xj[0]), y0 = _mm512_set1_pd(xj[1]), z0 = _mm512_set1_pd(xj[2]);
  // After the unpacks, lanes of the first and the fifth pair of atoms: x (or y) and z in order.
  const __m512i pick_x = _mm512_setr_epi64(0, 4, 1, 5, 8, 12, 9, 13);
  const __m512i pick_z = _mm512_setr_epi64(2, 6, 3, 7, 10, 14, 11, 15);
  size_t cnt = 0;
  for (size_t t = 0; t < m; t += 8) {
    const uint32_t* l = list + t;
    const __m512d ab = load_two(pos, l[0], l[1]), cd = load_two(pos, l[2], l[3]);
    const __m512d ef = load_two(pos, l[4], l[5]), gh = load_two(pos, l[6], l[7]);
    const __m512d xz0 = _mm512_mask_unpacklo_pd(ab, 0xFF, ab, cd);
    const __m512d y0_ = _mm512_mask_unpackhi_pd(ab, 0xFF, ab, cd);
    const __m512d xz1 = _mm512_mask_unpacklo_pd(ef, 0xFF, ef, gh);
    const __m512d y1_ = _mm512_mask_unpackhi_pd(ef, 0xFF, ef, gh);
    const __m512d px = _mm512_permutex2var_pd(xz0, pick_x, xz1);
    const __m512d py = _mm512_permutex2var_pd(y0_, pick_x, y1_);
    const __m512d pz = _mm512_permutex2var_pd(xz0, pick_z, xz1);
    __m512d dx = _mm512_sub_pd(px, x0), dy = _mm512_sub_pd(py, y0), dz = _mm512_sub_pd(pz, z0);
    if (kImage & 1) dx = image8(dx, box, half, neg_half);
    if (kImage & 2) dy = image8(dy, box, half, neg_half);
    if (kImage & 4) dz = image8(dz, box, half, neg_half);
    const __m512d r2 = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)),
                                     _mm512_mul_pd(dz, dz));
    // !(r2 >= rc2 || r2 < lo) as two chained tests (the unordered forms agree on NaN too).
    const __mmask8 live = m - t >= 8 ? 0xFF : static_cast<__mmask8>((1u << (m - t)) - 1);
    const __mmask8 keep = _mm512_mask_cmp_pd_mask(
        _mm512_mask_cmp_pd_mask(live, r2, rc2, _CMP_NGE_UQ), r2, tiny, _CMP_NLT_UQ);
    _mm512_storeu_pd(st.e + cnt, _mm512_maskz_compress_pd(keep, r2));
    if (!kEnergy) {
      _mm512_storeu_pd(st.x + cnt, _mm512_maskz_compress_pd(keep, dx));
      _mm512_storeu_pd(st.y + cnt, _mm512_maskz_compress_pd(keep, dy));
      _mm512_storeu_pd(st.z + cnt, _mm512_maskz_compress_pd(keep, dz));
      const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(st.kept + cnt),
                          _mm256_maskz_compress_epi32(keep, k));
    }
    cnt += static_cast<size_t>(__builtin_popcount(keep));
  }
  // The terms of the kept pairs, eight at a time.
  const __m512d sig2 = _mm512_set1_pd(c.sig2), two = _mm512_set1_pd(2.0),
                k24 = _mm512_set1_pd(24.0), eps = _mm512_set1_pd(c.eps),
                four_eps = _mm512_set1_pd(4.0 * c.eps), one = _mm512_set1_pd(1.0),
                shift = _mm512_set1_pd(c.shift);
  for (size_t u = 0; u < cnt; u += 8) {
    const __mmask8 live = cnt - u >= 8 ? 0xFF : static_cast<__mmask8>((1u << (cnt - u)) - 1);
    const __m512d r2 = _mm512_maskz_loadu_pd(live, st.e + u);
    const __m512d s2 = _mm512_maskz_div_pd(live, sig2, r2);
    const __m512d s6 = _mm512_mul_pd(_mm512_mul_pd(s2, s2), s2);
    if (kEnergy) {
      _mm512_storeu_pd(
          st.e + u,
          _mm512_sub_pd(_mm512_mul_pd(_mm512_mul_pd(four_eps, s6), _mm512_sub_pd(s6, one)), shift));
    } else {
      const __m512d inner = _mm512_sub_pd(_mm512_mul_pd(_mm512_mul_pd(two, s6), s6), s6);
      const __m512d g =
          _mm512_maskz_div_pd(live, _mm512_mul_pd(_mm512_mul_pd(inner, k24), eps), r2);
      _mm512_storeu_pd(st.x + u, _mm512_mul_pd(g, _mm512_loadu_pd(st.x + u)));
      _mm512_storeu_pd(st.y + u, _mm512_mul_pd(g, _mm512_loadu_pd(st.y + u)));
      _mm512_storeu_pd(st.z + u, _mm512_mul_pd(g, _mm512_loadu_pd(st.z + u)));
    }
  }
  return cnt;
}

template <unsigned kImage>
KINETRA_TARGET_AVX512 size_t lower_avx512(const Sorted& s, uint32_t k, const double xk[3],
                                          const Range* r, size_t nr, uint32_t* out) {
  const __m512d box = _mm512_set1_pd(s.box);
  const __m512d half = _mm512_set1_pd(s.half_box);
  const __m512d neg_half = _mm512_set1_pd(-s.half_box);
  const __m512d reach2 = _mm512_set1_pd(s.reach2);
  const __m512d x0 = _mm512_set1_pd(xk[0]), y0 = _mm512_set1_pd(xk[1]), z0 = _mm512_set1_pd(xk[2]);
  const __m256i kk = _mm256_set1_epi32(static_cast<int>(k));
  size_t cnt = 0;
  for (size_t q = 0; q < nr; ++q) {
    for (uint32_t t = r[q].b; t < r[q].e; t += 8) {
      const uint32_t left = r[q].e - t;
      const __mmask8 inside = left >= 8 ? 0xFF : static_cast<__mmask8>((1u << left) - 1);
      const __m256i id = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.id + t));
      const __mmask8 lower = _mm256_mask_cmplt_epu32_mask(inside, id, kk);
      if (lower == 0) continue;  // often: indices mostly grow along the slowest axis
      __m512d dx = _mm512_sub_pd(_mm512_loadu_pd(s.x + t), x0);
      __m512d dy = _mm512_sub_pd(_mm512_loadu_pd(s.y + t), y0);
      __m512d dz = _mm512_sub_pd(_mm512_loadu_pd(s.z + t), z0);
      if (kImage & 1) dx = image8(dx, box, half, neg_half);
      if (kImage & 2) dy = image8(dy, box, half, neg_half);
      if (kImage & 4) dz = image8(dz, box, half, neg_half);
      const __m512d r2 = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)),
                                       _mm512_mul_pd(dz, dz));
      const __mmask8 keep =
          static_cast<__mmask8>(lower & ~_mm512_cmp_pd_mask(r2, reach2, _CMP_GE_OQ));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + cnt),
                          _mm256_maskz_compress_epi32(keep, id));
      cnt += static_cast<size_t>(__builtin_popcount(keep));
    }
  }
  return cnt;
}

KINETRA_TARGET_AVX512 size_t lower_avx512(const Sorted& s, uint32_t k, const double xk[3],
                                          const Range* r, size_t nr, uint32_t* out) {
  KINETRA_BY_IMAGE_MASK(image_mask(xk, s.inner_lo, s.inner_hi), lower_avx512, s, k, xk, r, nr, out);
}
#endif

// The sums of one atom's kept terms in list order, as the all-pairs loop forms them: into the
// forces of its partners and of the atom (ForceSum), or into the potential energy (EnergySum).
struct ForceSum {
  static constexpr bool kEnergy = false;
  double* force;

  [[gnu::always_inline]] inline void atom(size_t i, Stage s, size_t cnt) {
    double fx = force[3 * i], fy = force[3 * i + 1], fz = force[3 * i + 2];
    for (size_t u = 0; u < cnt; ++u) {
      const double gx = s.x[u], gy = s.y[u], gz = s.z[u];
      double* fk = force + s.kept[u];
      fk[0] += gx;
      fk[1] += gy;
      fk[2] += gz;
      fx -= gx;
      fy -= gy;
      fz -= gz;
    }
    force[3 * i] = fx;
    force[3 * i + 1] = fy;
    force[3 * i + 2] = fz;
  }
};

struct EnergySum {
  static constexpr bool kEnergy = true;
  double energy = 0.0;

  [[gnu::always_inline]] inline void atom(size_t, Stage s, size_t cnt) {
    for (size_t u = 0; u < cnt; ++u) energy += s.e[u];
  }
};

// One neighbour-list pass over all atoms with the per-atom kernel `pairs`: per atom j, the terms
// of the listed partners that pass the cut-off test, then their sums. Two stages: the terms of
// atom j + 1 are formed while those of atom j are summed, so the sums never wait for the stores
// of the kernel that just ran. It is compiled inside each level's function, with the kernel
// inlined.
template <class Kernel, class Sum>
[[gnu::always_inline]] inline void list_pass(const PairConstants& c, const double* pos,
                                             const uint32_t* partners, const size_t* offsets,
                                             size_t n, const Stage* st, Sum& sum) {
  size_t cnt = 0;
  for (size_t j = 0; j <= n; ++j) {
    // Atom j's terms, then the sums of atom j - 1.
    size_t next = 0;
    if (j < n) {
      const double xj[3] = {pos[3 * j], pos[3 * j + 1], pos[3 * j + 2]};
      next = Kernel::template pairs<Sum::kEnergy>(c, pos, xj, partners + offsets[j],
                                                  offsets[j + 1] - offsets[j], st[j & 1]);
    }
    if (j > 0) sum.atom(j - 1, st[(j - 1) & 1], cnt);
    cnt = next;
  }
}

struct ScalarKernel {
  template <bool kEnergy>
  static size_t pairs(const PairConstants& c, const double* pos, const double* xj,
                      const uint32_t* list, size_t m, Stage st) {
    return atom_pairs_scalar<kEnergy>(c, pos, xj, list, m, st);
  }
};
void forces_scalar(const PairConstants& c, const double* pos, double* force,
                   const uint32_t* partners, const size_t* offsets, size_t n, const Stage* st) {
  ForceSum sum{force};
  list_pass<ScalarKernel>(c, pos, partners, offsets, n, st, sum);
}
double energy_scalar(const PairConstants& c, const double* pos, const uint32_t* partners,
                     const size_t* offsets, size_t n, const Stage* st) {
  EnergySum sum;
  list_pass<ScalarKernel>(c, pos, partners, offsets, n, st, sum);
  return sum.energy;
}
#if KINETRA_SIMD_X86
struct Avx2Kernel {
  template <bool kEnergy>
  KINETRA_TARGET_AVX2 static size_t pairs(const PairConstants& c, const double* pos,
                                          const double* xj, const uint32_t* list, size_t m,
                                          Stage st) {
    return atom_pairs_avx2<kEnergy>(c, pos, xj, list, m, st);
  }
};
KINETRA_TARGET_AVX2 void forces_avx2(const PairConstants& c, const double* pos, double* force,
                                     const uint32_t* partners, const size_t* offsets, size_t n,
                                     const Stage* st) {
  ForceSum sum{force};
  list_pass<Avx2Kernel>(c, pos, partners, offsets, n, st, sum);
}
KINETRA_TARGET_AVX2 double energy_avx2(const PairConstants& c, const double* pos,
                                       const uint32_t* partners, const size_t* offsets, size_t n,
                                       const Stage* st) {
  EnergySum sum;
  list_pass<Avx2Kernel>(c, pos, partners, offsets, n, st, sum);
  return sum.energy;
}
struct Avx512Kernel {
  template <bool kEnergy>
  KINETRA_TARGET_AVX512 static size_t pairs(const PairConstants& c, const double* pos,
                                            const double* xj, const uint32_t* list, size_t m,
                                            Stage st) {
    KINETRA_BY_IMAGE_MASK(image_mask(xj, c.inner_lo, c.inner_hi), atom_pairs_avx512,
                          std::bool_constant<kEnergy>{}, c, pos, xj, list, m, st);
  }
};
KINETRA_TARGET_AVX512 void forces_avx512(const PairConstants& c, const double* pos, double* force,
                                         const uint32_t* partners, const size_t* offsets, size_t n,
                                         const Stage* st) {
  ForceSum sum{force};
  list_pass<Avx512Kernel>(c, pos, partners, offsets, n, st, sum);
}
KINETRA_TARGET_AVX512 double energy_avx512(const PairConstants& c, const double* pos,
                                           const uint32_t* partners, const size_t* offsets,
                                           size_t n, const Stage* st) {
  EnergySum sum;
  list_pass<Avx512Kernel>(c, pos, partners, offsets, n, st, sum);
  return sum.energy;
}
#undef KINETRA_BY_IMAGE_MASK
#endif

// The squared displacements of n atoms from their positions at the last build, into d2; returns
// the largest (NaN if one is NaN). Only compared with margins, so any order of the sums would do.
double displacements_scalar(const double* pos, const double* ref, size_t n, double box,
                            double* d2) {
  const double half = box / 2.0;
  double most = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double dx = min_image(pos[3 * i] - ref[3 * i], box, half);
    const double dy = min_image(pos[3 * i + 1] - ref[3 * i + 1], box, half);
    const double dz = min_image(pos[3 * i + 2] - ref[3 * i + 2], box, half);
    d2[i] = (dx * dx + dy * dy) + dz * dz;
    if (!(d2[i] <= most) && most == most) most = d2[i];  // once NaN, it stays
  }
  return most;
}
#if KINETRA_SIMD_X86
// Eight atoms (24 coordinates in three registers) at a time.
KINETRA_TARGET_AVX512 double displacements_avx512(const double* pos, const double* ref, size_t n,
                                                  double box, double* d2) {
  const __m512d vbox = _mm512_set1_pd(box), half = _mm512_set1_pd(box / 2.0);
  const __m512d neg_half = _mm512_set1_pd(-box / 2.0);
  // Lanes of x, y and z of the eight atoms: first from the first two registers, then from the
  // third (the lanes of the mask).
  const __m512i x01 = _mm512_setr_epi64(0, 3, 6, 9, 12, 15, 0, 0);
  const __m512i x2 = _mm512_setr_epi64(0, 0, 0, 0, 0, 0, 2, 5);
  const __m512i y01 = _mm512_setr_epi64(1, 4, 7, 10, 13, 0, 0, 0);
  const __m512i y2 = _mm512_setr_epi64(0, 0, 0, 0, 0, 0, 3, 6);
  const __m512i z01 = _mm512_setr_epi64(2, 5, 8, 11, 14, 0, 0, 0);
  const __m512i z2 = _mm512_setr_epi64(0, 0, 0, 0, 0, 1, 4, 7);
  __m512d most = _mm512_setzero_pd();
  __mmask8 nan = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m512d q[3];
    for (int r = 0; r < 3; ++r) {
      const __m512d d = image8(
          _mm512_sub_pd(_mm512_loadu_pd(pos + 3 * i + 8 * r), _mm512_loadu_pd(ref + 3 * i + 8 * r)),
          vbox, half, neg_half);
      q[r] = _mm512_mul_pd(d, d);
    }
    const __m512d qx =
        _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(q[0], x01, q[1]), 0xC0, x2, q[2]);
    const __m512d qy =
        _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(q[0], y01, q[1]), 0xE0, y2, q[2]);
    const __m512d qz =
        _mm512_mask_permutexvar_pd(_mm512_permutex2var_pd(q[0], z01, q[1]), 0xE0, z2, q[2]);
    const __m512d v = _mm512_add_pd(_mm512_add_pd(qx, qy), qz);
    _mm512_storeu_pd(d2 + i, v);
    nan |= _mm512_cmp_pd_mask(v, v, _CMP_UNORD_Q);
    most = _mm512_mask_max_pd(most, 0xFF, most, v);  // masked: see load_two
  }
  double m = displacements_scalar(pos + 3 * i, ref + 3 * i, n - i, box, d2 + i);
  if (nan) return std::numeric_limits<double>::quiet_NaN();
  double lanes[8];
  _mm512_storeu_pd(lanes, most);
  for (double x : lanes) m = std::max(m, x);
  return m;
}
#endif

using ForcePass = void (*)(const PairConstants&, const double*, double*, const uint32_t*,
                           const size_t*, size_t, const Stage*);
using EnergyPass = double (*)(const PairConstants&, const double*, const uint32_t*, const size_t*,
                              size_t, const Stage*);
using Lower = size_t (*)(const Sorted&, uint32_t, const double*, const Range*, size_t, uint32_t*);

ForcePass forces_kernel() {
#if KINETRA_SIMD_X86
  switch (simd::level()) {
    case simd::Level::kAvx512:
      return forces_avx512;
    case simd::Level::kAvx2:
      return forces_avx2;
    default:
      break;
  }
#endif
  return forces_scalar;
}

EnergyPass energy_kernel() {
#if KINETRA_SIMD_X86
  switch (simd::level()) {
    case simd::Level::kAvx512:
      return energy_avx512;
    case simd::Level::kAvx2:
      return energy_avx2;
    default:
      break;
  }
#endif
  return energy_scalar;
}

Lower lower_kernel() {
#if KINETRA_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) return lower_avx512;
#endif
  return lower_scalar;
}

// Cells per reach: the stencil spans 2 kSub + 1 cells a side, most of them holding few atoms, so
// fewer candidates fall outside the reach than with cells one reach wide.
constexpr size_t kSub = 2;
constexpr size_t kSpan = 2 * kSub + 1;

}  // namespace

double lj_all_pairs(const LjParams& p, const std::vector<double>& pos, std::vector<double>& force) {
  const PairConstants c = constants(p);
  const size_t n = pos.size() / 3;
  double energy = 0.0;
  for (size_t j = 0; j < n; ++j) {
    double fj[3] = {force[3 * j], force[3 * j + 1], force[3 * j + 2]};
    for (size_t k = j + 1; k < n; ++k)
      pair(p, c, &pos[3 * j], &pos[3 * k], &force[3 * k], fj, energy);
    force[3 * j] = fj[0];
    force[3 * j + 1] = fj[1];
    force[3 * j + 2] = fj[2];
  }
  return energy;
}

struct PairPass::Lists {
  bool needs_rebuild(const LjParams& p, const std::vector<double>& pos);
  void rebuild(const LjParams& p, const std::vector<double>& pos);

  bool valid_ = false;
  LjParams built_for_{};
  double rebuild_limit2_ = -1.0;  // squared displacement below which no pair can enter
  double skin_ = 0.0, rcut_ = 0.0, reach_ = 0.0, tiny_ = 0.0;  // of the last build
  std::vector<double> disp2_;           // squared displacements since the last build
  std::vector<uint32_t> fast_;          // atoms that moved far
  std::vector<uint32_t> fast_cell_of_;  // their cell coordinates
  CellLists fast_cells_;
  std::vector<double> ref_pos_;     // positions at the last build
  std::vector<size_t> offsets_;     // partners of j: partners_[offsets_[j] .. offsets_[j + 1])
  std::vector<uint32_t> partners_;  // offsets 3k of the partners into the position array
  // Scratch of the build, kept to avoid reallocating.
  CellLists cells_;
  std::vector<double> sorted_;  // positions in cell order, x, y and z apart
  std::vector<uint32_t> sorted_id_;
  std::vector<uint32_t> lower_;  // atoms j < k near k, for k = 0, 1, ...
  std::vector<size_t> lower_start_, fill_;
  // Two stages of per-atom buffers for the pair pass, each array the longest list plus eight.
  size_t stride_ = 0;
  std::vector<double> buf_;
  std::vector<uint32_t> kept_;
  Stage stage_[2]{};
};

PairPass::PairPass() = default;
PairPass::~PairPass() = default;
PairPass::PairPass(const PairPass& other) : used_list_(other.used_list_) {}
PairPass& PairPass::operator=(const PairPass& other) {
  if (this != &other) {
    lists_.reset();
    used_list_ = other.used_list_;
  }
  return *this;
}
PairPass::PairPass(PairPass&&) noexcept = default;
PairPass& PairPass::operator=(PairPass&&) noexcept = default;

namespace {

// True when every coordinate lies in [0, box] (a NaN does not).
bool in_box_scalar(const double* x, size_t n, double box) {
  for (size_t i = 0; i < n; ++i)
    if (!(x[i] >= 0.0 && x[i] <= box)) return false;
  return true;
}
#if KINETRA_SIMD_X86
// 32 coordinates at a time, with the scalar test's ordered comparisons.
KINETRA_TARGET_AVX512 bool in_box_avx512(const double* x, size_t n, double box) {
  const __m512d lo = _mm512_setzero_pd(), hi = _mm512_set1_pd(box);
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __mmask8 in = 0xFF;
    for (size_t r = 0; r < 4; ++r) {
      const __m512d v = _mm512_loadu_pd(x + i + 8 * r);
      in &= _mm512_mask_cmp_pd_mask(_mm512_cmp_pd_mask(v, lo, _CMP_GE_OQ), v, hi, _CMP_LE_OQ);
    }
    if (in != 0xFF) return false;
  }
  return in_box_scalar(x + i, n - i, box);
}
#endif

// Margins below are far above the rounding of coordinates in [0, L] (about 1e-16 L), so a pair
// left out of the list can never pass the cut-off test.
bool list_usable(const LjParams& p, const std::vector<double>& pos) {
  const double box = p.box_size;
  if (!(box > 0.0) || !std::isfinite(box)) return false;
  const double rc2 = p.cutoff * p.cutoff;
  if (!std::isfinite(rc2)) return false;
  const double rcut = std::sqrt(rc2);
  const double tiny = 1e-9 * (box + rcut);
  if (!(box / 3.0 - rcut - 8.0 * tiny >= 0.0)) return false;
  // The list holds offsets 3k, which the eight-lane loads read as signed 32-bit indices.
  if (pos.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
    // Binning is sound for coordinates in [0, L]; the wrap of a huge coordinate can leave one far
    // outside, where a cell no longer tells which atoms are near.
#if KINETRA_SIMD_X86
  if (simd::level() == simd::Level::kAvx512) return in_box_avx512(pos.data(), pos.size(), box);
#endif
  return in_box_scalar(pos.data(), pos.size(), box);
}

}  // namespace

bool PairPass::Lists::needs_rebuild(const LjParams& p, const std::vector<double>& pos) {
  if (!valid_ || ref_pos_.size() != pos.size() || !same_params(p, built_for_)) return true;
  const double box = p.box_size, half = box / 2.0;
  const size_t n = pos.size() / 3;
  disp2_.resize(n);
#if KINETRA_SIMD_X86
  const double most =
      simd::level() == simd::Level::kAvx512
          ? displacements_avx512(pos.data(), ref_pos_.data(), n, box, disp2_.data())
          : displacements_scalar(pos.data(), ref_pos_.data(), n, box, disp2_.data());
#else
  const double most = displacements_scalar(pos.data(), ref_pos_.data(), n, box, disp2_.data());
#endif
  if (most <= rebuild_limit2_) return false;
  // A pair left out of the list was farther apart than the reach, so it can interact now only
  // if the two atoms moved by more than the skin together: both moved by more than the skin less
  // the largest displacement. Such pairs that are near now and were not clearly inside the reach
  // at the build force a new list; the margins (tiny) cover the rounding of every distance here.
  const double t = skin_ - std::sqrt(most) - tiny_;
  if (!(t > 0.0)) return true;
  fast_.clear();
  // Beyond this many, checking their pairs would cost a good part of a build.
  const size_t cap = 64 + n / 8;
  for (size_t i = 0; i < n; ++i) {
    if (!(disp2_[i] < t * t)) {
      if (fast_.size() == cap) return true;
      fast_.push_back(static_cast<uint32_t>(i));
    }
  }
  const double near = rcut_ + tiny_, inside = reach_ - tiny_;
  auto entered = [&](size_t a, size_t b) {
    auto dist2 = [&](const std::vector<double>& x) {
      const double dx = min_image(x[3 * a] - x[3 * b], box, half);
      const double dy = min_image(x[3 * a + 1] - x[3 * b + 1], box, half);
      const double dz = min_image(x[3 * a + 2] - x[3 * b + 2], box, half);
      return (dx * dx + dy * dy) + dz * dz;
    };
    return !(dist2(pos) >= near * near) && !(dist2(ref_pos_) < inside * inside);
  };
  const size_t m = fast_.size();
  // The pairs among them closer than `near` now: those in neighbouring cells at least `near`
  // wide (three or more a side, so that the 27 neighbours are distinct).
  const size_t nc = std::min<size_t>(64, static_cast<size_t>(std::floor(box / near)));
  if (m <= 32 || nc < 3) {
    for (size_t u = 0; u < m; ++u)
      for (size_t v = u + 1; v < m; ++v)
        if (entered(fast_[u], fast_[v])) return true;
    return false;
  }
  const double inv = static_cast<double>(nc) / box;
  auto coord = [&](double x) {
    const double f = std::floor(x * inv);
    return f >= 0.0 ? static_cast<size_t>(std::min(f, static_cast<double>(nc - 1))) : size_t{0};
  };
  // The cell of fast atom u and the cells beside it (c + o for o in -1, 0, 1, wrapped), with no
  // division: this runs for every one of up to n / 8 atoms.
  std::vector<uint32_t>& at = fast_cell_of_;
  at.resize(3 * m);
  for (size_t u = 0; u < m; ++u)
    for (size_t d = 0; d < 3; ++d)
      at[3 * u + d] = static_cast<uint32_t>(coord(pos[3 * fast_[u] + d]));
  const auto beside = [nc](size_t c, int o) {
    return o < 0 ? (c == 0 ? nc - 1 : c - 1) : o > 0 ? (c + 1 == nc ? 0 : c + 1) : c;
  };
  fast_cells_.build(nc * nc * nc, m, [&](size_t u) {
    return (size_t{at[3 * u]} * nc + at[3 * u + 1]) * nc + at[3 * u + 2];
  });
  for (size_t u = 0; u < m; ++u)
    for (int ox = -1; ox <= 1; ++ox) {
      const size_t cx = beside(at[3 * u], ox);
      for (int oy = -1; oy <= 1; ++oy) {
        const size_t row = (cx * nc + beside(at[3 * u + 1], oy)) * nc;
        for (int oz = -1; oz <= 1; ++oz) {
          const size_t c = row + beside(at[3 * u + 2], oz);
          for (uint32_t q = fast_cells_.begin(c); q < fast_cells_.end(c); ++q) {
            const uint32_t v = fast_cells_.items()[q];
            if (v > u && entered(fast_[u], fast_[v])) return true;
          }
        }
      }
    }
  return false;
}

// The list of j holds every k > j within the reach, ascending. It is built the other way round:
// for each k in ascending order, the atoms j < k within reach, which are then appended to the
// lists of their j; so each list comes out ascending without a sort.
void PairPass::Lists::rebuild(const LjParams& p, const std::vector<double>& pos) {
  valid_ = false;
  const size_t n = pos.size() / 3;
  const double box = p.box_size;
  const double rcut = std::sqrt(p.cutoff * p.cutoff);
  const double tiny = 1e-9 * (box + rcut);
  const double skin = std::max(0.0, std::min(0.2 * rcut, box / 3.0 - rcut - 8.0 * tiny));
  const double reach = rcut + skin + 2.0 * tiny;
  const double half_skin = 0.5 * skin - tiny;
  rebuild_limit2_ = half_skin > 0.0 ? half_skin * half_skin : -1.0;
  skin_ = skin;
  rcut_ = rcut;
  reach_ = reach;
  tiny_ = tiny;

  // Cells at least reach / kSub wide, so that atoms within reach lie at most kSub cells apart,
  // and no more cells than the atoms need; the box spans three reaches, so that at least kSpan
  // cells fit a side and the stencil never meets a cell twice.
  size_t nc = static_cast<size_t>(std::floor(box / ((reach + 2.0 * tiny) / kSub)));
  nc = std::max<size_t>(kSpan, std::min<size_t>(nc, 256));
  while (nc > kSpan && nc * nc * nc > std::max<size_t>(kSpan * kSpan * kSpan, 2 * n)) --nc;
  const size_t ncells = nc * nc * nc;
  const double inv = static_cast<double>(nc) / box;
  auto cell_coord = [&](double x) {
    double f = std::floor(x * inv);
    if (!(f >= 0.0)) return size_t{0};
    size_t c = static_cast<size_t>(std::min(f, static_cast<double>(nc - 1)));
    return c;
  };
  cells_.build(ncells, n, [&](size_t i) {
    return (cell_coord(pos[3 * i]) * nc + cell_coord(pos[3 * i + 1])) * nc +
           cell_coord(pos[3 * i + 2]);
  });

  // Positions in cell order, padded so that eight-lane loads may read past the last.
  sorted_.resize(3 * (n + 8));
  sorted_id_.resize(n + 8);
  double* sx = sorted_.data();
  double* sy = sx + n + 8;
  double* sz = sy + n + 8;
  for (size_t t = 0; t < n; ++t) {
    const uint32_t i = cells_.items()[t];
    sx[t] = pos[3 * size_t{i}];
    sy[t] = pos[3 * size_t{i} + 1];
    sz[t] = pos[3 * size_t{i} + 2];
    sorted_id_[t] = i;
  }
  for (size_t t = n; t < n + 8; ++t) {
    sx[t] = sy[t] = sz[t] = 0.0;
    sorted_id_[t] = std::numeric_limits<uint32_t>::max();
  }
  // Inner coordinates as for the pair pass, with the reach in place of the cut-off.
  const double inner = reach + tiny;
  const Sorted s{sx, sy, sz, sorted_id_.data(), box, box / 2.0, reach * reach, inner, box - inner};
  const Lower lower = lower_kernel();

  // The stencil of a cell as rows along z: one run of cells, or two where the row wraps.
  auto set_stencil = [&](uint32_t ck, Range* ranges, size_t& nr, size_t& total) {
    const size_t cz = ck % nc, cy = (ck / nc) % nc, cx = ck / (nc * nc);
    // c + o - kSub for o in 0 .. kSpan - 1, brought into 0 .. nc - 1 (kSub < nc): no divisions,
    // as a new stencil is set for most atoms.
    const auto shift = [nc](size_t c, size_t o) {
      const size_t v = c + nc + o - kSub;
      return v >= 2 * nc ? v - 2 * nc : v >= nc ? v - nc : v;
    };
    const size_t z0 = shift(cz, 0), z1 = shift(cz, 2 * kSub);
    nr = 0;
    for (size_t ox = 0; ox < kSpan; ++ox) {
      const size_t x = shift(cx, ox);
      for (size_t oy = 0; oy < kSpan; ++oy) {
        const size_t row = (x * nc + shift(cy, oy)) * nc;
        if (z0 <= z1) {
          ranges[nr++] = {cells_.begin(row + z0), cells_.end(row + z1)};
        } else {
          ranges[nr++] = {cells_.begin(row + z0), cells_.end(row + nc - 1)};
          ranges[nr++] = {cells_.begin(row), cells_.end(row + z1)};
        }
      }
    }
    total = 0;
    for (size_t q = 0; q < nr; ++q) total += ranges[q].e - ranges[q].b;
  };

  // The atoms j < k near each k, as compressed rows over k.
  lower_start_.resize(n + 1);
  lower_start_[0] = 0;
  // Each list's length is counted while the entries just found are still in cache.
  offsets_.assign(n + 1, 0);
  size_t used = 0;
  Range ranges[2 * kSpan * kSpan];
  size_t nr = 0, total = 0;
  uint32_t last_cell = CellLists::kNoCell;
  for (size_t k = 0; k < n; ++k) {
    const uint32_t ck = cells_.key(k);
    if (ck != last_cell) set_stencil(ck, ranges, nr, total);
    last_cell = ck;
    if (lower_.size() < used + total + 8)
      lower_.resize(std::max(2 * lower_.size(), used + total + 8));
    const double xk[3] = {pos[3 * k], pos[3 * k + 1], pos[3 * k + 2]};
    const size_t found = lower(s, static_cast<uint32_t>(k), xk, ranges, nr, lower_.data() + used);
    for (size_t q = used; q < used + found; ++q) ++offsets_[size_t{lower_[q]} + 1];
    used += found;
    lower_start_[k + 1] = used;
  }
  // The lists' offsets, and eight entries after the last that the
  // eight-lane loads may read.
  size_t longest = 0;
  for (size_t j = 0; j < n; ++j) {
    longest = std::max(longest, offsets_[j + 1]);
    offsets_[j + 1] += offsets_[j];
  }
  partners_.resize(offsets_[n] + 8);
  std::fill(partners_.end() - 8, partners_.end(), 0u);
  fill_.assign(offsets_.begin(), offsets_.end() - 1);
  uint32_t* out = partners_.data();
  size_t* fill = fill_.data();
  const uint32_t* in = lower_.data();
  for (size_t k = 0, q = 0; k < n; ++k) {
    const uint32_t k3 = static_cast<uint32_t>(3 * k);
    for (const size_t qe = lower_start_[k + 1]; q < qe; ++q) out[fill[in[q]]++] = k3;
  }

  stride_ = longest + 8;
  buf_.resize(8 * stride_);
  kept_.resize(2 * stride_);
  ref_pos_ = pos;
  built_for_ = p;
  valid_ = true;
}

namespace {
bool cutoff_is_zero(const LjParams& p) { return p.cutoff * p.cutoff == 0.0; }
}  // namespace

bool PairPass::prepare(const LjParams& p, const std::vector<double>& pos) {
  if (!list_usable(p, pos)) {
    if (lists_) lists_->valid_ = false;
    return false;
  }
  if (!lists_) lists_ = std::make_unique<Lists>();
  if (lists_->needs_rebuild(p, pos)) lists_->rebuild(p, pos);
  for (size_t h = 0; h < 2; ++h) {
    double* b = lists_->buf_.data() + 4 * lists_->stride_ * h;
    lists_->stage_[h] = {b, b + lists_->stride_, b + 2 * lists_->stride_, b + 3 * lists_->stride_,
                         lists_->kept_.data() + lists_->stride_ * h};
  }
  return true;
}

std::optional<double> PairPass::forces(const LjParams& p, const std::vector<double>& pos,
                                       std::vector<double>& force) {
  used_list_ = false;
  if (cutoff_is_zero(p)) return 0.0;  // no pair can pass r2 < rc2
  if (!prepare(p, pos)) return lj_all_pairs(p, pos, force);
  used_list_ = true;
  const Lists& l = *lists_;
  forces_kernel()(constants(p), pos.data(), force.data(), l.partners_.data(), l.offsets_.data(),
                  pos.size() / 3, l.stage_);
  return std::nullopt;
}

double PairPass::energy(const LjParams& p, const std::vector<double>& pos) {
  if (cutoff_is_zero(p)) return 0.0;
  if (!prepare(p, pos)) {
    std::vector<double> scratch(pos.size(), 0.0);
    return lj_all_pairs(p, pos, scratch);
  }
  const Lists& l = *lists_;
  return energy_kernel()(constants(p), pos.data(), l.partners_.data(), l.offsets_.data(),
                         pos.size() / 3, l.stage_);
}

}  // namespace kinetra::solids::md
