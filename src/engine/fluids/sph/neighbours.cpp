#include "engine/fluids/sph/neighbours.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/common/simd.hpp"
#include "engine/fluids/sph/lanes.hpp"

namespace kinetra::fluids::sph {

static_assert(sizeof(Vec3) == 3 * sizeof(double), "positions are read as one array of doubles");

namespace {

// A uniform grid over the particles' bounding box.
struct GridShape {
  Vec3 lo;
  double cs;
  std::array<size_t, 3> dims;
};

// The grid for pairs closer than r, or false when it cannot guarantee them.
bool plan_grid(const std::vector<Vec3>& x, double r, GridShape& g) {
  const size_t n = x.size();
  if (!(std::isfinite(r) && r > 0.0)) return false;
  if (n > std::numeric_limits<uint32_t>::max() / 2) return false;
  Vec3 lo{x[0]}, hi{x[0]};
  for (const Vec3& p : x) {
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(p[k])) return false;
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  Vec3 extent;
  for (int k = 0; k < 3; ++k) {
    extent[k] = hi[k] - lo[k];
    if (!std::isfinite(extent[k])) return false;
  }
  // A cell a little wider than r absorbs the rounding of the cell coordinates: two particles
  // whose squared distance is below r^2 never land more than one cell apart on any axis (the
  // coordinates' relative error, about 2^-52 times the cells along the axis, stays far below the
  // 1e-6 margin while an axis has at most 2^24 cells). Wider cells only add candidates, so the
  // grid is coarsened until it has about two cells per particle.
  double cs = r * (1.0 + 1e-6);
  const double limit = std::max(64.0, 2.0 * static_cast<double>(n));
  for (;;) {
    double total = 1.0;
    for (int k = 0; k < 3; ++k) {
      const double d = std::isfinite(cs) ? std::floor(extent[k] / cs) + 1.0 : 1.0;
      total *= d > 16777216.0 ? std::numeric_limits<double>::infinity() : d;
      g.dims[k] = total <= limit ? static_cast<size_t>(d) : 0;
    }
    if (total <= limit) break;
    cs *= 2.0;
  }
  g.lo = lo;
  g.cs = cs;
  return true;
}

// Calls fn(c) for the cells of the 3 x 3 x 3 block around cell coordinate ci, in key order.
template <class Fn>
inline void for_each_adjacent(const std::array<uint32_t, 3>& ci, const std::array<size_t, 3>& dims,
                              Fn&& fn) {
  const size_t z0 = ci[2] > 0 ? ci[2] - 1 : 0, z1 = std::min<size_t>(ci[2] + 1, dims[2] - 1);
  const size_t y0 = ci[1] > 0 ? ci[1] - 1 : 0, y1 = std::min<size_t>(ci[1] + 1, dims[1] - 1);
  const size_t x0 = ci[0] > 0 ? ci[0] - 1 : 0, x1 = std::min<size_t>(ci[0] + 1, dims[0] - 1);
  for (size_t cz = z0; cz <= z1; ++cz)
    for (size_t cy = y0; cy <= y1; ++cy)
      for (size_t cx = x0; cx <= x1; ++cx) fn((cz * dims[1] + cy) * dims[0] + cx);
}

// The candidate filters: of the entries idx[0..len), those whose squared distance from p (formed
// as dist2 forms it) is below r2 go to out in their order; out has room for len + 8 entries.
// The block filter reads the candidates' coordinates from bx, by, bz (in idx order); the list
// filter reads them from xyz (x, y, z per particle) and also writes each kept distance to q.
struct Query {
  double px, py, pz, r2;
};

[[gnu::always_inline]] inline size_t block_scalar(const Query& s, const double* bx,
                                                  const double* by, const double* bz,
                                                  const uint32_t* idx, size_t len, uint32_t* out,
                                                  size_t k = 0) {
  size_t c = 0;
  for (; k < len; ++k) {
    const double dx = s.px - bx[k], dy = s.py - by[k], dz = s.pz - bz[k];
    if (dx * dx + dy * dy + dz * dz < s.r2) out[c++] = idx[k];
  }
  return c;
}

[[gnu::always_inline]] inline size_t list_scalar(const Query& s, const double* xyz,
                                                 const uint32_t* idx, size_t len, uint32_t* out,
                                                 double* q, size_t k = 0) {
  size_t c = 0;
  for (; k < len; ++k) {
    const double* p = xyz + 3 * size_t{idx[k]};
    const double dx = s.px - p[0], dy = s.py - p[1], dz = s.pz - p[2];
    const double d = dx * dx + dy * dy + dz * dz;
    if (d < s.r2) {
      out[c] = idx[k];
      q[c++] = d;
    }
  }
  return c;
}

#if KINETRA_SIMD_X86
// dist2 on vectors of any width (GCC's vector operators work lane by lane); the vectors pass by
// reference, as a function without a vector target may not pass them by value.
template <class V>
[[gnu::always_inline]] inline void dist2_lanes(const Query& s, const V& x, const V& y, const V& z,
                                               V& d) {
  const V dx = s.px - x, dy = s.py - y, dz = s.pz - z;
  d = dx * dx + dy * dy + dz * dz;
}

KINETRA_TARGET_AVX512 size_t block_avx512(const Query& s, const double* bx, const double* by,
                                          const double* bz, const uint32_t* idx, size_t len,
                                          uint32_t* out) {
  const __m512d r2 = _mm512_set1_pd(s.r2);
  size_t c = 0;
  for (size_t k = 0; k < len; k += 8) {
    const __mmask8 live = live8(len - k);
    const __m512d x = _mm512_maskz_loadu_pd(live, bx + k), y = _mm512_maskz_loadu_pd(live, by + k),
                  z = _mm512_maskz_loadu_pd(live, bz + k);
    __m512d q;
    dist2_lanes(s, x, y, z, q);
    const __mmask8 keep = _mm512_mask_cmp_pd_mask(live, q, r2, _CMP_LT_OQ);
    const __m256i id = _mm256_maskz_loadu_epi32(live, idx + k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_maskz_compress_epi32(keep, id));
    c += static_cast<size_t>(__builtin_popcount(keep));
  }
  return c;
}

KINETRA_TARGET_AVX512 size_t list_avx512(const Query& s, const double* xyz, const uint32_t* idx,
                                         size_t len, uint32_t* out, double* q) {
  const __m512d r2 = _mm512_set1_pd(s.r2);
  size_t c = 0, k = 0;
  for (; k + 8 <= len; k += 8) {
    __m512d x, y, z;
    load_xyz8(xyz, idx + k, x, y, z);
    __m512d d;
    dist2_lanes(s, x, y, z, d);
    const __mmask8 keep = _mm512_cmp_pd_mask(d, r2, _CMP_LT_OQ);
    const __m256i id = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(idx + k));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), _mm256_maskz_compress_epi32(keep, id));
    _mm512_storeu_pd(q + c, _mm512_maskz_compress_pd(keep, d));
    c += static_cast<size_t>(__builtin_popcount(keep));
  }
  return c + list_scalar(s, xyz, idx, len, out + c, q + c, k);
}

// Eight candidates as two halves of four; the kept lanes are copied out bit by bit.
KINETRA_TARGET_AVX2 size_t block_avx2(const Query& s, const double* bx, const double* by,
                                      const double* bz, const uint32_t* idx, size_t len,
                                      uint32_t* out) {
  const __m256d r2 = _mm256_set1_pd(s.r2);
  size_t c = 0, k = 0;
  for (; k + 8 <= len; k += 8) {
    __m256d lo, hi;
    dist2_lanes(s, _mm256_loadu_pd(bx + k), _mm256_loadu_pd(by + k), _mm256_loadu_pd(bz + k), lo);
    dist2_lanes(s, _mm256_loadu_pd(bx + k + 4), _mm256_loadu_pd(by + k + 4),
                _mm256_loadu_pd(bz + k + 4), hi);
    unsigned keep = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(lo, r2, _CMP_LT_OQ))) |
                    static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(hi, r2, _CMP_LT_OQ)))
                        << 4;
    for (; keep != 0; keep &= keep - 1)
      out[c++] = idx[k + static_cast<size_t>(__builtin_ctz(keep))];
  }
  return c + block_scalar(s, bx, by, bz, idx, len, out + c, k);
}

KINETRA_TARGET_AVX2 size_t list_avx2(const Query& s, const double* xyz, const uint32_t* idx,
                                     size_t len, uint32_t* out, double* q) {
  const __m256d r2 = _mm256_set1_pd(s.r2);
  size_t c = 0, k = 0;
  alignas(32) double d[8];
  for (; k + 8 <= len; k += 8) {
    __m256d x, y, z, lo, hi;
    load_xyz4(xyz, idx + k, x, y, z);
    dist2_lanes(s, x, y, z, lo);
    load_xyz4(xyz, idx + k + 4, x, y, z);
    dist2_lanes(s, x, y, z, hi);
    _mm256_store_pd(d, lo);
    _mm256_store_pd(d + 4, hi);
    unsigned keep = static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(lo, r2, _CMP_LT_OQ))) |
                    static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(hi, r2, _CMP_LT_OQ)))
                        << 4;
    for (; keep != 0; keep &= keep - 1) {
      const size_t l = static_cast<size_t>(__builtin_ctz(keep));
      out[c] = idx[k + l];
      q[c++] = d[l];
    }
  }
  return c + list_scalar(s, xyz, idx, len, out + c, q + c, k);
}
#endif

size_t filter_block(const Query& s, const double* bx, const double* by, const double* bz,
                    const uint32_t* idx, size_t len, uint32_t* out) {
#if KINETRA_SIMD_X86
  switch (simd::level()) {
    case simd::Level::kAvx512:
      return block_avx512(s, bx, by, bz, idx, len, out);
    case simd::Level::kAvx2:
      return block_avx2(s, bx, by, bz, idx, len, out);
    default:
      break;
  }
#endif
  return block_scalar(s, bx, by, bz, idx, len, out);
}

size_t filter_list(const Query& s, const double* xyz, const uint32_t* idx, size_t len,
                   uint32_t* out, double* q) {
#if KINETRA_SIMD_X86
  switch (simd::level()) {
    case simd::Level::kAvx512:
      return list_avx512(s, xyz, idx, len, out, q);
    case simd::Level::kAvx2:
      return list_avx2(s, xyz, idx, len, out, q);
    default:
      break;
  }
#endif
  return list_scalar(s, xyz, idx, len, out, q);
}

inline double candidate_radius(double h) { return h * (1.0 + NeighbourLists::kSkin); }

// Below this a pair's squared distances and the moves since the build are formed with relative
// errors of a few units in the last place (no underflow, no overflow), which the margins of
// still_valid cover; outside it the candidates are rebuilt every step.
inline bool reusable_radius(double h) { return h >= 1e-100 && h <= 1e100; }

}  // namespace

bool NeighbourLists::update(const std::vector<Vec3>& x, double h) {
  if (!still_valid(x, h)) {
    built_ = false;
    if (!build_candidates(x, h)) return false;
  }
  return filter(x, h);
}

// If no particle moved more than m since the build, a pair now closer than h (within a few
// units of rounding) was closer than h + 2m then; so the candidates hold every neighbour while
// h + 2m stays below their radius, with margins far above the rounding of these sums.
bool NeighbourLists::still_valid(const std::vector<Vec3>& x, double h) const {
  if (!built_ || !reusable_ || x.size() != x_built_.size() || h != h_built_) return false;
  const double r = candidate_radius(h);
  const double m = (r * (1.0 - 1e-9) - h * (1.0 + 1e-9)) / (2.0 * (1.0 + 1e-9));
  const double limit = m * m * (1.0 - 1e-9);
  for (size_t i = 0; i < x.size(); ++i)
    if (!(dist2(x[i], x_built_[i]) <= limit)) return false;  // a non-finite position too
  return true;
}

bool NeighbourLists::build_candidates(const std::vector<Vec3>& x, double h) {
  const double r = candidate_radius(h);
  GridShape g;
  if (!plan_grid(x, r, g)) return false;
  const size_t n = x.size(), cell_count = g.dims[0] * g.dims[1] * g.dims[2];
  coord_.resize(n);
  cells_.build(cell_count, n, [&](size_t i) {
    size_t key = 0;
    for (int k = 2; k >= 0; --k) {
      double v = std::isfinite(g.cs) ? std::floor((x[i][k] - g.lo[k]) / g.cs) : 0.0;
      if (!(v >= 0.0)) v = 0.0;
      if (v > static_cast<double>(g.dims[k] - 1)) v = static_cast<double>(g.dims[k] - 1);
      coord_[i][k] = static_cast<uint32_t>(v);
      key = key * g.dims[k] + coord_[i][k];
    }
    return key;
  });

  // The blocks are built over runs of cells whose blocks together stay within the limit.
  block_cell_.assign(1, 0);
  size_t held = 0;
  for (size_t c = 0; c < cell_count; ++c) {
    if (cells_.size(c) == 0) continue;
    size_t need = 0;
    for_each_adjacent(coord_[cells_.items()[cells_.begin(c)]], g.dims,
                      [&](size_t a) { need += cells_.size(a); });
    if (held + need > block_limit_ && held > 0) {
      block_cell_.push_back(static_cast<uint32_t>(c));
      held = 0;
    }
    held += need;
  }
  block_cell_.push_back(static_cast<uint32_t>(cell_count));

  const double r2 = r * r;
  cand_used_ = 0;
  cand_begin_.resize(n);
  cand_len_.resize(n);
  for (size_t pass = 0; pass + 1 < block_cell_.size(); ++pass) {
    const size_t c0 = block_cell_[pass], c1 = block_cell_[pass + 1];
    blocks_.build_multi(c1 - c0, n, [&](size_t j, auto&& emit) {
      for_each_adjacent(coord_[j], g.dims, [&](size_t a) {
        if (a >= c0 && a < c1) emit(a - c0);
      });
    });
    for (size_t c = c0; c < c1; ++c)
      if (cells_.size(c) != 0) candidates_of_cell(x, c, c - c0, r2);
  }
  if (cand_used_ > std::numeric_limits<uint32_t>::max()) return false;
  x_built_ = x;
  h_built_ = h;
  reusable_ = reusable_radius(h);
  built_ = true;
  ++builds_;
  return true;
}

// Every member of the cell takes its candidates from the cell's block, which lists all particles
// of the adjacent cells in ascending order.
void NeighbourLists::candidates_of_cell(const std::vector<Vec3>& x, size_t cell, size_t block,
                                        double r2) {
  const uint32_t* ids = blocks_.items() + blocks_.begin(block);
  const size_t len = blocks_.size(block);
  bx_.resize(len);
  by_.resize(len);
  bz_.resize(len);
  for (size_t k = 0; k < len; ++k) {
    const Vec3& p = x[ids[k]];
    bx_[k] = p[0];
    by_[k] = p[1];
    bz_[k] = p[2];
  }
  for (uint32_t m = cells_.begin(cell); m < cells_.end(cell); ++m) {
    const uint32_t i = cells_.items()[m];
    const size_t at = cand_used_;
    // Grown, never shrunk, and never cleared: the filters write what they keep.
    if (cand_.size() < at + len + 8) cand_.resize(std::max(2 * cand_.size(), at + len + 8));
    const Query s{x[i][0], x[i][1], x[i][2], r2};
    const size_t kept = filter_block(s, bx_.data(), by_.data(), bz_.data(), ids, len, &cand_[at]);
    cand_used_ = at + kept;
    cand_begin_[i] = static_cast<uint32_t>(std::min<size_t>(at, UINT32_MAX));
    cand_len_[i] = static_cast<uint32_t>(kept);
  }
}

bool NeighbourLists::filter(const std::vector<Vec3>& x, double h) {
  const size_t n = x.size();
  const double h2 = h * h;
  nb_start_.resize(n + 1);
  if (nb_.size() < cand_used_ + 8) {
    nb_.resize(cand_used_ + 8);
    nb_q_.resize(cand_used_ + 8);
  }
  const double* xyz = x[0].data();
  size_t used = 0;
  nb_start_[0] = 0;
  for (size_t i = 0; i < n; ++i) {
    const Query s{x[i][0], x[i][1], x[i][2], h2};
    used += filter_list(s, xyz, cand_.data() + cand_begin_[i], cand_len_[i], nb_.data() + used,
                        nb_q_.data() + used);
    nb_start_[i + 1] = static_cast<uint32_t>(used);
  }
  return true;
}

}  // namespace kinetra::fluids::sph
