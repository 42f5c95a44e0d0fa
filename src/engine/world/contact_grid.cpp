// The grid path of the contact phase. For each body a in order, the reference meets, after the
// last contact partner `last`, the lowest-numbered b > last that overlaps a under the current
// positions. Between two contacts only a and its partner move, so that b is the lowest
// overlapping body above `last` among a's neighbours in the grid, the large bodies and the
// bodies that pushes carried into a's neighbourhood.
#include "engine/world/contact_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/common/simd.hpp"
#include "engine/world/contact_pair.hpp"

namespace kinetra::world {

PyPhysicsWorld::Grid::Grid() : p_(std::make_unique<ContactGrid>()) {}
PyPhysicsWorld::Grid::Grid(const Grid& o) : p_(std::make_unique<ContactGrid>(*o.p_)) {}
PyPhysicsWorld::Grid& PyPhysicsWorld::Grid::operator=(const Grid& o) {
  if (this != &o) p_ = std::make_unique<ContactGrid>(*o.p_);
  return *this;
}
PyPhysicsWorld::Grid::Grid(Grid&&) noexcept = default;
PyPhysicsWorld::Grid& PyPhysicsWorld::Grid::operator=(Grid&&) noexcept = default;
PyPhysicsWorld::Grid::~Grid() = default;

namespace {

// Grid bounds: the cell edge is at least the largest diameter times (1 + kCellMargin), so two
// spheres that pass the overlap test lie in the same or adjacent cells on every axis, rounding of
// the test and of the cell coordinates included (both are far below the margin for grids of up to
// kMaxCellsPerAxis cells per axis). Radii outside [kMinRadius, kMaxRadius] would let squares
// underflow or overflow; such worlds take the scan.
constexpr double kCellMargin = 1e-6;
constexpr double kMinRadius = 1e-150;
constexpr double kMaxRadius = 1e150;
constexpr double kMaxCellsPerAxis = 1 << 20;
// Heuristics of the automatic choice (speed only, never results).
constexpr size_t kGridMinBodies = 1024;
constexpr double kLargeRadius = 4.0;  // radius over the median from which a sphere stays out
constexpr uint32_t kUnrolled = 4;     // entries of a row tested without a loop
constexpr size_t kPad = 8;            // the gathered candidates are searched eight at a time
constexpr size_t kSweepBodiesPerContact =
    4;  // the sweep runs below one contact per this many bodies
// Turns ahead of its own at which a body's cell starts and rows are asked for: the starts far
// enough ahead to have arrived when the rows are asked for. Below kAheadFromBytes of entries
// they mostly stay in cache, and asking costs more than it saves.
constexpr size_t kAheadStarts = 32, kAheadEntries = 16;
constexpr size_t kAheadFromBytes = size_t{3} << 20;  // measured: 32,000 bodies lose, 64,000 gain

/// floor((x - o) * inv_s) clamped to [0, n - 1]: below 0 (or NaN) and from n on, the floor
/// lies outside, and in between it is the truncation.
int64_t coord(double x, double o, double inv_s, int64_t n) {
  const double u = (x - o) * inv_s;
  if (!(u >= 0.0)) return 0;
  if (u >= static_cast<double>(n)) return n - 1;
  return static_cast<int64_t>(u);
}

}  // namespace

/// Cell of a position, or -1 when a coordinate is not finite: such a body fails every overlap
/// test (its differences are infinite or NaN, and every (r1 + r2)^2 is finite here). The grid
/// has a layer of empty cells around the ones bodies lie in, so that every body's cell has all
/// 26 neighbours.
inline int32_t ContactGrid::Shape::cell(double x, double y, double z) const {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return -1;
  const int64_t cx = coord(x, ox, inv_s, nx - 2) + 1, cy = coord(y, oy, inv_s, ny - 2) + 1,
                cz = coord(z, oz, inv_s, nz - 2) + 1;
  return static_cast<int32_t>((cz * ny + cy) * nx + cx);
}

bool ContactGrid::build(ContactPath path) {
  const size_t m = handle_.size();
  if (m < 2 || m > static_cast<size_t>(INT32_MAX) / 4) return false;  // cell indices are int32
  if (path == ContactPath::Auto && m < kGridMinBodies) return false;

  // Spheres much larger than the typical one stay out of the grid (its cells would have to be
  // as large as they are): every other body is tested against them explicitly. At most `lmax`
  // of them, so that this stays cheap; the grid's cells grow instead.
  const size_t lmax = std::max<size_t>(8, m / 64);
  double rlo = r_[0], rhi = r_[0];
  for (size_t k = 1; k < m; ++k) rlo = std::min(rlo, r_[k]), rhi = std::max(rhi, r_[k]);
  // When no radius exceeds kLargeRadius times the least, none can exceed it times the median.
  double large_from = rhi;
  if (!(rhi <= kLargeRadius * rlo)) {
    radius_sorted_.assign(r_.begin(), r_.end());
    auto nth = [&](size_t i) {
      std::nth_element(radius_sorted_.begin(), radius_sorted_.begin() + static_cast<ptrdiff_t>(i),
                       radius_sorted_.end());
      return radius_sorted_[i];
    };
    large_from = kLargeRadius * nth(m / 2);
    if (m > lmax) large_from = std::max(large_from, nth(m - 1 - lmax));
  }
  large_.clear();
  gb_.assign(m, GridBody{});
  double rmax = 0.0;
  for (size_t k = 0; k < m; ++k) {
    if (!(r_[k] <= large_from)) {
      gb_[k].large = 1;
      large_.push_back(static_cast<uint32_t>(k));
    } else {
      rmax = std::max(rmax, r_[k]);
    }
  }
  if (!(rmax >= kMinRadius && rmax <= kMaxRadius)) return false;

  // Bounding box of the finite positions of the bodies in the grid.
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  size_t finite = 0;
  for (size_t k = 0; k < m; ++k) {
    const double p[3] = {px_[k], py_[k], pz_[k]};
    if (gb_[k].large || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      continue;
    }
    ++finite;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  if (finite < 2) return false;

  // Cell edge: at least the largest diameter in the grid with its margin, grown until the grid
  // has about as many cells as bodies.
  double ext[3];
  for (int a = 0; a < 3; ++a) ext[a] = hi[a] - lo[a];
  if (!std::isfinite(ext[0]) || !std::isfinite(ext[1]) || !std::isfinite(ext[2])) return false;
  const double budget = std::max(64.0, 2.0 * static_cast<double>(finite));
  double edge = 2.0 * rmax * (1.0 + kCellMargin);
  int64_t dims[3];
  for (;;) {
    double cells = 1.0;
    bool fits = true;
    for (int a = 0; a < 3; ++a) {
      const double na = std::floor(ext[a] / edge) + 1.0;
      if (!(na <= kMaxCellsPerAxis)) fits = false;
      dims[a] = fits ? static_cast<int64_t>(na) : 1;
      cells *= na;
    }
    if (fits && cells <= budget) break;
    edge *= 1.25;
  }
  // A grid of a few cells only sees the whole world from every cell: the scan is cheaper.
  if (path == ContactPath::Auto && dims[0] * dims[1] * dims[2] < 27) return false;

  for (int a = 0; a < 3; ++a) dims[a] += 2;  // the empty layer
  if (dims[0] * dims[1] * dims[2] > INT32_MAX) return false;
  shape_ = Shape{lo[0], lo[1], lo[2], 1.0 / edge, dims[0], dims[1], dims[2]};
  for (int dz = -1, i = 0; dz <= 1; ++dz) {
    for (int dy = -1; dy <= 1; ++dy) row_offset_[i++] = (dz * dims[1] + dy) * dims[0] - 1;
  }
  // The forced grid path always looks ahead, so that small worlds take that code too.
  look_ahead_ = path == ContactPath::Grid || m * sizeof(Record) >= kAheadFromBytes;
  const size_t ncells = static_cast<size_t>(dims[0] * dims[1] * dims[2]);

  // Entries: each cell's members in ascending body order, then the bodies outside the grid. A
  // body that a push carries into another cell has its number in its entry voided and is
  // chained to its new cell, each chain node valid only for the body's latest move; so every
  // body is met through exactly one place. Its entry keeps its current position throughout.
  for (size_t k = 0; k < m; ++k) {
    gb_[k].cell = gb_[k].large ? -1 : shape_.cell(px_[k], py_[k], pz_[k]);
  }
  cells_.build(ncells, m, [&](size_t k) {
    return gb_[k].cell < 0 ? CellLists::kNoCell : static_cast<uint32_t>(gb_[k].cell);
  });
  // Blocks of four read up to three entries past the end of a row.
  entry_.resize(m + kUnrolled);
  number_.assign(m + kUnrolled, 0);
  const uint32_t* items = cells_.items();
  grid_entries_ = cells_.entries();
  size_t q = 0;
  auto place = [&](size_t k) {
    gb_[k].entry = static_cast<uint32_t>(q);
    number_[q] = static_cast<uint32_t>(k);
    entry_[q++] = loaded_[k];
  };
  // The bodies come in no order of memory: ask for them a few places ahead.
  constexpr size_t kPlaceAhead = 16;
  for (; q < grid_entries_;) {
    if (q + kPlaceAhead < grid_entries_) {
      const size_t k = items[q + kPlaceAhead];
      __builtin_prefetch(&loaded_[k]);
      __builtin_prefetch(&gb_[k], 1);
    }
    place(items[q]);
  }
  for (size_t k = 0; k < m; ++k) {
    if (gb_[k].cell < 0) place(k);
  }
  extra_head_.assign(ncells, -1);
  extra_bits_.assign(ncells / 64 + 1, 0);
  extra_nodes_.clear();
  return true;
}

int32_t ContactGrid::relocate(size_t k, size_t q, int32_t before) {
  const Entry& e = entry_[q].sphere;
  const int32_t c = shape_.cell(e[0], e[1], e[2]);
  if (c == before) return c;
  GridBody& g = gb_[k];
  g.cell = c;
  // Body 0 is never a candidate (candidates come after the body being tested).
  if (!g.moved) entry_[q].number = 0, g.moved = 1;
  if (g.node >= 0) extra_nodes_[static_cast<size_t>(g.node)].body = 0;
  g.node = -1;
  if (c < 0) return c;
  const size_t uc = static_cast<size_t>(c);
  extra_nodes_.push_back({static_cast<uint32_t>(k), static_cast<uint32_t>(q), extra_head_[uc]});
  g.node = extra_head_[uc] = static_cast<int32_t>(extra_nodes_.size() - 1);
  extra_bits_[uc / 64] |= uint64_t{1} << (uc % 64);
  return c;
}

void ContactGrid::near_rows(int32_t cell, Near& h) const {
  for (uint32_t i = 0; i < 9; ++i) h.first[i] = static_cast<uint32_t>(cell + row_offset_[i]);
  h.cell = cell;
  h.ranged = false;
}

void ContactGrid::near_ranges(Near& h) const {
  const uint32_t* start = cells_.starts();
  for (uint32_t i = 0; i < 9; ++i) h.lo[i] = start[h.first[i]], h.hi[i] = start[h.first[i] + 3];
  h.ranged = true;
}

inline uint32_t ContactGrid::extra_mask(uint32_t x0) const {
  const uint32_t s = x0 % 64;
  uint64_t v = extra_bits_[x0 / 64] >> s;
  // The last cell lies in the next word (which then exists).
  if (s > 61) v |= extra_bits_[x0 / 64 + 1] << (64 - s);
  return static_cast<uint32_t>(v) & 7u;
}

void ContactGrid::ahead_rows(size_t j) {
  Near& h = ahead_[j % kAheadRing];
  h.cell = gb_[j].cell;
  h.ranged = false;
  // A body the sweep answered with no partner searches only if a move makes it stale later.
  if (!gb_[j].stale && first_[j] >= handle_.size()) h.cell = -1;
  if (h.cell < 0) return;
  near_rows(h.cell, h);
  const uint32_t* start = cells_.starts();
  for (uint32_t i = 0; i < 9; ++i) __builtin_prefetch(start + h.first[i]);
}

void ContactGrid::ahead_entries(size_t j) {
  Near& h = ahead_[j % kAheadRing];
  if (h.cell < 0) return;
  near_ranges(h);
  const Record* entry = entry_.data();
  for (uint32_t i = 0; i < 9; ++i) {
    // Rows hold a body or two: their first three entries and the last cover most, without a
    // loop and without lines beyond the row (an entry is one line; an empty row asks for
    // entry 0, which every row of the first cells holds).
    const uint32_t lo = h.lo[i], last = h.hi[i] > lo ? h.hi[i] - 1 : 0;
    const uint32_t first = h.hi[i] > lo ? lo : 0;
    __builtin_prefetch(entry + first);
    __builtin_prefetch(entry + std::min(first + 1, last));
    __builtin_prefetch(entry + std::min(first + 2, last));
    __builtin_prefetch(entry + last);
    // The heads of chains already there (most are by now).
    for (uint32_t bits = extra_mask(h.first[i]); bits; bits &= bits - 1) {
      __builtin_prefetch(&extra_head_[h.first[i] + static_cast<uint32_t>(__builtin_ctz(bits))]);
    }
  }
}

namespace {

typedef double V4 __attribute__((vector_size(4 * sizeof(double))));
typedef long long M4 __attribute__((vector_size(4 * sizeof(double))));
using Entry = ContactGrid::Entry;
using Record = ContactGrid::Record;

typedef long long M2 __attribute__((vector_size(2 * sizeof(long long))));
typedef uint32_t U4 __attribute__((vector_size(4 * sizeof(uint32_t))));
typedef int32_t I4 __attribute__((vector_size(4 * sizeof(int32_t))));

/// Lane j of a mask (all ones or zero) as bit j.
[[gnu::always_inline]] inline unsigned bits_of(M4 hit) {
  const M4 w = hit & M4{1, 2, 4, 8};
  const M2 h = __builtin_shufflevector(w, w, 0, 1) | __builtin_shufflevector(w, w, 2, 3);
  return static_cast<unsigned>(h[0] | h[1]);
}

/// Lane j set when sphere (x, y, z, r)[j] overlaps pa, by the scalar test's arithmetic (plain
/// IEEE operations in the same order), so the lanes find the pairs that the scalar test finds.
/// (By reference: vectors passed by value would change the baseline level's calling convention.)
[[gnu::always_inline]] inline void overlap4(const V4& x, const V4& y, const V4& z, const V4& r,
                                            const Entry& pa, M4* hit) {
  const V4 dx = x - pa[0], dy = y - pa[1], dz = z - pa[2];
  const V4 rs = pa[3] + r;
  *hit = dx * dx + dy * dy + dz * dz < rs * rs;
}

/// Bit j set when the sphere of entry e[j] (j < min(len, 4)) overlaps pa. Four entries at a
/// time, turned into four lanes of x, y, z and r; each lane does the scalar test's arithmetic
/// (plain IEEE operations in the same order), so it finds the pairs that the scalar test finds.
/// Reads four entries whatever len is.
[[gnu::always_inline]] inline unsigned overlap_bits4(const Record* e, const Entry& pa,
                                                     uint32_t len) {
  V4 e0, e1, e2, e3;
  std::memcpy(&e0, e[0].sphere.data(), sizeof e0);
  std::memcpy(&e1, e[1].sphere.data(), sizeof e1);
  std::memcpy(&e2, e[2].sphere.data(), sizeof e2);
  std::memcpy(&e3, e[3].sphere.data(), sizeof e3);
  const V4 t0 = __builtin_shufflevector(e0, e1, 0, 4, 2, 6);  // x0 x1 z0 z1
  const V4 t1 = __builtin_shufflevector(e0, e1, 1, 5, 3, 7);  // y0 y1 r0 r1
  const V4 t2 = __builtin_shufflevector(e2, e3, 0, 4, 2, 6);
  const V4 t3 = __builtin_shufflevector(e2, e3, 1, 5, 3, 7);
  const V4 x = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  const V4 z = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  const V4 y = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  const V4 r = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
  const V4 lane = {0.0, 1.0, 2.0, 3.0};
  M4 hit;
  overlap4(x, y, z, r, pa, &hit);
  return bits_of(hit & (lane < static_cast<double>(len)));
}

/// The same over the structure-of-arrays copy, from entry q on.
[[gnu::always_inline]] inline unsigned overlap_bits4(const double* sx, const double* sy,
                                                     const double* sz, const double* sr, uint32_t q,
                                                     const Entry& pa, uint32_t len) {
  V4 x, y, z, r;
  std::memcpy(&x, sx + q, sizeof x);
  std::memcpy(&y, sy + q, sizeof y);
  std::memcpy(&z, sz + q, sizeof z);
  std::memcpy(&r, sr + q, sizeof r);
  const V4 lane = {0.0, 1.0, 2.0, 3.0};
  M4 hit;
  overlap4(x, y, z, r, pa, &hit);
  return bits_of(hit & (lane < static_cast<double>(len)));
}

/// Each pair of neighbouring cells once: the cell itself (later entries), then the 13 cells
/// after it in (z, y, x) order, as up to five runs of adjacent cells. Lowers first[lo] to hi
/// for each overlapping pair of bodies lo < hi; returns the pairs tested.
[[gnu::always_inline]] inline uint64_t sweep_body(uint32_t nx, uint32_t ny, uint32_t nz,
                                                  const uint32_t* start, const uint32_t* number,
                                                  const double* sx, const double* sy,
                                                  const double* sz, const double* sr,
                                                  uint32_t* first) {
  // No lambdas here: they would be compiled for the baseline level and called.
  uint64_t tests = 0;
  for (uint32_t z = 0; z < nz; ++z) {
    for (uint32_t y = 0; y < ny; ++y) {
      const size_t row = static_cast<size_t>(z) * ny + y;
      for (uint32_t x = 0; x < nx; ++x) {
        const size_t c = row * nx + x;
        const uint32_t s = start[c], e = start[c + 1];
        if (s == e) continue;
        const uint32_t x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < nx ? x + 1 : x;
        // runs[0] is this cell (from the entry after q) and the next; then the rows after.
        uint32_t runs[10];
        size_t nruns = 1;
        runs[1] = start[c + (x + 1 < nx ? 2 : 1)];
        const uint32_t y0 = y > 0 ? y - 1 : 0;
        for (uint32_t zz = z; zz <= z + 1 && zz < nz; ++zz) {
          for (uint32_t yy = zz == z ? y + 1 : y0; yy <= y + 1 && yy < ny; ++yy) {
            const size_t r = static_cast<size_t>(zz) * ny + yy;
            runs[2 * nruns] = start[r * nx + x0];
            runs[2 * nruns + 1] = start[r * nx + x1 + 1];
            ++nruns;
          }
        }
        for (uint32_t q = s; q < e; ++q) {
          const uint32_t kq = number[q];
          const Entry pq{sx[q], sy[q], sz[q], sr[q]};
          runs[0] = q + 1;
          for (size_t i = 0; i < nruns; ++i) {
            const uint32_t lo = runs[2 * i], hi = runs[2 * i + 1];
            tests += hi - lo;
            for (uint32_t p = lo; p < hi || p == lo; p += kUnrolled) {
              unsigned bits = overlap_bits4(sx, sy, sz, sr, p, pq, hi - p);
              while (bits) {
                const uint32_t kp = number[p + static_cast<uint32_t>(__builtin_ctz(bits))];
                const uint32_t lo_k = std::min(kq, kp), hi_k = std::max(kq, kp);
                first[lo_k] = std::min(first[lo_k], hi_k);
                bits &= bits - 1;
              }
            }
          }
        }
      }
    }
  }
  return tests;
}

KINETRA_SIMD_DISPATCH(uint64_t, sweep_pairs, sweep_body,
                      (uint32_t nx, uint32_t ny, uint32_t nz, const uint32_t* start,
                       const uint32_t* number, const double* sx, const double* sy, const double* sz,
                       const double* sr, uint32_t* first),
                      (nx, ny, nz, start, number, sx, sy, sz, sr, first))

typedef double V8 __attribute__((vector_size(8 * sizeof(double))));
typedef uint64_t U8 __attribute__((vector_size(8 * sizeof(uint64_t))));

/// The least key above `passed` among the n candidates (padded to eight with keys of all ones)
/// whose sphere overlaps pa, all ones when there is none. Eight lanes at a time, each doing the
/// scalar test's arithmetic (plain IEEE operations in the same order), without branches.
[[gnu::always_inline]] inline uint64_t lowest_key_body(const uint64_t* key, const double* cx,
                                                       const double* cy, const double* cz,
                                                       const double* cr, size_t n, const Entry& pa,
                                                       uint64_t passed) {
  U8 low = ~U8{};
  for (size_t j = 0; j < n; j += 8) {
    V8 x, y, z, r;
    U8 k;
    std::memcpy(&x, cx + j, sizeof x);
    std::memcpy(&y, cy + j, sizeof y);
    std::memcpy(&z, cz + j, sizeof z);
    std::memcpy(&r, cr + j, sizeof r);
    std::memcpy(&k, key + j, sizeof k);
    const V8 dx = x - pa[0], dy = y - pa[1], dz = z - pa[2];
    const V8 rs = pa[3] + r;
    const U8 hit = reinterpret_cast<U8>(dx * dx + dy * dy + dz * dz < rs * rs);
    const U8 kept = k | ~hit | reinterpret_cast<U8>(k <= passed);
    low = kept < low ? kept : low;
  }
  uint64_t least = low[0];
  for (int l = 1; l < 8; ++l) least = low[l] < least ? low[l] : least;
  return least;
}

KINETRA_SIMD_DISPATCH(uint64_t, lowest_key, lowest_key_body,
                      (const uint64_t* key, const double* cx, const double* cy, const double* cz,
                       const double* cr, size_t n, const Entry& pa, uint64_t passed),
                      (key, cx, cy, cz, cr, n, pa, passed))

/// Marks stale each body k, a < k < b, of the given ranges whose overlap with b differs
/// between b's place now and its place at the sweep: only those would search differently.
[[gnu::always_inline]] inline void mark_changed_body(const Record* entry, const uint32_t* los,
                                                     const uint32_t* his, size_t n,
                                                     const Entry& now, const Entry& then, size_t a,
                                                     size_t b, GridBody* gb) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t lo = los[i], hi = his[i];
    for (uint32_t q = lo; q < hi; q += kUnrolled) {
      unsigned bits =
          overlap_bits4(entry + q, now, hi - q) ^ overlap_bits4(entry + q, then, hi - q);
      while (bits) {
        const size_t k = entry[q + static_cast<uint32_t>(__builtin_ctz(bits))].number;
        if (k > a && k < b) gb[k].stale = 1;
        bits &= bits - 1;
      }
    }
  }
}

KINETRA_SIMD_DISPATCH(void, mark_changed, mark_changed_body,
                      (const Record* entry, const uint32_t* los, const uint32_t* his, size_t n,
                       const Entry& now, const Entry& then, size_t a, size_t b, GridBody* gb),
                      (entry, los, his, n, now, then, a, b, gb))

}  // namespace

void ContactGrid::sweep() {
  const size_t m = handle_.size();
  first_.assign(m, static_cast<uint32_t>(m));
  // The sweep reads every entry in order: a structure-of-arrays copy serves it best.
  for (auto* v : {&sx_, &sy_, &sz_, &sr_}) v->resize(entry_.size());
  for (size_t q = 0; q < entry_.size(); ++q) {
    const Entry& e = entry_[q].sphere;
    sx_[q] = e[0], sy_[q] = e[1], sz_[q] = e[2], sr_[q] = e[3];
  }
  tests_ += sweep_pairs(static_cast<uint32_t>(shape_.nx), static_cast<uint32_t>(shape_.ny),
                        static_cast<uint32_t>(shape_.nz), cells_.starts(), number_.data(),
                        sx_.data(), sy_.data(), sz_.data(), sr_.data(), first_.data());
}

size_t ContactGrid::sample_contacts() const {
  // Every kSampleEvery-th entry of the grid, in memory order, against its neighbourhood.
  constexpr size_t kSampleEvery = 16;
  const Record* entry = entry_.data();
  size_t samples = 0, overlaps = 0;
  for (size_t q = 0; q < grid_entries_; q += kSampleEvery) {
    const Entry& p = entry[q].sphere;
    Near h;
    near_rows(shape_.cell(p[0], p[1], p[2]), h);
    near_ranges(h);
    for (uint32_t i = 0; i < 9; ++i) {
      for (uint32_t e = h.lo[i]; e < h.hi[i]; ++e) {
        const Entry& o = entry[e].sphere;
        const double dx = o[0] - p[0], dy = o[1] - p[1], dz = o[2] - p[2];
        const double rs = p[3] + o[3];
        overlaps += e != q && dx * dx + dy * dy + dz * dz < rs * rs;
      }
    }
    ++samples;
  }
  // Each pair is seen from both of its bodies.
  return samples == 0 ? 0 : overlaps * handle_.size() / (2 * samples);
}

void ContactGrid::mark_between(int32_t cell, size_t a, size_t b, size_t qb) {
  Near h;
  near_rows(cell, h);
  near_ranges(h);
  mark_changed(entry_.data(), h.lo, h.hi, 9, entry_[qb].sphere,
               Entry{px_[b], py_[b], pz_[b], r_[b]}, a, b, gb_.data());
}

void ContactGrid::gather(size_t a, int32_t cell) {
  const Near& ahead = ahead_[a % kAheadRing];
  Near own;
  const Near* h = &ahead;
  if (!ahead.ranged || ahead.cell != cell) {
    near_rows(cell, own);
    near_ranges(own);
    h = &own;
  }
  size_t most = large_.size() + kPad + 1;
  for (uint32_t i = 0; i < 9; ++i) most += h->hi[i] - h->lo[i];
  auto room = [&](size_t n) {
    if (ckey_.size() >= n) return;
    ckey_.resize(2 * n);
    for (auto* v : {&cx_, &cy_, &cz_, &cr_}) v->resize(2 * n);
  };
  room(most);
  const Record* entry = entry_.data();
  size_t n = 0;
  auto put = [&](uint64_t k, uint32_t q, const Entry& e) {
    ckey_[n] = k << 32 | q;
    cx_[n] = e[0], cy_[n] = e[1], cz_[n] = e[2], cr_[n] = e[3];
  };
  // Without branches: about half the entries come before a, in no predictable pattern.
  for (uint32_t i = 0; i < 9; ++i) {
    for (uint32_t q = h->lo[i]; q < h->hi[i]; ++q) {
      const uint32_t k = entry[q].number;
      put(k, q, entry[q].sphere);
      n += k > a;
    }
  }
  for (uint32_t i = 0; i < 9; ++i) {
    for (uint32_t bits = extra_mask(h->first[i]); bits; bits &= bits - 1) {
      const size_t c = h->first[i] + static_cast<uint32_t>(__builtin_ctz(bits));
      for (int32_t e = extra_head_[c]; e >= 0;) {
        const ExtraNode& node = extra_nodes_[static_cast<size_t>(e)];
        if (node.body > a) {
          room(n + large_.size() + kPad + 1);
          put(node.body, node.entry, entry[node.entry].sphere);
          ++n;
        }
        e = node.next;
      }
    }
  }
  for (const uint32_t k : large_) {
    if (k > a) put(k, gb_[k].entry, entry[gb_[k].entry].sphere), ++n;
  }
  ncand_ = n;
  // Padded to eight for the search with keys that are never lower (the spheres there are
  // those of earlier gathers, or zero).
  std::memset(&ckey_[n], 0xff, kPad * sizeof(uint64_t));
}

size_t ContactGrid::lowest(const Entry& pa, size_t last, uint32_t* q) const {
  const uint64_t passed = static_cast<uint64_t>(last) << 32 | UINT32_MAX;
  const uint64_t low =
      lowest_key(ckey_.data(), cx_.data(), cy_.data(), cz_.data(), cr_.data(), ncand_, pa, passed);
  if (low == UINT64_MAX) return handle_.size();
  *q = static_cast<uint32_t>(low);
  return static_cast<size_t>(low >> 32);
}

// A body that is not stale at its turn has not moved since the sweep, and each body above it
// that has moved overlaps it now exactly when it did at the sweep: a move that changed that
// marked it (the body was next to the mover's cell before or after that move). So its first
// search would find what the sweep found, first_. Only the large bodies, which stay out of the
// sweep, are tested again.
void ContactGrid::run(Slots& slots, double dt, double beta, std::vector<WorldContact>& out) {
  const size_t m = handle_.size();
  const size_t contacts_before = out.size();
  tests_ = 0;
  // The sweep pays when few bodies go stale, that is when contacts are few; the last step's
  // count is the guess, or a sample's before there is one (a choice of speed only: both ways
  // give the same bits).
  const size_t guess = contacts_last_ != kUnknown ? contacts_last_ : sample_contacts();
  const bool swept = guess < m / kSweepBodiesPerContact;
  touched_.assign(m / 64 + 1, 0);
  if (swept) {
    sweep();
  } else {
    for (GridBody& g : gb_) g.stale = 1;
  }
  auto resolve = [&](size_t a, size_t qa, size_t b, size_t qb) {
    // Both records are at hand: a's and its partner's entries lie in the rows just searched.
    Record& ra = entry_[qa];
    Record& rb = entry_[qb];
    const Make& ma = makes_[ra.make];
    const Make& mb = makes_[rb.make];
    PairBody A{{ra.sphere[0], ra.sphere[1], ra.sphere[2]},
               ra.velocity,
               ma.mass,
               ma.restitution,
               ma.friction,
               ma.is_static,
               ma.sleeping};
    PairBody B{{rb.sphere[0], rb.sphere[1], rb.sphere[2]},
               rb.velocity,
               mb.mass,
               mb.restitution,
               mb.friction,
               mb.is_static,
               mb.sleeping};
    touched_[a / 64] |= uint64_t{1} << (a % 64);
    touched_[b / 64] |= uint64_t{1} << (b % 64);
    const Vec3 pa = A.position, pb = B.position;
    const double dx = pb[0] - pa[0], dy = pb[1] - pa[1], dz = pb[2] - pa[2];
    // The partner's handle is put in after the walk, which need not wait for it.
    resolve_pair(A, B, handle_[a], static_cast<uint32_t>(b), r_[a], rb.sphere[3], Vec3{dx, dy, dz},
                 dx * dx + dy * dy + dz * dz, dt, beta, out);
    for (int k = 0; k < 3; ++k) ra.sphere[k] = A.position[k], rb.sphere[k] = B.position[k];
    ra.velocity = A.velocity;
    rb.velocity = B.velocity;
    gb_[a].stale = 1;
    // Bodies after a never meet a again (their candidates come after them): its entry and
    // chain may stay behind; only its own cell, which its further candidates come from, moves.
    if (!gb_[a].large) gb_[a].cell = shape_.cell(A.position[0], A.position[1], A.position[2]);
    // Entries past the grid's are the large bodies' (the others there never overlap anything).
    if (qb >= grid_entries_ && gb_[b].large) return;
    // A body's cell is always the one its position lies in: the one before this pair is found
    // from the position, without reading the body's grid state.
    const int32_t before = shape_.cell(pb[0], pb[1], pb[2]);
    const bool moved = B.position[0] != pb[0] || B.position[1] != pb[1] || B.position[2] != pb[2];
    const int32_t after = relocate(b, qb, before);
    if (!swept || !moved) return;
    gb_[b].stale = 1;
    if (before >= 0) mark_between(before, a, b, qb);
    if (after != before && after >= 0) mark_between(after, a, b, qb);
  };
  for (Near& h : ahead_) h.cell = -1, h.ranged = false;
  const bool ahead = look_ahead_;
  for (size_t j = 0; ahead && j < kAheadStarts && j < m; ++j) ahead_rows(j);
  for (size_t j = 0; ahead && j < kAheadEntries && j < m; ++j) ahead_entries(j);
  for (size_t a = 0; a + 1 < m; ++a) {
    if (ahead && a + kAheadStarts < m) ahead_rows(a + kAheadStarts);
    if (ahead && a + kAheadEntries < m) ahead_entries(a + kAheadEntries);
    const size_t qa = gb_[a].entry;
    // a's entry holds its body's current position.
    const Entry& p = entry_[qa].sphere;
    if (gb_[a].large) {
      // A large body is tested against every later body, in order.
      for (size_t k = a + 1; k < m; ++k) {
        ++tests_;
        const size_t qk = gb_[k].entry;
        const Entry& pk = entry_[qk].sphere;
        const double dx = pk[0] - p[0], dy = pk[1] - p[1], dz = pk[2] - p[2];
        const double rs = r_[a] + pk[3];
        if (dx * dx + dy * dy + dz * dz < rs * rs) resolve(a, qa, k, qk);
      }
      continue;
    }
    int32_t cell = gb_[a].cell;
    if (cell < 0) continue;
    size_t b;
    uint32_t qb = 0;
    // The candidates above a with their positions, gathered once: between two contacts only
    // a and its partner (which the search has passed) move, so they stay valid until a leaves
    // its cell.
    int32_t gathered = -1;
    if (!gb_[a].stale) {
      b = first_[a];
      // a's own entry is read only when needed: most such bodies have no partner, and their
      // entries were not asked for.
      for (const uint32_t k : large_) {
        if (k <= a || k >= b) continue;
        ++tests_;
        const Entry& pk = entry_[gb_[k].entry].sphere;
        const double dx = pk[0] - p[0], dy = pk[1] - p[1], dz = pk[2] - p[2];
        const double rs = r_[a] + pk[3];
        if (dx * dx + dy * dy + dz * dz < rs * rs) b = k;
      }
      if (b != m) qb = gb_[b].entry;
    } else {
      gather(a, cell);
      gathered = cell;
      tests_ += ncand_;
      b = lowest(Entry{p[0], p[1], p[2], r_[a]}, a, &qb);
    }
    while (b != m) {
      resolve(a, qa, b, qb);
      cell = gb_[a].cell;
      if (cell < 0) break;
      if (cell != gathered) {
        gather(a, cell);
        gathered = cell;
      }
      b = lowest(Entry{p[0], p[1], p[2], r_[a]}, b, &qb);
    }
  }
  for (size_t c = contacts_before; c < out.size(); ++c) out[c].body_b = handle_[out[c].body_b];
  // The records come in no order of memory: those of the next 64 bodies are asked for while
  // these are copied.
  auto ask = [&](size_t w) {
    for (uint64_t t = w < touched_.size() ? touched_[w] : 0; t; t &= t - 1) {
      __builtin_prefetch(&entry_[gb_[w * 64 + static_cast<size_t>(__builtin_ctzll(t))].entry]);
    }
  };
  ask(0);
  for (size_t w = 0; w < touched_.size(); ++w) {
    ask(w + 1);
    for (uint64_t t = touched_[w]; t; t &= t - 1) {
      const size_t k = w * 64 + static_cast<size_t>(__builtin_ctzll(t));
      const Record& r = entry_[gb_[k].entry];
      InternalBody& b = *slots[handle_[k]];
      b.position = {r.sphere[0], r.sphere[1], r.sphere[2]};
      b.velocity = r.velocity;
    }
  }
  pair_tests = tests_;
  contacts_last_ = out.size() - contacts_before;
}

}  // namespace kinetra::world
