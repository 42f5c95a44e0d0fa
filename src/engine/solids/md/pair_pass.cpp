#include "engine/solids/md/pair_pass.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/simd.hpp"

#if KINETRA_SIMD_X86
#include <immintrin.h>
#endif

namespace kinetra::solids::md {
namespace {

struct PairConstants {
  double half_box;
  double rc2;
  double sig2;
  double shift;  // the potential at the cut-off
  double lo;     // pairs with r2 below this are skipped
};

PairConstants constants(const LjParams& p) {
  const double q = p.sigma / p.cutoff;
  const double q2 = q * q;
  const double c6 = q2 * q2 * q2;
  return {p.box_size / 2.0, p.cutoff * p.cutoff, p.sigma * p.sigma,
          4.0 * p.epsilon * c6 * (c6 - 1.0), 1e-20};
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

// Buffers of one atom's partners: separations and r2 after the filter, then the force
// components g*d and the pair energies in their place.
struct Stage {
  double* x;
  double* y;
  double* z;
  double* r2;
  uint32_t* kept;
};

// Candidates from `done` on, scalar; returns the new kept count.
size_t filter(const LjParams& p, const PairConstants& c, const double* pos, const double xj[3],
              const uint32_t* list, size_t m, const Stage& st, size_t done, size_t cnt) {
  for (size_t t = done; t < m; ++t) {
    const uint32_t k = list[t];
    const double dx = min_image(pos[3 * k] - xj[0], p.box_size, c.half_box);
    const double dy = min_image(pos[3 * k + 1] - xj[1], p.box_size, c.half_box);
    const double dz = min_image(pos[3 * k + 2] - xj[2], p.box_size, c.half_box);
    const double r2 = (dx * dx + dy * dy) + dz * dz;
    st.x[cnt] = dx;
    st.y[cnt] = dy;
    st.z[cnt] = dz;
    st.r2[cnt] = r2;
    st.kept[cnt] = k;
    cnt += !(r2 >= c.rc2 || r2 < c.lo);  // written always, kept by advancing
  }
  return cnt;
}

void pair_terms(const LjParams& p, const PairConstants& c, const Stage& st, size_t from,
                size_t cnt) {
  for (size_t u = from; u < cnt; ++u) {
    const double r2 = st.r2[u];
    const double s2 = c.sig2 / r2;
    const double s6 = s2 * s2 * s2;
    const double g = (2.0 * s6 * s6 - s6) * 24.0 * p.epsilon / r2;
    st.x[u] = g * st.x[u];
    st.y[u] = g * st.y[u];
    st.z[u] = g * st.z[u];
    st.r2[u] = 4.0 * p.epsilon * s6 * (s6 - 1.0) - c.shift;
  }
}

#if KINETRA_SIMD_X86
// The same operations four lanes at a time (no fused multiply-add: the target adds only AVX2).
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

KINETRA_TARGET_AVX2 size_t filter_avx2(const LjParams& p, const PairConstants& c, const double* pos,
                                       const double xj[3], const uint32_t* list, size_t m,
                                       const Stage& st, size_t& done) {
  const __m256d box = _mm256_set1_pd(p.box_size);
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
    const __m256d a = _mm256_maskload_pd(pos + 3 * size_t{list[t]}, xyz);
    const __m256d b = _mm256_maskload_pd(pos + 3 * size_t{list[t + 1]}, xyz);
    const __m256d cc = _mm256_maskload_pd(pos + 3 * size_t{list[t + 2]}, xyz);
    const __m256d d = _mm256_maskload_pd(pos + 3 * size_t{list[t + 3]}, xyz);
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
    store_packed(st.r2 + cnt, r2, perm);
    const __m256i kperm = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPack.k[mask]));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(st.kept + cnt),
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(_mm256_castsi128_si256(k), kperm)));
    cnt += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(mask)));
  }
  done = t;
  return cnt;
}

// Returns how many leading kept pairs it handled (a multiple of four).
KINETRA_TARGET_AVX2 size_t pair_terms_avx2(const LjParams& p, const PairConstants& c,
                                           const Stage& st, size_t cnt) {
  const __m256d sig2 = _mm256_set1_pd(c.sig2), two = _mm256_set1_pd(2.0),
                k24 = _mm256_set1_pd(24.0), eps = _mm256_set1_pd(p.epsilon),
                four = _mm256_set1_pd(4.0), one = _mm256_set1_pd(1.0),
                shift = _mm256_set1_pd(c.shift);
  size_t u = 0;
  for (; u + 4 <= cnt; u += 4) {
    const __m256d r2 = _mm256_loadu_pd(st.r2 + u);
    const __m256d s2 = _mm256_div_pd(sig2, r2);
    const __m256d s6 = _mm256_mul_pd(_mm256_mul_pd(s2, s2), s2);
    const __m256d inner = _mm256_sub_pd(_mm256_mul_pd(_mm256_mul_pd(two, s6), s6), s6);
    const __m256d g = _mm256_div_pd(_mm256_mul_pd(_mm256_mul_pd(inner, k24), eps), r2);
    _mm256_storeu_pd(st.x + u, _mm256_mul_pd(g, _mm256_loadu_pd(st.x + u)));
    _mm256_storeu_pd(st.y + u, _mm256_mul_pd(g, _mm256_loadu_pd(st.y + u)));
    _mm256_storeu_pd(st.z + u, _mm256_mul_pd(g, _mm256_loadu_pd(st.z + u)));
    const __m256d e =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(four, eps), s6), _mm256_sub_pd(s6, one));
    _mm256_storeu_pd(st.r2 + u, _mm256_sub_pd(e, shift));
  }
  return u;
}
#else
size_t filter_avx2(const LjParams&, const PairConstants&, const double*, const double*,
                   const uint32_t*, size_t, const Stage&, size_t& done) {
  done = 0;
  return 0;
}
size_t pair_terms_avx2(const LjParams&, const PairConstants&, const Stage&, size_t) { return 0; }
#endif

// AVX2 and above run the four-lane filter and pair terms.
bool four_lanes() { return simd::level() != simd::Level::kBaseline; }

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

// Margins below are far above the rounding of coordinates in [0, L] (about 1e-16 L), so a pair
// left out of the list can never pass the cut-off test.
bool PairPass::list_usable(const LjParams& p, const std::vector<double>& pos) const {
  const double box = p.box_size;
  if (!(box > 0.0) || !std::isfinite(box)) return false;
  const double rc2 = p.cutoff * p.cutoff;
  if (!std::isfinite(rc2)) return false;
  const double rcut = std::sqrt(rc2);
  const double tiny = 1e-9 * (box + rcut);
  if (!(box / 3.0 - rcut - 8.0 * tiny >= 0.0)) return false;
  // Partner indices are 32-bit and the four-wide loads address 3k with signed 32-bit offsets.
  if (pos.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  for (double x : pos)
    if (!std::isfinite(x)) return false;
  return true;
}

bool PairPass::needs_rebuild(const LjParams& p, const std::vector<double>& pos) const {
  if (!valid_ || ref_pos_.size() != pos.size() || !same_params(p, built_for_)) return true;
  const double box = p.box_size, half = box / 2.0;
  for (size_t i = 0; i < pos.size(); i += 3) {
    const double dx = min_image(pos[i] - ref_pos_[i], box, half);
    const double dy = min_image(pos[i + 1] - ref_pos_[i + 1], box, half);
    const double dz = min_image(pos[i + 2] - ref_pos_[i + 2], box, half);
    if (!((dx * dx + dy * dy) + dz * dz <= rebuild_limit2_)) return true;
  }
  return false;
}

void PairPass::rebuild(const LjParams& p, const std::vector<double>& pos) {
  valid_ = false;
  const size_t n = pos.size() / 3;
  const double box = p.box_size;
  const double rcut = std::sqrt(p.cutoff * p.cutoff);
  const double tiny = 1e-9 * (box + rcut);
  skin_ = std::max(0.0, std::min(0.2 * rcut, box / 3.0 - rcut - 8.0 * tiny));
  const double reach = rcut + skin_ + 2.0 * tiny;
  const double reach2 = reach * reach;
  const double half_skin = 0.5 * skin_ - tiny;
  rebuild_limit2_ = half_skin > 0.0 ? half_skin * half_skin : -1.0;

  // Cells at least `reach` wide, at least three per side, no more cells than atoms need.
  size_t nc = static_cast<size_t>(std::floor(box / (reach + 2.0 * tiny)));
  nc = std::max<size_t>(3, std::min<size_t>(nc, 256));
  while (nc > 3 && nc * nc * nc > std::max<size_t>(27, 2 * n)) --nc;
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

  offsets_.assign(n + 1, 0);
  partners_.clear();
  max_partners_ = 0;
  // The same filter as the pair pass, keeping every partner closer than `reach` (coincident
  // atoms too: they may separate before the next build).
  PairConstants within = constants(p);
  within.rc2 = reach2;
  within.lo = -std::numeric_limits<double>::infinity();
  // 27 cells hold at most n atoms together; the longest 27-cell run bounds every buffer.
  size_t most = 0;
  for (size_t c = 0; c < ncells; ++c) most = std::max(most, cells_.size(c));
  const size_t bstride = std::min(27 * most, n) + 4;
  candidates_.resize(bstride);
  build_buf_.resize(4 * bstride);
  build_kept_.resize(bstride);
  const Stage st{build_buf_.data(), build_buf_.data() + bstride, build_buf_.data() + 2 * bstride,
                 build_buf_.data() + 3 * bstride, build_kept_.data()};
  const bool wide = four_lanes();
  for (size_t j = 0; j < n; ++j) {
    const uint32_t cj = cells_.key(j);
    const size_t cz = cj % nc, cy = (cj / nc) % nc, cx = cj / (nc * nc);
    const double xj[3] = {pos[3 * j], pos[3 * j + 1], pos[3 * j + 2]};
    const size_t first = partners_.size();
    // Candidates k > j from the 27 cells into one run, filtered in one call.
    size_t m = 0;
    for (size_t ox = 0; ox < 3; ++ox) {
      const size_t x = (cx + nc + ox - 1) % nc;
      for (size_t oy = 0; oy < 3; ++oy) {
        const size_t y = (cy + nc + oy - 1) % nc;
        for (size_t oz = 0; oz < 3; ++oz) {
          const size_t z = (cz + nc + oz - 1) % nc;
          const size_t c = (x * nc + y) * nc + z;
          const uint32_t* b = cells_.items() + cells_.begin(c);
          const uint32_t* e = cells_.items() + cells_.end(c);
          const uint32_t* it = std::upper_bound(b, e, static_cast<uint32_t>(j));
          std::copy(it, e, candidates_.data() + m);
          m += static_cast<size_t>(e - it);
        }
      }
    }
    size_t cnt = 0, done = 0;
    if (wide) cnt = filter_avx2(p, within, pos.data(), xj, candidates_.data(), m, st, done);
    cnt = filter(p, within, pos.data(), xj, candidates_.data(), m, st, done, cnt);
    partners_.insert(partners_.end(), st.kept, st.kept + cnt);
    std::sort(partners_.begin() + static_cast<std::ptrdiff_t>(first), partners_.end());
    // Padded to whole groups of four with j itself: at distance 0 it fails the r2 >= 1e-20
    // test of the pair pass, so it is never kept and changes nothing.
    while ((partners_.size() - first) % 4 != 0) partners_.push_back(static_cast<uint32_t>(j));
    offsets_[j + 1] = partners_.size();
    max_partners_ = std::max(max_partners_, partners_.size() - first);
  }
  stride_ = max_partners_ + 4;
  buf_.resize(4 * stride_);
  kept_.resize(stride_);
  ref_pos_ = pos;
  built_for_ = p;
  valid_ = true;
}

double PairPass::compute(const LjParams& p, const std::vector<double>& pos,
                         std::vector<double>& force) {
  used_list_ = false;
  const double rc2 = p.cutoff * p.cutoff;
  if (rc2 == 0.0) return 0.0;  // no pair can pass r2 < rc2
  if (!list_usable(p, pos)) {
    valid_ = false;
    return lj_all_pairs(p, pos, force);
  }
  if (needs_rebuild(p, pos)) rebuild(p, pos);
  used_list_ = true;
  const PairConstants c = constants(p);
  const size_t n = pos.size() / 3;
  Stage st{buf_.data(), buf_.data() + stride_, buf_.data() + 2 * stride_, buf_.data() + 3 * stride_,
           kept_.data()};
  const bool wide = four_lanes();
  double energy = 0.0;
  // Per atom j: the separations of all listed partners, keeping those that pass the cut-off
  // test; the force factor and pair energy of the kept pairs; then their sums in list order.
  for (size_t j = 0; j < n; ++j) {
    const double xj[3] = {pos[3 * j], pos[3 * j + 1], pos[3 * j + 2]};
    const uint32_t* list = partners_.data() + offsets_[j];
    const size_t m = offsets_[j + 1] - offsets_[j];
    size_t cnt = 0, done = 0;
    if (wide) cnt = filter_avx2(p, c, pos.data(), xj, list, m, st, done);
    cnt = filter(p, c, pos.data(), xj, list, m, st, done, cnt);
    size_t u = wide ? pair_terms_avx2(p, c, st, cnt) : 0;
    pair_terms(p, c, st, u, cnt);
    double fjx = force[3 * j], fjy = force[3 * j + 1], fjz = force[3 * j + 2];
    for (u = 0; u < cnt; ++u) {
      const double gx = st.x[u], gy = st.y[u], gz = st.z[u];
      double* fk = &force[3 * static_cast<size_t>(st.kept[u])];
      fk[0] += gx;
      fk[1] += gy;
      fk[2] += gz;
      fjx -= gx;
      fjy -= gy;
      fjz -= gz;
      energy += st.r2[u];
    }
    force[3 * j] = fjx;
    force[3 * j + 1] = fjy;
    force[3 * j + 2] = fjz;
  }
  return energy;
}

}  // namespace kinetra::solids::md
