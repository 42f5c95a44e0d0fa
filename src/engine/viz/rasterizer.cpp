#include "engine/viz/rasterizer.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "engine/common/errors.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/narrow.hpp"
#include "engine/common/simd.hpp"
#include "engine/common/text.hpp"

#if KINETRA_SIMD_X86
#include <immintrin.h>  // declares the vector builtins used below
#endif

// Vectors live only inside always-inline kernels compiled for one level; none crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kinetra::viz {
namespace {

constexpr double kLight = 0.5773502691896258;  // each component of the light direction

struct Corner {
  double x, y;
  float r, g, b;
  double z;
};

double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

uint32_t sat_u32(double f) {
  if (!(f > 0.0)) return 0;  // NaN and negatives
  if (f >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(f);
}

// floor(255 * clamp(v, 0, 1)), NaN giving 0; written so that it compiles without branches.
inline uint8_t to_byte(double v) {
  double c = v > 0.0 ? v : 0.0;
  c = c < 1.0 ? c : 1.0;
  return static_cast<uint8_t>(static_cast<int>(255.0 * c));
}

// min and max that ignore a NaN operand (the sign of a zero result is never looked at).
inline double max_of(double a, double b) {
  if (b != b) return a;
  if (a != a) return b;
  return a > b ? a : b;
}
inline double min_of(double a, double b) {
  if (b != b) return a;
  if (a != a) return b;
  return a < b ? a : b;
}

double pow16(double x) {
  const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
  return x8 * x8;
}

double fit_scale(const std::vector<double>& p) {
  double m = 0.0;
  for (size_t i = 0; i + 1 < p.size(); i += 3) {
    const double ax = std::fabs(p[i]), ay = std::fabs(p[i + 1]);
    if (ax > m) m = ax;  // NaN never compares greater
    if (ay > m) m = ay;
  }
  return m >= 1e-15 ? 1.0 / m : 1.0;
}

Corner corner(const RenderInput& in, size_t i, double s) {
  const std::vector<double>& pos = *in.positions;
  const std::vector<double>& nrm = *in.normals;
  const double x = pos[3 * i], y = pos[3 * i + 1], z = pos[3 * i + 2];
  double nx = 0.0, ny = 0.0, nz = 1.0;
  if (3 * i + 2 < nrm.size()) nx = nrm[3 * i], ny = nrm[3 * i + 1], nz = nrm[3 * i + 2];
  std::array<double, 3> c = in.base_color;
  if (in.scalars && in.colormap) {
    const double v = i < in.scalars->size() ? (*in.scalars)[i] : 0.0;
    const PyColormap& cm = *in.colormap;
    const Rgba m = map_value(cm.kind, cm.alpha, normalize(cm.vmin, cm.vmax, v));
    c = {m[0], m[1], m[2]};
  }
  Corner k;
  const double W = in.width, H = in.height;
  k.x = W * ((x * s) * 0.4 + 0.5);
  k.y = H * (1.0 - ((y * s) * 0.4 + 0.5));
  k.z = z;
  const double len = std::sqrt((nx * nx + ny * ny) + nz * nz);
  double ux = 0.0, uy = 0.0, uz = 1.0;
  if (!(len < 1e-15)) ux = nx / len, uy = ny / len, uz = nz / len;
  const double d = (ux * kLight + uy * kLight) + uz * kLight;
  const double diffuse = max_of(d, 0.0);
  const double rz = (2.0 * d) * uz - kLight;  // R . V with V = (0, 0, 1)
  const double spec = pow16(max_of(rz, 0.0));
  const double intensity = clamp01((diffuse + 0.15) + 0.4 * spec);
  k.r = narrow_to_f32(c[0] * intensity);
  k.g = narrow_to_f32(c[1] * intensity);
  k.b = narrow_to_f32(c[2] * intensity);
  return k;
}

struct Box {
  uint32_t x0, y0, x1, y1;
  bool empty;
};

Box bounding_box(const Corner& a, const Corner& b, const Corner& c, uint32_t W, uint32_t H) {
  Box bx;
  bx.x0 = sat_u32(std::floor(max_of(min_of(min_of(a.x, b.x), c.x), 0.0)));
  bx.y0 = sat_u32(std::floor(max_of(min_of(min_of(a.y, b.y), c.y), 0.0)));
  const uint32_t cx = sat_u32(std::ceil(max_of(max_of(a.x, b.x), c.x)));
  const uint32_t cy = sat_u32(std::ceil(max_of(max_of(a.y, b.y), c.y)));
  bx.x1 = cx < W - 1 ? cx : W - 1;
  bx.y1 = cy < H - 1 ? cy : H - 1;
  bx.empty = bx.x0 > bx.x1 || bx.y0 > bx.y1;
  return bx;
}

[[gnu::always_inline]] inline void put(uint8_t* px, double w0, double w1, double w2,
                                       const Corner& t0, const Corner& t1, const Corner& t2) {
  const double r = w2 * double(t2.r) + (w0 * double(t0.r) + w1 * double(t1.r));
  const double g = w2 * double(t2.g) + (w0 * double(t0.g) + w1 * double(t1.g));
  const double b = (w0 * double(t0.b) + w1 * double(t1.b)) + w2 * double(t2.b);
  px[0] = to_byte(r);
  px[1] = to_byte(g);
  px[2] = to_byte(b);
  px[3] = 255;
}

void fill_reference(const Corner& t0, const Corner& t1, const Corner& t2, uint32_t W, uint32_t H,
                    uint8_t* img, double* depth) {
  const Box bx = bounding_box(t0, t1, t2, W, H);
  if (bx.empty) return;
  const double x0 = t0.x, y0 = t0.y, x1 = t1.x, y1 = t1.y, x2 = t2.x, y2 = t2.y;
  const double A = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  if (std::fabs(A) < 1e-8) return;
  const uint64_t P = uint64_t(W) * H;
  for (uint64_t py = bx.y0; py <= bx.y1; ++py) {
    for (uint64_t px = bx.x0; px <= bx.x1; ++px) {
      const double cx = double(px) + 0.5, cy = double(py) + 0.5;
      const double e0 = (cy - y0) * (x1 - x0) - (cx - x0) * (y1 - y0);
      const double e1 = (cy - y1) * (x2 - x1) - (cx - x1) * (y2 - y1);
      const double e2 = (cy - y2) * (x0 - x2) - (cx - x2) * (y0 - y2);
      const bool covered = (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
      if (!covered) continue;
      const uint64_t k = px + py * W;
      if (k >= P) continue;
      const double w0 = e1 / A, w1 = e2 / A, w2 = e0 / A;
      const double z = w2 * t2.z + (w1 * t1.z + w0 * t0.z);
      if (z < depth[k]) {
        depth[k] = z;
        put(img + 4 * k, w0, w1, w2, t0, t1, t2);
      }
    }
  }
}

// One edge function along a row: e(px) = r - ((px + 0.5) - x) * dy, the reference's operations.
struct Edge {
  double r, x, dy;
  double at(int64_t px) const { return r - ((double(px) + 0.5) - x) * dy; }
};

// With finite corners every rounded step of e is monotone in px (a difference, a product by a
// constant, a difference), so {e >= 0} and {e <= 0} are each a prefix or a suffix of the row.
// Narrowing [lo, hi] to it by search then finds exactly the pixels the scan would cover. The
// search starts where the edge crosses zero (x + r / dy - 0.5, with `inv_dy` near 1 / dy: only a
// guess, which the steps correct) and widens its steps from there until it brackets the border.
template <bool Pos>
void narrow(const Edge& e, double inv_dy, int64_t& lo, int64_t& hi) {
  if (lo > hi) return;
  auto ok = [&](int64_t px) {
    const double v = e.at(px);
    return Pos ? v >= 0 : v <= 0;
  };
  if (e.dy == 0.0) {  // constant along the row
    if (!ok(lo)) hi = lo - 1;
    return;
  }
  const double root = e.x + e.r * inv_dy - 0.5;
  int64_t g = lo + (hi - lo) / 2;  // where the guess is not a number or lies off the row
  if (root >= double(lo) && root <= double(hi)) g = int64_t(root);
  // Pos with dy > 0 (e falls) or !Pos with dy < 0 (e rises): a prefix holds. Below, a and b
  // bracket the border: ok(a) and !ok(b) for a prefix, the reverse for a suffix, where lo - 1
  // and hi + 1 stand for pixels beyond the row.
  const bool prefix = (e.dy > 0.0) == Pos;
  int64_t a = g, b = g;
  if (ok(g) == prefix) {
    for (int64_t step = 1;; step *= 2) {
      b = a + step;
      if (b > hi) {
        b = hi + 1;
        break;
      }
      if (ok(b) != prefix) break;
      a = b;
    }
  } else {
    for (int64_t step = 1;; step *= 2) {
      a = b - step;
      if (a < lo) {
        a = lo - 1;
        break;
      }
      if (ok(a) == prefix) break;
      b = a;
    }
  }
  while (b - a > 1) {
    const int64_t m = a + (b - a) / 2;
    if (ok(m) == prefix)
      a = m;
    else
      b = m;
  }
  if (prefix)
    hi = a;
  else if (b > hi)
    hi = lo - 1;
  else
    lo = b;
}

// The pixels of lo..hi where all three edge values are >= 0 (Pos) or all <= 0, each edge's set
// being a prefix or a suffix of the row. A set that misses its end of the row is empty, so those
// ends are tested first: a side of the triangle that covers nothing costs no search.
template <bool Pos>
void covered_span(const Edge* f, const double* inv_dy, int64_t& lo, int64_t& hi) {
  for (int i = 0; i < 3; ++i) {
    const bool prefix = f[i].dy == 0.0 || (f[i].dy > 0.0) == Pos;
    const double v = f[i].at(prefix ? lo : hi);
    if (!(Pos ? v >= 0 : v <= 0)) {
      hi = lo - 1;
      return;
    }
  }
  for (int i = 0; i < 3; ++i) narrow<Pos>(f[i], inv_dy[i], lo, hi);
}

// One pixel of a row: the reference's coverage test, weights, depth test and colour.
[[gnu::always_inline]] inline void shade(const Edge& f0, const Edge& f1, const Edge& f2, double A,
                                         const Corner& t0, const Corner& t1, const Corner& t2,
                                         uint64_t px, uint64_t row, uint8_t* img, double* depth) {
  const double e0 = f0.at(int64_t(px)), e1 = f1.at(int64_t(px)), e2 = f2.at(int64_t(px));
  const bool pos = e0 >= 0 && e1 >= 0 && e2 >= 0;
  const bool neg = e0 <= 0 && e1 <= 0 && e2 <= 0;
  if (!(pos | neg)) return;
  const uint64_t k = px + row;  // below W * H: the box lies inside the image
  const double w0 = e1 / A, w1 = e2 / A, w2 = e0 / A;
  const double z = w2 * t2.z + (w1 * t1.z + w0 * t0.z);
  if (z < depth[k]) {
    depth[k] = z;
    put(img + 4 * k, w0, w1, w2, t0, t1, t2);
  }
}

// Lanes of N doubles, with the masks their comparisons give and N 32-bit words.
template <int N>
struct Lanes {
  typedef double V __attribute__((vector_size(8 * N)));
  typedef long long M __attribute__((vector_size(8 * N)));
  typedef int32_t I __attribute__((vector_size(4 * N)));
  typedef uint32_t U __attribute__((vector_size(4 * N)));
};

// a > b ? a : b and a < b ? a : b per lane (b where either is not a number, or both are zeros),
// each in one instruction.
template <int N>
[[gnu::always_inline]] inline typename Lanes<N>::V max_lanes(const typename Lanes<N>::V& a,
                                                             const typename Lanes<N>::V& b) {
#if KINETRA_SIMD_X86
  if constexpr (N == 8) return __builtin_ia32_maxpd512_mask(a, b, a, 0xff, 4);
  if constexpr (N == 4) return __builtin_ia32_maxpd256(a, b);
  if constexpr (N == 2) return __builtin_ia32_maxpd(a, b);
#else
  return a > b ? a : b;
#endif
}
template <int N>
[[gnu::always_inline]] inline typename Lanes<N>::V min_lanes(const typename Lanes<N>::V& a,
                                                             const typename Lanes<N>::V& b) {
#if KINETRA_SIMD_X86
  if constexpr (N == 8) return __builtin_ia32_minpd512_mask(a, b, a, 0xff, 4);
  if constexpr (N == 4) return __builtin_ia32_minpd256(a, b);
  if constexpr (N == 2) return __builtin_ia32_minpd(a, b);
#else
  return a < b ? a : b;
#endif
}

// floor(255 * clamp(v, 0, 1)) per lane, NaN giving 0: to_byte's operations.
template <int N>
[[gnu::always_inline]] inline void to_bytes(const typename Lanes<N>::V& v,
                                            typename Lanes<N>::U& out) {
  typedef typename Lanes<N>::V V;
  const V zero = {}, one = zero + 1.0;
  const V c = min_lanes<N>(max_lanes<N>(v, zero), one);
  out = (typename Lanes<N>::U) __builtin_convertvector(255.0 * c, typename Lanes<N>::I);
}

// The N doubles from p on; with Masked (512-bit lanes only) just the lanes set in m are read,
// the others being zero, so that a vector may reach past the end of a row or a buffer.
template <int N, bool Masked>
[[gnu::always_inline]] inline typename Lanes<N>::V load(const double* p, unsigned char m) {
  typedef typename Lanes<N>::V V;
#if KINETRA_SIMD_X86
  if constexpr (Masked && N == 8) return __builtin_ia32_loadupd512_mask(p, V{}, m);
#endif
  (void)m;
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Where z < depth (lane by lane, and with Masked only in the lanes set in m): depth = z and the
// pixel's colour = rgba.
template <int N, bool Masked>
[[gnu::always_inline]] inline void update(const typename Lanes<N>::V& z,
                                          const typename Lanes<N>::U& rgba, double* depth,
                                          uint8_t* img, unsigned char m) {
  typedef typename Lanes<N>::V V;
  const V d = load<N, Masked>(depth, m);
#if KINETRA_SIMD_X86
  if constexpr (N == 8) {  // one mask register for both writes
    const unsigned char put = __builtin_ia32_cmppd512_mask(z, d, 1, m, 4);
    __builtin_ia32_storeupd512_mask(depth, z, put);
    __builtin_ia32_storedqusi256_mask(reinterpret_cast<int*>(img), (typename Lanes<N>::I)rgba, put);
    return;
  }
#endif
  const typename Lanes<N>::M put = z < d;
  const V nd = put ? z : d;
  std::memcpy(depth, &nd, sizeof nd);
  typename Lanes<N>::U old;
  std::memcpy(&old, img, sizeof old);
  old = __builtin_convertvector(put, typename Lanes<N>::I) ? rgba : old;
  std::memcpy(img, &old, sizeof old);
}

// What the spans of one triangle share: its corners, its doubled area and, where formed, the
// columns ((px + 0.5) - x) * dy of its three edges (edge i's at cols[i * stride + px - col0]),
// the part of each edge value that is the same on every row.
struct Tri {
  const Corner* t;
  double A;
  const double* cols = nullptr;  // not formed when null
  int64_t col0 = 0, stride = 0;
};

// shade() for the pixels lo..hi of one row, N at a time: each lane computes what shade()
// computes for its pixel, with the same operations in the same order (the three divisions
// included), and writes depth and colour only where shade() would.
template <int N, bool Covered, bool Columns>
[[gnu::always_inline]] inline void shade_lanes(const Edge* f, const Tri& tr, int64_t lo, int64_t hi,
                                               uint64_t row, uint8_t* img, double* depth) {
  typedef typename Lanes<N>::V V;
  typedef typename Lanes<N>::U U;
  const Corner &t0 = tr.t[0], &t1 = tr.t[1], &t2 = tr.t[2];
  const double A = tr.A;
  int64_t px = lo;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  V lane;
  for (int l = 0; l < N; ++l) lane[l] = l;
  // Two not-a-numbers of different payloads for the uncovered lanes below: with one, the
  // compiler would merge the three tests into one mask, which it then splits lane by lane.
  const V zero = {}, nan = zero + __builtin_nan("1"), nan2 = zero + __builtin_nan("2");
  const double r0 = t0.r, r1 = t1.r, r2 = t2.r, g0 = t0.g, g1 = t1.g, g2 = t2.g;
  const double b0 = t0.b, b1 = t1.b, b2 = t2.b;
  // The pixels px..px + N - 1, or with Masked those of the lanes set in m.
  // Inlined at every level of optimisation: a lambda does not take the target of the
  // function around it, and built apart it could not use that target's vector operations.
  auto pixels = [&](int64_t px, const V& cx, auto masked, unsigned char m)
      __attribute__((always_inline)) {
    constexpr bool Masked = decltype(masked)::value;
    V e0, e1, e2;
    if constexpr (Columns) {
      const double* c = tr.cols + (px - tr.col0);
      e0 = f[0].r - load<N, Masked>(c, m);
      e1 = f[1].r - load<N, Masked>(c + tr.stride, m);
      e2 = f[2].r - load<N, Masked>(c + 2 * tr.stride, m);
    } else {
      e0 = f[0].r - (cx - f[0].x) * f[0].dy;
      e1 = f[1].r - (cx - f[1].x) * f[1].dy;
      e2 = f[2].r - (cx - f[2].x) * f[2].dy;
    }
    const uint64_t k = uint64_t(px) + row;
    const V w0 = e1 / A, w1 = e2 / A, w2 = e0 / A;
    const V z = w2 * t2.z + (w1 * t1.z + w0 * t0.z);
    // z where the pixel is covered (all three edge values >= 0, or all <= 0), else not a number,
    // which never passes the depth test: the writes are those of shade(). Pixels of a span
    // are covered by its construction.
    V zc = z;
    if (!Covered) {
      V zp = e0 >= 0.0 ? z : nan, zn = e0 <= 0.0 ? z : nan;
      zp = e1 >= 0.0 ? zp : nan2, zn = e1 <= 0.0 ? zn : nan2;
      zp = e2 >= 0.0 ? zp : nan, zn = e2 <= 0.0 ? zn : nan;
      zc = zp == zp ? zp : zn;
    }
    const V r = w2 * r2 + (w0 * r0 + w1 * r1);
    const V g = w2 * g2 + (w0 * g0 + w1 * g1);
    const V b = (w0 * b0 + w1 * b1) + w2 * b2;
    U rb, gb, bb;
    to_bytes<N>(r, rb), to_bytes<N>(g, gb), to_bytes<N>(b, bb);
    const U rgba = rb | (gb << 8) | (bb << 16) | 0xff000000u;
    update<N, Masked>(zc, rgba, depth + k, img + 4 * k, m);
  };
  // double(px + l) + 0.5 in each lane, stepped by N: every value k + 0.5 below 2^52 is exact.
  V cx = (double(px) + lane) + 0.5;
  for (; px + N <= hi + 1; px += N, cx += double(N)) pixels(px, cx, std::false_type(), 0xff);
  // The last few of a span under a mask; those of a box row are mostly not covered, which the
  // scalar code finds sooner.
  if constexpr (N == 8 && Covered && KINETRA_SIMD_X86) {
    if (px <= hi) pixels(px, cx, std::true_type(), (1u << (hi - px + 1)) - 1);
    return;
  }
#endif
  for (; px <= hi; ++px) shade(f[0], f[1], f[2], A, t0, t1, t2, uint64_t(px), row, img, depth);
}

// Lanes per vector at a level: as many as its registers hold (comparisons on wider vectors
// would be split lane by lane).
template <simd::Level L>
inline constexpr int kLanes = L == simd::Level::kAvx512 ? 8
                              : L == simd::Level::kAvx2 ? 4
                                                        : 2;

// `covered`: every pixel of lo..hi is known to pass the coverage test (a narrowed span).
template <simd::Level L>
[[gnu::always_inline]] inline void shade_span_body(const Edge* f, const Tri& tr, int64_t lo,
                                                   int64_t hi, bool covered, uint64_t row,
                                                   uint8_t* img, double* depth) {
  constexpr int N = kLanes<L>;
  if (!covered)
    shade_lanes<N, false, false>(f, tr, lo, hi, row, img, depth);
  else if (tr.cols)
    shade_lanes<N, true, true>(f, tr, lo, hi, row, img, depth);
  else
    shade_lanes<N, true, false>(f, tr, lo, hi, row, img, depth);
}

KINETRA_SIMD_DISPATCH_BY_LEVEL(void, shade_span, shade_span_body,
                               (const Edge* f, const Tri& tr, int64_t lo, int64_t hi, bool covered,
                                uint64_t row, uint8_t* img, double* depth),
                               (f, tr, lo, hi, covered, row, img, depth))

// Tri::cols for the n columns from col0 on of the edges through x[i] with slopes dy[i], in the
// operations of Edge::at; each edge's row is padded to a whole number of vectors.
template <simd::Level L>
[[gnu::always_inline]] inline void edge_columns_body(const double* x, const double* dy,
                                                     int64_t col0, int64_t n, int64_t stride,
                                                     double* cols) {
  constexpr int N = kLanes<L>;
  typedef typename Lanes<N>::V V;
  V lane;
  for (int l = 0; l < N; ++l) lane[l] = l;
  for (int i = 0; i < 3; ++i)
    for (int64_t k = 0; k < n; k += N) {
      const V p = (((double(col0 + k) + lane) + 0.5) - x[i]) * dy[i];
      std::memcpy(cols + i * stride + k, &p, sizeof p);
    }
}

KINETRA_SIMD_DISPATCH_BY_LEVEL(void, edge_columns, edge_columns_body,
                               (const double* x, const double* dy, int64_t col0, int64_t n,
                                int64_t stride, double* cols),
                               (x, dy, col0, n, stride, cols))

constexpr int64_t kSpanMinWidth = 16;  // below this a scan of the whole box row is cheaper
constexpr int64_t kLanesMinWidth = 8;  // and below this a scan without vector code
// Edge columns are formed for triangles of at least this many rows, up to this width (which
// bounds the scratch space they take).
constexpr int64_t kColumnsMinRows = 8;
constexpr int64_t kColumnsMaxWidth = 8192;

// The fast path's frame. Each depth row is filled (with DBL_MAX, as the reference fills the whole
// buffer) when a triangle first reaches it, so that it is still in cache when it is read.
struct Frame {
  uint32_t W, H;
  uint8_t* img;
  std::unique_ptr<double[]> depth;
  std::vector<uint8_t> ready;   // per row
  std::vector<double> scratch;  // the edge columns, grown as needed

  Frame(uint32_t w, uint32_t h, uint8_t* image)
      : W(w), H(h), img(image), depth(new double[size_t(w) * h]), ready(h, 0) {}
  void prepare_row(uint64_t py) {
    if (ready[py]) return;
    ready[py] = 1;
    double* d = depth.get() + py * W;
    d[0] = DBL_MAX;
    for (size_t done = 1; done < W;) {  // doubling copies
      const size_t n = done < W - done ? done : W - done;
      std::memcpy(d + done, d, n * sizeof(double));
      done += n;
    }
  }
};

// The same operations as fill_reference, with the terms that do not change along a row or
// across the triangle formed once, and on wide boxes only the covered span of each row visited.
void fill_fast(const Corner& t0, const Corner& t1, const Corner& t2, Frame& fr) {
  const uint32_t W = fr.W, H = fr.H;
  uint8_t* img = fr.img;
  double* depth = fr.depth.get();
  std::vector<double>& scratch = fr.scratch;
  const Box bx = bounding_box(t0, t1, t2, W, H);
  if (bx.empty) return;
  const double x0 = t0.x, y0 = t0.y, x1 = t1.x, y1 = t1.y, x2 = t2.x, y2 = t2.y;
  const double A = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
  if (std::fabs(A) < 1e-8) return;
  const double dx01 = x1 - x0, dy01 = y1 - y0, dx12 = x2 - x1, dy12 = y2 - y1;
  const double dx20 = x0 - x2, dy20 = y0 - y2;
  const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) &&
                      std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
  const int64_t width = int64_t(bx.x1) - int64_t(bx.x0) + 1;
  const int64_t rows = int64_t(bx.y1) - int64_t(bx.y0) + 1;
  const bool spans = finite && width >= kSpanMinWidth, wide = width >= kLanesMinWidth;
  const Corner t[3] = {t0, t1, t2};
  Tri tr{t, A};
  if (spans && rows >= kColumnsMinRows && width <= kColumnsMaxWidth) {
    const double xs[3] = {x0, x1, x2}, dys[3] = {dy01, dy12, dy20};
    tr.col0 = bx.x0, tr.stride = (width + 7) / 8 * 8;
    if (scratch.size() < size_t(3 * tr.stride)) scratch.resize(3 * tr.stride);
    tr.cols = scratch.data();
    edge_columns(xs, dys, tr.col0, width, tr.stride, scratch.data());
  }
  const double inv[3] = {1.0 / dy01, 1.0 / dy12, 1.0 / dy20};  // guesses only: any value works
  for (uint64_t py = bx.y0; py <= bx.y1; ++py) {
    const double cy = double(py) + 0.5;
    const Edge f[3] = {
        {(cy - y0) * dx01, x0, dy01}, {(cy - y1) * dx12, x1, dy12}, {(cy - y2) * dx20, x2, dy20}};
    const Edge &f0 = f[0], &f1 = f[1], &f2 = f[2];
    const uint64_t row = py * W;
    fr.prepare_row(py);
    if (!spans) {
      if (wide)  // every lane tests its pixel's coverage as shade() does
        shade_span(f, tr, bx.x0, bx.x1, false, row, img, depth);
      else
        for (int64_t px = bx.x0; px <= int64_t(bx.x1); ++px)
          shade(f0, f1, f2, A, t0, t1, t2, uint64_t(px), row, img, depth);
      continue;
    }
    int64_t plo = bx.x0, phi = bx.x1, nlo = bx.x0, nhi = bx.x1;
    covered_span<true>(f, inv, plo, phi);
    covered_span<false>(f, inv, nlo, nhi);
    // Pixels on all three edges lie in both spans; each pixel is shaded once, as in the scan.
    shade_span(f, tr, plo, phi, true, row, img, depth);
    if (plo > phi) {
      shade_span(f, tr, nlo, nhi, true, row, img, depth);
    } else {
      shade_span(f, tr, nlo, std::min(nhi, plo - 1), true, row, img, depth);
      shade_span(f, tr, std::max(nlo, phi + 1), nhi, true, row, img, depth);
    }
  }
}

std::vector<uint8_t> background(const RenderInput& in) {
  check_image_size(in.width, in.height);
  const size_t P = size_t(in.width) * in.height;
  std::vector<uint8_t> img(4 * P);
  if (P == 0) return img;
  std::memcpy(img.data(), in.background.data(), 4);
  for (size_t done = 4; done < img.size();) {  // doubling copies of the first pixel
    const size_t n = done < img.size() - done ? done : img.size() - done;
    std::memcpy(img.data() + done, img.data(), n);
    done += n;
  }
  return img;
}

bool drawable(const RenderInput& in) {
  return in.positions->size() >= 3 && in.width > 0 && in.height > 0 && in.indices->size() >= 3;
}

// What both paths share: the background and the fit of x and y; draw(s, vertex count, image)
// draws the triangles.
template <class Draw>
std::vector<uint8_t> render_with(const RenderInput& in, Draw&& draw) {
  std::vector<uint8_t> img = background(in);
  if (!drawable(in)) return img;
  draw(fit_scale(*in.positions), in.positions->size() / 3, img.data());
  return img;
}

// f(v) for each complete triple v of indices, in order, when all three name vertices.
template <class F>
void each_triangle(const std::vector<uint32_t>& idx, size_t nv, F&& f) {
  for (size_t t = 0; t + 2 < idx.size(); t += 3)
    if (idx[t] < nv && idx[t + 1] < nv && idx[t + 2] < nv) f(&idx[t]);
}

}  // namespace

void check_image_size(uint32_t width, uint32_t height) {
  const uint64_t P = uint64_t(width) * height;
  if (P >= (uint64_t(1) << 32))
    throw ValueError(
        text::format("an image of {} x {} pixels is too large (at most 2^32 - 1)", width, height));
  require_memory(P, 12);  // four bytes and one 64-bit depth per pixel
}

std::vector<double> compute_normals_from_mesh(const std::vector<double>& v,
                                              const std::vector<uint32_t>& idx) {
  const size_t N = v.size();
  std::vector<double> n(N, 0.0);
  const size_t ntri = idx.size() / 3;
  for (size_t t = 0; t < ntri; ++t) {
    const uint32_t i[3] = {idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]};
    for (uint32_t k : i)
      if (!(3 * size_t(k) + 2 < N))
        throw ValueError(text::format(
            "triangle {} refers to vertex {}, but the mesh has {} vertices", t, k, N / 3));
    const double* p0 = &v[3 * size_t(i[0])];
    const double* p1 = &v[3 * size_t(i[1])];
    const double* p2 = &v[3 * size_t(i[2])];
    const double e1x = p1[0] - p0[0], e1y = p1[1] - p0[1], e1z = p1[2] - p0[2];
    const double e2x = p2[0] - p0[0], e2y = p2[1] - p0[1], e2z = p2[2] - p0[2];
    const double fx = e1y * e2z - e1z * e2y;
    const double fy = e1z * e2x - e1x * e2z;
    const double fz = e1x * e2y - e1y * e2x;
    for (uint32_t k : i) {
      double* s = &n[3 * size_t(k)];
      s[0] += fx, s[1] += fy, s[2] += fz;
    }
  }
  for (size_t j = 0; j + 2 < N; j += 3) {
    const double len = std::sqrt((n[j] * n[j] + n[j + 1] * n[j + 1]) + n[j + 2] * n[j + 2]);
    if (len > 1e-12) n[j] /= len, n[j + 1] /= len, n[j + 2] /= len;
  }
  return n;
}

std::vector<uint8_t> render_mesh_reference(const RenderInput& in) {
  return render_with(in, [&](double s, size_t nv, uint8_t* img) {
    std::vector<double> depth(size_t(in.width) * in.height, DBL_MAX);
    each_triangle(*in.indices, nv, [&](const uint32_t* v) {
      const Corner a = corner(in, v[0], s), b = corner(in, v[1], s), c = corner(in, v[2], s);
      fill_reference(a, b, c, in.width, in.height, img, depth.data());
    });
  });
}

std::vector<uint8_t> render_mesh(const RenderInput& in) {
  return render_with(in, [&](double s, size_t nv, uint8_t* img) {
    std::vector<Corner> corners(nv);
    for (size_t i = 0; i < nv; ++i) corners[i] = corner(in, i, s);
    Frame fr(in.width, in.height, img);
    each_triangle(*in.indices, nv, [&](const uint32_t* v) {
      fill_fast(corners[v[0]], corners[v[1]], corners[v[2]], fr);
    });
  });
}

PyMeshRenderer::PyMeshRenderer(std::vector<double> v, std::vector<uint32_t> i, const PyMaterial& m)
    : vertices(std::move(v)), indices(std::move(i)), material(m) {
  normals = compute_normals_from_mesh(vertices, indices);
}

void PyMeshRenderer::apply_colormap(std::vector<double> s, const PyColormap& cm) {
  scalars = std::move(s);
  material.colormap = cm;
}

RenderInput PyMeshRenderer::input(uint32_t width, uint32_t height,
                                  const std::array<uint8_t, 4>& bg) const {
  RenderInput in;
  in.positions = &vertices;
  in.normals = &normals;
  in.indices = &indices;
  in.base_color = {material.base_color[0], material.base_color[1], material.base_color[2]};
  in.scalars = scalars ? &*scalars : nullptr;
  in.colormap = material.colormap ? &*material.colormap : nullptr;
  in.width = width;
  in.height = height;
  in.background = bg;
  return in;
}

std::vector<uint8_t> PyMeshRenderer::render(uint32_t width, uint32_t height,
                                            const std::array<uint8_t, 4>& bg) const {
  return render_mesh(input(width, height, bg));
}

}  // namespace kinetra::viz
