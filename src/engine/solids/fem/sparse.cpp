#include "engine/solids/fem/sparse.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/common/simd.hpp"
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

namespace {
// Each distinct run of 64-bit words is kept once, in order of first appearance; a run equal to
// the bit to one seen before is found again through an open-addressed table of hashes.
class DistinctRuns {
 public:
  /// The index of w[0..len) among the distinct runs, adding it if new.
  size_t index(const uint64_t* w, size_t len) {
    if (2 * (count() + 1) > table_.size()) grow();
    const size_t mask = table_.size() - 1;
    for (size_t at = hash(w, len) & mask;; at = (at + 1) & mask) {
      const size_t id = table_[at];
      if (id == 0) {
        table_[at] = count() + 1;
        words.insert(words.end(), w, w + len);
        start.push_back(words.size());
        return count() - 1;
      }
      if (start[id] - start[id - 1] == len && same(&words[start[id - 1]], w, len)) return id - 1;
    }
  }
  size_t count() const { return start.size() - 1; }

  std::vector<uint64_t> words;  // the distinct runs one after another
  std::vector<size_t> start{0};

 private:
  // The words' products with distinct odd constants do not wait on each other.
  static uint64_t hash(const uint64_t* w, size_t len) {
    uint64_t h = len;
    for (size_t i = 0; i < len; ++i) h += (w[i] ^ (w[i] >> 29)) * (0x9E3779B97F4A7C15ull + 2 * i);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
  }
  static bool same(const uint64_t* a, const uint64_t* b, size_t len) {
    uint64_t diff = 0;
    for (size_t i = 0; i < len; ++i) diff |= a[i] ^ b[i];
    return diff == 0;
  }
  void grow() {
    std::vector<size_t> old(std::max<size_t>(16, 2 * table_.size()), 0);
    old.swap(table_);
    const size_t mask = table_.size() - 1;
    for (size_t id = 1; id <= count(); ++id) {
      size_t at = hash(&words[start[id - 1]], start[id] - start[id - 1]) & mask;
      while (table_[at] != 0) at = (at + 1) & mask;
      table_[at] = id;
    }
  }
  std::vector<size_t> table_;  // run index + 1, or 0 for a free place
};

uint64_t bits_of(double v) {
  uint64_t w;
  std::memcpy(&w, &v, sizeof w);
  return w;
}

std::vector<double> doubles_of(const std::vector<uint64_t>& w) {
  std::vector<double> d(w.size());
  if (!w.empty()) std::memcpy(d.data(), w.data(), w.size() * sizeof(double));
  return d;
}

constexpr size_t kQuad = PairedBlocks::kQuad;
}  // namespace

PairedBlocks PairedBlocks::from(const CsrMatrix& a) {
  PairedBlocks b;
  const size_t pairs = a.n / 2;
  b.paired.assign(pairs, 0);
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
  }
  // Columns that the rows up to each pair read: all of them lie below reach[q].
  b.reach.assign(pairs, 0);
  size_t most = 0;
  for (size_t q = 0; q < pairs; ++q) {
    for (size_t row = 2 * q; row < 2 * q + 2; ++row)  // columns ascend: the last is the largest
      if (a.row_start[row + 1] > a.row_start[row])
        most = std::max<size_t>(most, a.cols[a.row_start[row + 1] - 1] + size_t{1});
    b.reach[q] = most;
  }
  b.find_quads(a);
  b.block_start.assign(pairs + 1, 0);
  for (size_t q = 0; q < pairs; ++q) {
    const bool in_quad =
        q / kQuad < b.quad_stencil.size() && b.quad_stencil[q / kQuad] != kNoStencil;
    const size_t len = a.row_start[2 * q + 1] - a.row_start[2 * q];
    b.block_start[q + 1] = b.block_start[q] + (b.paired[q] && !in_quad ? len / 2 : 0);
  }
  b.block_col.resize(b.block_start[pairs]);
  b.block_vals.resize(4 * b.block_start[pairs]);
  for (size_t q = 0; q < pairs; ++q) {
    const size_t r0 = a.row_start[2 * q], r1 = a.row_start[2 * q + 1];
    for (size_t k = 0, j = b.block_start[q]; j < b.block_start[q + 1]; k += 2, ++j) {
      b.block_col[j] = a.cols[r0 + k];
      double* v = &b.block_vals[4 * j];
      v[0] = a.vals[r0 + k];
      v[1] = a.vals[r1 + k];
      v[2] = a.vals[r0 + k + 1];
      v[3] = a.vals[r1 + k + 1];
    }
  }
  b.share_equal_blocks();
  return b;
}

void PairedBlocks::find_quads(const CsrMatrix& a) {
  const size_t quads = paired.size() / kQuad;
  quad_stencil.assign(quads, kNoStencil);
  // Slots hold 32-bit byte offsets: quads that would need more are left as blocks.
  constexpr size_t kMaxValues = (size_t{1} << 32) / sizeof(SlotValues) - 1;
  constexpr uint64_t kMaxReach = (uint64_t{1} << 31) / sizeof(double);
  DistinctRuns values, stencils;
  std::vector<uint64_t> slot(16), key;
  for (size_t t = 0; t < quads; ++t) {
    const size_t q = kQuad * t;
    const size_t* rs = &a.row_start[2 * q];
    const size_t len = rs[1] - rs[0];
    bool ok = len > 0;
    for (size_t g = 0; ok && g < kQuad; ++g) ok = paired[q + g] && rs[2 * g + 1] - rs[2 * g] == len;
    for (size_t k = 0; ok && k < len; k += 2) {
      for (size_t g = 1; ok && g < kQuad; ++g)
        ok = a.cols[rs[2 * g] + k] == a.cols[rs[0] + k] + 2 * g;
      const uint64_t c = a.cols[rs[0] + k];
      ok = ok && (c >= 2 * q ? c - 2 * q : 2 * q - c) < kMaxReach;
    }
    if (!ok || values.count() + len / 2 > kMaxValues) continue;
    key.assign(1, len / 2);
    for (size_t k = 0; k < len; k += 2) {
      for (size_t row = 0; row < 2 * kQuad; ++row) {
        slot[row] = bits_of(a.vals[rs[row] + k]);
        slot[8 + row] = bits_of(a.vals[rs[row] + k + 1]);
      }
      key.push_back(static_cast<uint64_t>(a.cols[rs[0] + k]) - 2 * q);  // wraps below the row
      key.push_back(values.index(slot.data(), slot.size()));
    }
    quad_stencil[t] = static_cast<uint32_t>(stencils.index(key.data(), key.size()));
  }
  stencil_start.assign(1, 0);
  for (size_t s = 0; s < stencils.count(); ++s) {
    const uint64_t* w = &stencils.words[stencils.start[s]];
    for (size_t k = 0; k < w[0]; ++k) {
      const auto off = static_cast<int64_t>(w[1 + 2 * k]);
      const auto x_bytes = static_cast<uint32_t>(off * static_cast<int64_t>(sizeof(double)));
      slots.push_back(x_bytes | (w[2 + 2 * k] * sizeof(SlotValues)) << 32);
    }
    stencil_start.push_back(slots.size());
  }
  quad_vals.resize(values.count());
  if (!values.words.empty())
    std::memcpy(quad_vals.data(), values.words.data(), values.words.size() * sizeof(uint64_t));
}

// Structured meshes repeat their element stiffness, so most blocks equal (to the bit) a block of
// another node; keeping each distinct block once cuts the bytes a product reads several-fold.
// Kept only where it does.
void PairedBlocks::share_equal_blocks() {
  const size_t nb = block_col.size();
  if (nb == 0 || nb > UINT32_MAX / 4) return;
  DistinctRuns distinct;
  std::vector<uint32_t> ref(nb);
  const size_t keep_below = nb / 4;  // at least a fourfold cut, or nothing changes
  for (size_t j = 0; j < nb; ++j) {
    uint64_t w[4];
    std::memcpy(w, &block_vals[4 * j], sizeof w);
    ref[j] = static_cast<uint32_t>(4 * distinct.index(w, 4));
    if (distinct.count() > keep_below) return;
  }
  block_vals = doubles_of(distinct.words);
  block_ref = std::move(ref);
}

// Wide vectors pass only between always-inline helpers, never across a call: the notes about
// their ABI do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {
typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));

// An unaligned load of as many doubles as V holds.
template <class V>
[[gnu::always_inline]] inline V load(const double* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Each row pair's x[c + 2g] and x[c + 2g + 1] across both its lanes, at every width.
[[gnu::always_inline]] inline V2 even(V2 x) { return __builtin_shufflevector(x, x, 0, 0); }
[[gnu::always_inline]] inline V2 odd(V2 x) { return __builtin_shufflevector(x, x, 1, 1); }
[[gnu::always_inline]] inline V4 even(V4 x) { return __builtin_shufflevector(x, x, 0, 0, 2, 2); }
[[gnu::always_inline]] inline V4 odd(V4 x) { return __builtin_shufflevector(x, x, 1, 1, 3, 3); }
[[gnu::always_inline]] inline V8 even(V8 x) {
  return __builtin_shufflevector(x, x, 0, 0, 2, 2, 4, 4, 6, 6);
}
[[gnu::always_inline]] inline V8 odd(V8 x) {
  return __builtin_shufflevector(x, x, 1, 1, 3, 3, 5, 5, 7, 7);
}

template <int W>
struct LanesOf;
template <>
struct LanesOf<2> {
  typedef V2 V;
};
template <>
struct LanesOf<4> {
  typedef V4 V;
};
template <>
struct LanesOf<8> {
  typedef V8 V;
};

// A quad's eight rows as vectors of W lanes: one at AVX-512, two of four at AVX2, four of two
// below; each lane holds its row at every width.
template <int W>
struct QuadRows {
  typedef typename LanesOf<W>::V V;
  V part[8 / W];
};

// Block values sit at multiples of 4 doubles from a vector's start, which operator new aligns to
// 16 bytes: aligned loads let them be read by the multiplies themselves.
[[gnu::always_inline]] inline V2 load2_aligned(const double* p) {
  V2 v;
  std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
  return v;
}

// One block of a row pair: lane 0 is row 2a, lane 1 row 2a+1, each adding its column 2m term
// and then its column 2m+1 term, as the rows' own sums do. `c` is 2m, so that both columns come
// from one load and no index needs scaling beyond what an address takes.
[[gnu::always_inline]] inline V2 block_step(V2 s, const double* v, const double* x, uint32_t c) {
  const V2 xm = load<V2>(x + c);
  s = s + load2_aligned(v) * __builtin_shufflevector(xm, xm, 0, 0);
  return s + load2_aligned(v + 2) * __builtin_shufflevector(xm, xm, 1, 1);
}

struct Product {
  const PairedBlocks& b;
  const CsrMatrix& a;
  double beta;
  const double* r;
  double* x;  // with an update, x[i] becomes r[i] + beta * x[i] before the first row reads it
  double* out;
};

template <bool kShared>
[[gnu::always_inline]] inline const double* block_at(const PairedBlocks& b, size_t j) {
  return b.block_vals.data() + (kShared ? size_t{b.block_ref[j]} : 4 * j);
}

// Row pair p by itself, as blocks or (not paired) as its two CSR rows.
template <bool kShared>
[[gnu::always_inline]] inline V2 pair_alone(const Product& P, size_t p) {
  const PairedBlocks& b = P.b;
  if (b.paired[p]) {
    V2 t{0.0, 0.0};
    for (size_t j = b.block_start[p]; j < b.block_start[p + 1]; ++j)
      t = block_step(t, block_at<kShared>(b, j), P.x, b.block_col[j]);
    return t;
  }
  double s[2];
  for (size_t h = 0; h < 2; ++h) {
    double t = 0.0;
    const size_t row = 2 * p + h;
    for (size_t k = P.a.row_start[row]; k < P.a.row_start[row + 1]; ++k)
      t += P.a.vals[k] * P.x[P.a.cols[k]];
    s[h] = t;
  }
  return V2{s[0], s[1]};
}

// Four row pairs that are no quad; those paired side by side, as four named chains that the
// compiler keeps in registers.
template <bool kShared>
[[gnu::always_inline]] inline void four_pairs(const Product& P, size_t q, V2* s) {
  const PairedBlocks& b = P.b;
  if (!(b.paired[q] && b.paired[q + 1] && b.paired[q + 2] && b.paired[q + 3])) {
    for (size_t g = 0; g < 4; ++g) s[g] = pair_alone<kShared>(P, q + g);
    return;
  }
  const size_t* bs = b.block_start.data();
  const uint32_t* col = b.block_col.data();
  const double* xp = P.x;
  const size_t j0 = bs[q], j1 = bs[q + 1], j2 = bs[q + 2], j3 = bs[q + 3], j4 = bs[q + 4];
  const size_t len = std::min(std::min(j1 - j0, j2 - j1), std::min(j3 - j2, j4 - j3));
  V2 s0{0.0, 0.0}, s1{0.0, 0.0}, s2{0.0, 0.0}, s3{0.0, 0.0};
  for (size_t k = 0; k < len; ++k) {
    s0 = block_step(s0, block_at<kShared>(b, j0 + k), xp, col[j0 + k]);
    s1 = block_step(s1, block_at<kShared>(b, j1 + k), xp, col[j1 + k]);
    s2 = block_step(s2, block_at<kShared>(b, j2 + k), xp, col[j2 + k]);
    s3 = block_step(s3, block_at<kShared>(b, j3 + k), xp, col[j3 + k]);
  }
  for (size_t j = j0 + len; j < j1; ++j) s0 = block_step(s0, block_at<kShared>(b, j), xp, col[j]);
  for (size_t j = j1 + len; j < j2; ++j) s1 = block_step(s1, block_at<kShared>(b, j), xp, col[j]);
  for (size_t j = j2 + len; j < j3; ++j) s2 = block_step(s2, block_at<kShared>(b, j), xp, col[j]);
  for (size_t j = j3 + len; j < j4; ++j) s3 = block_step(s3, block_at<kShared>(b, j), xp, col[j]);
  s[0] = s0;
  s[1] = s1;
  s[2] = s2;
  s[3] = s3;
}

// One slot of a quad whose first row is x's element 0: lane 2g + h (row 2g + h of the quad) adds
// its column c + 2g term and then its column c + 2g + 1 term, as that row's own sum does. The
// even and odd broadcasts of x[c..c+7] are in-lane shuffles at every vector width.
template <int W>
[[gnu::always_inline]] inline void slot_step(QuadRows<W>& s, const PairedBlocks& b, const double* x,
                                             size_t k) {
  typedef QuadRows<W> Q;
  const uint64_t w = b.slots[k];
  const char* xc =
      reinterpret_cast<const char*>(x) + static_cast<int32_t>(static_cast<uint32_t>(w));
  const double* xm = reinterpret_cast<const double*>(xc);
  const double* v = reinterpret_cast<const double*>(
      reinterpret_cast<const char*>(b.quad_vals.data()) + (w >> 32));
#pragma GCC unroll 4
  for (int j = 0; j < 8 / W; ++j) {
    const typename Q::V xj = load<typename Q::V>(xm + W * j);
    s.part[j] = s.part[j] + load<typename Q::V>(v + W * j) * even(xj);
    s.part[j] = s.part[j] + load<typename Q::V>(v + 8 + W * j) * odd(xj);
  }
}

// x . out summed in row order, one group of rows behind the products: a group's terms wait in
// registers and are added after the next group's products in program order, so that the chain
// of adds (a latency each) runs beside those products instead of holding them up.
template <int W>
struct LaggedDot {
  double d = 0.0;
  QuadRows<W> w[4] = {};  // the terms of the last group's quads
  int waiting = 0;        // how many of w

  [[gnu::always_inline]] void drain() {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
      if (i < waiting)
#pragma GCC unroll 4
        for (int j = 0; j < 8 / W; ++j)
#pragma GCC unroll 8
          for (int l = 0; l < W; ++l) d += w[i].part[j][l];
    waiting = 0;
  }
  // Stores quad i's rows at out and keeps its terms against x.
  [[gnu::always_inline]] void keep(int i, const QuadRows<W>& s, const double* x, double* out) {
#pragma GCC unroll 4
    for (int j = 0; j < 8 / W; ++j) {
      std::memcpy(out + W * j, &s.part[j], sizeof s.part[j]);
      w[i].part[j] = load<typename QuadRows<W>::V>(x + W * j) * s.part[j];
    }
  }
};

// kSide consecutive quads from row `row` of x, all with stencils of one length, side by side:
// as many chains as the registers hold keep the adds' latency hidden.
template <int W, int kSide>
[[gnu::always_inline]] inline void side_by_side(const PairedBlocks& b, const double* xr,
                                                const uint32_t* stencil, QuadRows<W>* s) {
  const size_t* ss = b.stencil_start.data();
  const size_t len = ss[stencil[0] + 1] - ss[stencil[0]];
  size_t first[kSide];
#pragma GCC unroll 4
  for (int i = 0; i < kSide; ++i) first[i] = ss[stencil[i]];
  for (size_t k = 0; k < len; ++k) {
#pragma GCC unroll 4
    for (int i = 0; i < kSide; ++i) slot_step<W>(s[i], b, xr + 8 * i, first[i] + k);
  }
}

[[gnu::always_inline]] inline void update_below(const Product& P, size_t& fresh, size_t end) {
  const V8 b8{P.beta, P.beta, P.beta, P.beta, P.beta, P.beta, P.beta, P.beta};
  for (; fresh + 8 <= end; fresh += 8) {  // eight elements at a time, each as alone
    const V8 p = load<V8>(P.r + fresh) + b8 * load<V8>(P.x + fresh);
    std::memcpy(P.x + fresh, &p, sizeof p);
  }
  for (; fresh < end; ++fresh) P.x[fresh] = P.r[fresh] + P.beta * P.x[fresh];
}

template <bool kUpdate, bool kShared, int W, int kSide>
[[gnu::always_inline]] inline double product_body(const Product& P) {
  typedef QuadRows<W> Q;
  const PairedBlocks& b = P.b;
  const size_t n = P.a.n, pairs = b.paired.size(), quads = b.quad_stencil.size();
  size_t fresh = kUpdate ? 0 : n;
  const double* xp = P.x;
  const uint32_t* st = b.quad_stencil.data();
  const size_t* ss = b.stencil_start.data();
  const auto stencil_length = [ss](uint32_t s) { return ss[s + 1] - ss[s]; };
  LaggedDot<W> dot;
  for (size_t t = 0; t < quads;) {
    const size_t q = kQuad * t, row = 2 * q;
    // kSide quads side by side where they can be, else one.
    bool side = t + kSide <= quads && st[t] != PairedBlocks::kNoStencil;
    for (size_t i = 1; side && i < kSide; ++i)
      side = st[t + i] != PairedBlocks::kNoStencil &&
             stencil_length(st[t + i]) == stencil_length(st[t]);
    const double* xr = xp + row;
    double* o = P.out + row;
    if (side) {
      if (kUpdate)
        update_below(P, fresh, std::max(b.reach[q + kSide * kQuad - 1], row + 8 * kSide));
      Q s[kSide] = {};
      side_by_side<W, kSide>(b, xr, st + t, s);
      dot.drain();
#pragma GCC unroll 4
      for (int i = 0; i < kSide; ++i) dot.keep(i, s[i], xr + 8 * i, o + 8 * i);
      dot.waiting = kSide;
      t += kSide;
      continue;
    }
    if (kUpdate) update_below(P, fresh, std::max(b.reach[q + kQuad - 1], row + 8));
    Q s{};
    if (st[t] != PairedBlocks::kNoStencil) {
      side_by_side<W, 1>(b, xr, st + t, &s);
    } else {
      V2 s2[kQuad];
      four_pairs<kShared>(P, q, s2);
      std::memcpy(&s, s2, sizeof s);
    }
    dot.drain();
    dot.keep(0, s, xr, o);
    dot.waiting = 1;
    ++t;
  }
  dot.drain();
  double d = dot.d;
  if (kUpdate) update_below(P, fresh, n);
  for (size_t row = 2 * kQuad * quads; row < n; ++row) {
    const size_t p = row / 2;
    double t;
    if (p < pairs) {
      const V2 s = pair_alone<kShared>(P, p);
      t = s[row % 2];
    } else {
      t = 0.0;
      for (size_t k = P.a.row_start[row]; k < P.a.row_start[row + 1]; ++k)
        t += P.a.vals[k] * xp[P.a.cols[k]];
    }
    P.out[row] = t;
    d += xp[row] * t;
  }
  return d;
}

template <bool kUpdate, simd::Level L>
[[gnu::always_inline]] inline double product_any(const Product& P) {
  constexpr int W = L == simd::Level::kAvx512 ? 8 : L == simd::Level::kAvx2 ? 4 : 2;
  constexpr int kSide = L == simd::Level::kAvx512 ? 4 : 2;  // as many as 32 or 16 registers hold
  return P.b.block_ref.empty() ? product_body<kUpdate, false, W, kSide>(P)
                               : product_body<kUpdate, true, W, kSide>(P);
}

template <simd::Level L>
[[gnu::always_inline]] inline double plain_at(const Product& P) {
  return product_any<false, L>(P);
}

template <simd::Level L>
[[gnu::always_inline]] inline double update_at(const Product& P) {
  return product_any<true, L>(P);
}

KINETRA_SIMD_DISPATCH_BY_LEVEL(double, plain_product, plain_at, (const Product& P), (P))
KINETRA_SIMD_DISPATCH_BY_LEVEL(double, update_product, update_at, (const Product& P), (P))
}  // namespace

double PairedBlocks::multiply_dot(const CsrMatrix& a, const std::vector<double>& x,
                                  std::vector<double>& out) const {
  out.resize(a.n);
  // x is not written without an update.
  const double d =
      plain_product({*this, a, 0.0, nullptr, const_cast<double*>(x.data()), out.data()});
  // x . out is finite only if every x[r] is (a non-finite x[r] makes its own term inf or NaN);
  // otherwise the dense product differs from the stored-entry sums: take the reference path.
  return std::isfinite(d) ? d : a.multiply_dot(x, out);
}

double PairedBlocks::update_multiply_dot(const CsrMatrix& a, double beta,
                                         const std::vector<double>& r, std::vector<double>& p,
                                         std::vector<double>& out) const {
  out.resize(a.n);
  const double d = update_product({*this, a, beta, r.data(), p.data(), out.data()});
  return std::isfinite(d) ? d : a.multiply_dot(p, out);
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
