#include "engine/solids/fem/sparse.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/solids/grow.hpp"

namespace kinetra::solids::fem {

size_t CsrMatrix::find(size_t row, size_t col) const {
  const auto b = cols.begin() + static_cast<std::ptrdiff_t>(row_start[row]);
  const auto e = cols.begin() + static_cast<std::ptrdiff_t>(row_start[row + 1]);
  const auto it = std::lower_bound(b, e, static_cast<uint32_t>(col));
  if (it == e || *it != col) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(it - cols.begin());
}

namespace {
// Row sums of the stored entries; with `dot` also x . out, accumulated as the rows finish.
template <bool kDot>
double row_sums(const CsrMatrix& a, const std::vector<double>& x, std::vector<double>& out) {
  double d = 0.0;
  const size_t* rs = a.row_start.data();
  const uint32_t* cols = a.cols.data();
  const double* vals = a.vals.data();
  const double* xp = x.data();
  for (size_t r = 0; r < a.n; ++r) {
    double s = 0.0;
    const size_t e = rs[r + 1];
    for (size_t k = rs[r]; k < e; ++k) s += vals[k] * xp[cols[k]];
    out[r] = s;
    if (kDot) d += xp[r] * s;
  }
  return d;
}

size_t count_non_finite(const std::vector<double>& x) {
  size_t c = 0;
  for (double v : x) c += !std::isfinite(v);
  return c;
}
}  // namespace

double CsrMatrix::multiply_dot(const std::vector<double>& x, std::vector<double>& out) const {
  out.resize(n);
  if (count_non_finite(x) == 0) return row_sums<true>(*this, x, out);
  multiply(x, out);
  double d = 0.0;
  for (size_t i = 0; i < n; ++i) d += x[i] * out[i];
  return d;
}

void CsrMatrix::multiply(const std::vector<double>& x, std::vector<double>& out) const {
  out.resize(n);
  const size_t non_finite = count_non_finite(x);
  row_sums<false>(*this, x, out);
  if (non_finite == 0) return;
  // A non-finite x[c] meets an unstored zero of row r in the dense product: the row is NaN.
  for (size_t r = 0; r < n; ++r) {
    size_t seen = 0;
    for (size_t k = row_start[r]; k < row_start[r + 1]; ++k)
      if (!std::isfinite(x[cols[k]])) ++seen;
    if (seen < non_finite) out[r] = std::numeric_limits<double>::quiet_NaN();
  }
}

PairedBlocks PairedBlocks::from(const CsrMatrix& a) {
  PairedBlocks b;
  const size_t pairs = a.n / 2;
  b.paired.assign(pairs, 0);
  b.block_start.assign(pairs + 1, 0);
  for (size_t q = 0; q < pairs; ++q) {
    const size_t r0 = a.row_start[2 * q], r1 = a.row_start[2 * q + 1], e1 = a.row_start[2 * q + 2];
    const size_t len = r1 - r0;
    bool ok = len == e1 - r1 && len % 2 == 0;
    for (size_t k = 0; ok && k < len; k += 2) {
      const uint32_t c = a.cols[r0 + k];
      ok = c % 2 == 0 && a.cols[r0 + k + 1] == c + 1 && a.cols[r1 + k] == c &&
           a.cols[r1 + k + 1] == c + 1;
    }
    b.paired[q] = ok;
    b.block_start[q + 1] = b.block_start[q] + (ok ? len / 2 : 0);
  }
  // Columns that the rows up to each pair read: all of them lie below reach[q].
  b.reach.assign(pairs, 0);
  size_t most = 0;
  for (size_t q = 0; q < pairs; ++q) {
    for (size_t k = a.row_start[2 * q]; k < a.row_start[2 * q + 2]; ++k)
      most = std::max<size_t>(most, a.cols[k] + size_t{1});
    b.reach[q] = most;
  }
  b.block_col.resize(b.block_start[pairs]);
  b.block_vals.resize(4 * b.block_start[pairs]);
  for (size_t q = 0; q < pairs; ++q) {
    if (!b.paired[q]) continue;
    const size_t r0 = a.row_start[2 * q], r1 = a.row_start[2 * q + 1];
    for (size_t k = 0, j = b.block_start[q]; r0 + k < r1; k += 2, ++j) {
      b.block_col[j] = a.cols[r0 + k];
      double* v = &b.block_vals[4 * j];
      v[0] = a.vals[r0 + k];
      v[1] = a.vals[r1 + k];
      v[2] = a.vals[r0 + k + 1];
      v[3] = a.vals[r1 + k + 1];
    }
  }
  b.interleave_uniform_groups();
  b.share_equal_blocks();
  return b;
}

// Groups of row pairs with blocks of one length (every interior node of a structured mesh) are
// stored block k of each pair in turn, so that their product streams through one run of memory.
void PairedBlocks::interleave_uniform_groups() {
  const size_t groups = paired.size() / kPairGroup;
  uniform.assign(groups, 0);
  std::vector<uint32_t> col(4 * kPairGroup);
  std::vector<double> vals;
  for (size_t grp = 0; grp < groups; ++grp) {
    const size_t q = grp * kPairGroup;
    const size_t len = block_start[q + 1] - block_start[q];
    bool same = len > 0;
    for (size_t g = 0; g < kPairGroup; ++g)
      same = same && paired[q + g] && block_start[q + g + 1] - block_start[q + g] == len;
    if (!same) continue;
    uniform[grp] = 1;
    const size_t base = block_start[q];
    col.assign(block_col.begin() + base, block_col.begin() + base + kPairGroup * len);
    vals.assign(block_vals.begin() + 4 * base, block_vals.begin() + 4 * (base + kPairGroup * len));
    for (size_t g = 0; g < kPairGroup; ++g)
      for (size_t k = 0; k < len; ++k) {
        const size_t from = g * len + k, to = k * kPairGroup + g;
        block_col[base + to] = col[from];
        std::copy_n(&vals[4 * from], 4, &block_vals[4 * (base + to)]);
      }
  }
}

// Structured meshes repeat their element stiffness, so most blocks equal (to the bit) a block of
// another node; keeping each distinct block once cuts the bytes a product reads several-fold.
// Kept only where it does.
void PairedBlocks::share_equal_blocks() {
  const size_t nb = block_col.size();
  if (nb == 0 || nb > UINT32_MAX) return;
  size_t cap = 16;
  while (cap < 2 * nb) cap *= 2;
  std::vector<uint32_t> slot(cap, UINT32_MAX);  // distinct block ids, open addressing
  std::vector<double> distinct;
  std::vector<uint32_t> ref(nb);
  const size_t keep_below = nb / 4;  // at least a fourfold cut, or nothing changes
  for (size_t j = 0; j < nb; ++j) {
    const double* v = &block_vals[4 * j];
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 4; ++i) {
      uint64_t w;
      std::memcpy(&w, v + i, sizeof w);
      h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
      h ^= h >> 31;
    }
    size_t at = static_cast<size_t>(h) & (cap - 1);
    for (;; at = (at + 1) & (cap - 1)) {
      const uint32_t id = slot[at];
      if (id == UINT32_MAX) {
        if (distinct.size() / 4 >= keep_below) return;
        slot[at] = static_cast<uint32_t>(distinct.size() / 4);
        ref[j] = 4 * slot[at];
        distinct.insert(distinct.end(), v, v + 4);
        break;
      }
      if (std::memcmp(&distinct[4 * size_t{id}], v, 4 * sizeof(double)) == 0) {
        ref[j] = 4 * id;
        break;
      }
    }
  }
  block_vals = std::move(distinct);
  block_ref = std::move(ref);
}

namespace {
typedef double V2 __attribute__((vector_size(16)));

inline V2 load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Block values sit at multiples of 4 doubles from a vector's start, which operator new aligns to
// 16 bytes: aligned loads let them be read by the multiplies themselves.
inline V2 load2_aligned(const double* p) {
  V2 v;
  std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
  return v;
}

// One block of a row pair: lane 0 is row 2a, lane 1 row 2a+1, each adding its column 2m term
// and then its column 2m+1 term, as the rows' own sums do. `c` is 2m, so that both columns come
// from one load and no index needs scaling beyond what an address takes.
inline V2 block_step(V2 s, const double* v, const double* x, uint32_t c) {
  const V2 xm = load2(x + c);
  s = s + load2_aligned(v) * __builtin_shufflevector(xm, xm, 0, 0);
  return s + load2_aligned(v + 2) * __builtin_shufflevector(xm, xm, 1, 1);
}

constexpr size_t kGroup = PairedBlocks::kPairGroup;
}  // namespace

template <bool kUpdate, bool kShared>
double PairedBlocks::product(const CsrMatrix& a, double beta, const std::vector<double>& r,
                             std::vector<double>& x, std::vector<double>& out) const {
  out.resize(a.n);
  // With kUpdate, x[i] becomes r[i] + beta * x[i] just before the first product that reads it.
  size_t fresh = kUpdate ? 0 : a.n;
  const auto update_below = [&](size_t end) {
    double* xw = x.data();
    const double* rp = r.data();
    const V2 b2{beta, beta};
    for (; fresh + 2 <= end; fresh += 2) {  // two elements at a time, each as alone
      const V2 u = load2(rp + fresh) + b2 * load2(xw + fresh);
      std::memcpy(xw + fresh, &u, sizeof u);
    }
    for (; fresh < end; ++fresh) xw[fresh] = rp[fresh] + beta * xw[fresh];
  };
  const size_t pairs = paired.size();
  const double* xp = x.data();  // x is only written ahead of the rows that read it
  const double* vals = block_vals.data();
  const uint32_t* ref = block_ref.data();
  const auto at = [vals, ref](size_t j) { return vals + (kShared ? size_t{ref[j]} : 4 * j); };
  const uint32_t* col = block_col.data();
  const size_t* bs = block_start.data();
  // Four pairs not stored interleaved.
  const auto four_pairs = [&](size_t q, V2* s) {
    if (paired[q] && paired[q + 1] && paired[q + 2] && paired[q + 3]) {
      // Four named chains: the compiler keeps them in registers.
      const size_t j0 = bs[q], j1 = bs[q + 1], j2 = bs[q + 2], j3 = bs[q + 3], j4 = bs[q + 4];
      const size_t len = std::min(std::min(j1 - j0, j2 - j1), std::min(j3 - j2, j4 - j3));
      V2 s0{0.0, 0.0}, s1{0.0, 0.0}, s2{0.0, 0.0}, s3{0.0, 0.0};
      for (size_t k = 0; k < len; ++k) {
        s0 = block_step(s0, at(j0 + k), xp, col[j0 + k]);
        s1 = block_step(s1, at(j1 + k), xp, col[j1 + k]);
        s2 = block_step(s2, at(j2 + k), xp, col[j2 + k]);
        s3 = block_step(s3, at(j3 + k), xp, col[j3 + k]);
      }
      for (size_t j = j0 + len; j < j1; ++j) s0 = block_step(s0, at(j), xp, col[j]);
      for (size_t j = j1 + len; j < j2; ++j) s1 = block_step(s1, at(j), xp, col[j]);
      for (size_t j = j2 + len; j < j3; ++j) s2 = block_step(s2, at(j), xp, col[j]);
      for (size_t j = j3 + len; j < j4; ++j) s3 = block_step(s3, at(j), xp, col[j]);
      s[0] = s0;
      s[1] = s1;
      s[2] = s2;
      s[3] = s3;
      return;
    }
    for (size_t g = 0; g < 4; ++g) {
      const size_t p = q + g;
      if (paired[p]) {
        V2 t{0.0, 0.0};
        for (size_t j = bs[p]; j < bs[p + 1]; ++j) t = block_step(t, at(j), xp, col[j]);
        s[g] = t;
      } else {
        double r[2];
        for (size_t h = 0; h < 2; ++h) {
          double t = 0.0;
          const size_t row = 2 * p + h;
          for (size_t k = a.row_start[row]; k < a.row_start[row + 1]; ++k)
            t += a.vals[k] * xp[a.cols[k]];
          r[h] = t;
        }
        s[g] = V2{r[0], r[1]};
      }
    }
  };
  double d = 0.0;
  size_t q = 0;
  for (; q + kGroup <= pairs; q += kGroup) {
    if (kUpdate) update_below(std::max(reach[q + kGroup - 1], 2 * (q + kGroup)));
    V2 s[kGroup];
    if (uniform[q / kGroup]) {
      // Blocks of the eight pairs in turn (see interleave_uniform_groups); eight independent
      // chains keep the adds' latency hidden.
      const size_t j0 = bs[q], len = bs[q + 1] - bs[q];
      V2 s0{0.0, 0.0}, s1{0.0, 0.0}, s2{0.0, 0.0}, s3{0.0, 0.0};
      V2 s4{0.0, 0.0}, s5{0.0, 0.0}, s6{0.0, 0.0}, s7{0.0, 0.0};
      for (size_t k = 0, j = j0; k < len; ++k, j += kGroup) {
        s0 = block_step(s0, at(j), xp, col[j]);
        s1 = block_step(s1, at(j + 1), xp, col[j + 1]);
        s2 = block_step(s2, at(j + 2), xp, col[j + 2]);
        s3 = block_step(s3, at(j + 3), xp, col[j + 3]);
        s4 = block_step(s4, at(j + 4), xp, col[j + 4]);
        s5 = block_step(s5, at(j + 5), xp, col[j + 5]);
        s6 = block_step(s6, at(j + 6), xp, col[j + 6]);
        s7 = block_step(s7, at(j + 7), xp, col[j + 7]);
      }
      s[0] = s0;
      s[1] = s1;
      s[2] = s2;
      s[3] = s3;
      s[4] = s4;
      s[5] = s5;
      s[6] = s6;
      s[7] = s7;
    } else {
      for (size_t h = 0; h < kGroup; h += 4) four_pairs(q + h, s + h);
    }
    for (size_t g = 0; g < kGroup; ++g) {
      const size_t row = 2 * (q + g);
      std::memcpy(&out[row], &s[g], sizeof s[g]);
      const V2 t = load2(xp + row) * s[g];
      d += t[0];
      d += t[1];
    }
  }
  if (kUpdate) update_below(a.n);
  for (size_t row = 2 * q; row < a.n; ++row) {
    const size_t p = row / 2;
    double t = 0.0;
    if (p < pairs && paired[p]) {
      const int lane = static_cast<int>(row % 2);
      for (size_t j = bs[p]; j < bs[p + 1]; ++j) {
        const double* v = at(j);
        t += v[lane] * xp[col[j]];
        t += v[2 + lane] * xp[col[j] + 1];
      }
    } else {
      for (size_t k = a.row_start[row]; k < a.row_start[row + 1]; ++k)
        t += a.vals[k] * xp[a.cols[k]];
    }
    out[row] = t;
    d += xp[row] * t;
  }
  // x . out is finite only if every x[r] is (a non-finite x[r] makes its own term inf or NaN);
  // otherwise the dense product differs from the stored-entry sums: take the reference path.
  if (!std::isfinite(d)) return a.multiply_dot(x, out);
  return d;
}

double PairedBlocks::multiply_dot(const CsrMatrix& a, const std::vector<double>& x,
                                  std::vector<double>& out) const {
  std::vector<double>& same = const_cast<std::vector<double>&>(x);  // not written: no update
  return block_ref.empty() ? product<false, false>(a, 0.0, x, same, out)
                           : product<false, true>(a, 0.0, x, same, out);
}

double PairedBlocks::update_multiply_dot(const CsrMatrix& a, double beta,
                                         const std::vector<double>& r, std::vector<double>& p,
                                         std::vector<double>& out) const {
  return block_ref.empty() ? product<true, false>(a, beta, r, p, out)
                           : product<true, true>(a, beta, r, p, out);
}

std::vector<double> CsrMatrix::to_dense() const {
  if (n != 0 && n > std::numeric_limits<size_t>::max() / sizeof(double) / n) throw std::bad_alloc();
  if (exceeds_memory(n * n, sizeof(double))) throw std::bad_alloc();
  std::vector<double> d(n * n, 0.0);
  for (size_t r = 0; r < n; ++r)
    for (size_t k = row_start[r]; k < row_start[r + 1]; ++k) d[r * n + cols[k]] = vals[k];
  return d;
}

}  // namespace kinetra::solids::fem
