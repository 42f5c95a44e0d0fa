// The fused collide-and-stream pass over q population planes, shared by every lattice class.
//
// Each source cell is collided once and its q post-collision values are pushed straight to the
// cells they stream to, which gives exactly the populations of "collide into a second buffer, then
// pull-stream from it". A row along x is one loop of unit-stride streams per direction.
//
// Rows whose length is a multiple of a vector width run as vectors on aligned rows: the planes
// that move along x are realigned in registers (each vector store takes the last lane of the
// previous cell block), so every store is a whole aligned vector, and grids beyond the last-level
// cache store around the caches instead of reading each destination line first. Other rows run as
// scalar loops that store every value shifted by ex and patch the periodic wrap after the row.
// The arithmetic of a cell is the same in both, lane by lane, so both give the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/common/simd.hpp"
#include "engine/fluids/lbm/lattice.hpp"
#include "engine/fluids/lbm/vec.hpp"

namespace kinetra::fluids::lbm {

inline constexpr uint8_t kWallByte = 1;

struct D2q9Set {
  static constexpr int kQ = 9;
  static constexpr int ex(int i) { return d2q9::kEx[i]; }
};
struct D3q19Set {
  static constexpr int kQ = 19;
  static constexpr int ex(int i) { return d3q19::kE[0][i]; }
};

/// Both population sets exceed this many bytes: the grid does not stay in the last-level cache
/// from one step to the next, so its stores go around the caches.
inline constexpr size_t kStreamBytes = size_t{32} << 20;

/// How far ahead (in doubles, 1 KiB) a streaming pass asks for each source plane: beyond the
/// caches the hardware prefetchers alone leave the collision waiting for its loads.
inline constexpr size_t kPrefetchAhead = 128;

inline bool beyond_cache(int q, size_t cells) {
  return cells > kStreamBytes / (2 * sizeof(double) * static_cast<size_t>(q));
}

inline size_t wrap_add(size_t v, int e, size_t n) {
  if (e > 0) return v + 1 == n ? 0 : v + 1;
  if (e < 0) return v == 0 ? n - 1 : v - 1;
  return v;
}

/// One row of W cells as a scalar loop: s[i] and d[i] are the row's source and destination rows
/// of plane i. The loop stores every cell's values shifted by ex, so the two end cells put their
/// wrapping values one slot outside the row (the neighbouring row of the same plane, or the
/// padding between planes: always inside the buffer). Those slots are saved first and restored
/// after, and the misplaced values go to the other end. With kWalls, a cell whose kind byte is a
/// wall keeps its populations instead of colliding.
template <class Set, bool kWalls, class Collide>
[[gnu::always_inline]] inline void scalar_row(const double* const* s, double* const* d,
                                              const uint8_t* b, size_t W, const Collide& collide) {
  constexpr int Q = Set::kQ;
  const double* ss[Q];
  double* dd[Q];
  double saved[Q];
#pragma GCC unroll 19
  for (int i = 0; i < Q; ++i) {
    ss[i] = s[i];
    dd[i] = d[i] + Set::ex(i);
    saved[i] = Set::ex(i) > 0 ? d[i][W] : Set::ex(i) < 0 ? *(d[i] - 1) : 0.0;
  }
#pragma GCC ivdep
  for (size_t x = 0; x < W; ++x) {
    double f[Q], o[Q];
#pragma GCC unroll 19
    for (int i = 0; i < Q; ++i) f[i] = ss[i][x];
    collide(f, o);
    if (kWalls) {
      const bool wall = b[x] == kWallByte;
#pragma GCC unroll 19
      for (int i = 0; i < Q; ++i) dd[i][x] = wall ? f[i] : o[i];
    } else {
#pragma GCC unroll 19
      for (int i = 0; i < Q; ++i) dd[i][x] = o[i];
    }
  }
#pragma GCC unroll 19
  for (int i = 0; i < Q; ++i) {
    if (Set::ex(i) > 0) {
      d[i][0] = d[i][W];
      d[i][W] = saved[i];
    } else if (Set::ex(i) < 0) {
      d[i][W - 1] = *(d[i] - 1);
      *(d[i] - 1) = saved[i];
    }
  }
}

/// One row of W cells (a multiple of N, every row start aligned to the vector) in vectors of N.
/// A plane with ex > 0 stores block k as {last lane of block k-1, block k but its last lane}; one
/// with ex < 0 stores block k-1 as {block k-1 but its first lane, first lane of block k}; the
/// periodic wrap closes the row with the first block. Returns whether every stored rest
/// population is finite.
template <class Set, int N, bool kStream, bool kWalls, class Collide>
[[gnu::always_inline]] inline bool vector_row(const double* const* s, double* const* d,
                                              const uint8_t* b, size_t W, const Collide& collide) {
  using T = typename Vec<N>::type;
  using M = typename Vec<N>::mask;
  constexpr int Q = Set::kQ;
  T tested{};
  T prev[Q], first[Q];
  auto block = [&](size_t x, T * o) __attribute__((always_inline)) {
    T f[Q];
#pragma GCC unroll 19
    for (int i = 0; i < Q; ++i) f[i] = load<N>(s[i] + x);
    if constexpr (kStream) {
#pragma GCC unroll 19
      for (int i = 0; i < Q; ++i) __builtin_prefetch(s[i] + x + kPrefetchAhead, 0, 0);
    }
    collide(f, o);
    if (kWalls) {
      const M wall = bytes_equal<N>(b + x, kWallByte);
#pragma GCC unroll 19
      for (int i = 0; i < Q; ++i) o[i] = wall ? f[i] : o[i];
    }
    add_finite_test<N>(tested, o[0]);
  };
  {
    T o[Q];
    block(0, o);
#pragma GCC unroll 19
    for (int i = 0; i < Q; ++i) {
      if (Set::ex(i) == 0) store<N, kStream>(d[i], o[i]);
      first[i] = prev[i] = o[i];
    }
  }
  for (size_t x = N; x < W; x += N) {
    T o[Q];
    block(x, o);
#pragma GCC unroll 19
    for (int i = 0; i < Q; ++i) {
      if (Set::ex(i) == 0) {
        store<N, kStream>(d[i] + x, o[i]);
      } else if (Set::ex(i) > 0) {
        store<N, kStream>(d[i] + x, shift_up<N>(prev[i], o[i]));
      } else {
        store<N, kStream>(d[i] + x - N, shift_down<N>(prev[i], o[i]));
      }
      prev[i] = o[i];
    }
  }
#pragma GCC unroll 19
  for (int i = 0; i < Q; ++i) {
    if (Set::ex(i) > 0) store<N, kStream>(d[i], shift_up<N>(prev[i], first[i]));
    if (Set::ex(i) < 0) store<N, kStream>(d[i] + W - N, shift_down<N>(prev[i], first[i]));
  }
  return all_finite_tested<N>(tested);
}

/// The row through `fast`, the collision with short forms that are exact while the cell's density
/// and velocity are finite. When they are not, the cell's post-collision rest population is not
/// finite (a non-finite u makes u . u and so feq_0 non-finite; a non-finite density makes w_0 rho
/// and so feq_0 non-finite), so a row whose stored rest values are all finite is exact. Any other
/// row is redone as a whole through `exact`, the scheme as written; redoing rewrites the same
/// destinations from the same sources.
template <class Set, int N, bool kVector, bool kStream, class Fast, class Exact>
[[gnu::always_inline]] inline void checked_row(const double* const* s, double* const* d,
                                               const uint8_t* b, size_t W, bool walls,
                                               const Fast& fast, const Exact& exact) {
  if constexpr (kVector) {
    if (walls) {
      if (!vector_row<Set, N, kStream, true>(s, d, b, W, fast))
        vector_row<Set, N, kStream, true>(s, d, b, W, exact);
    } else {
      if (!vector_row<Set, N, kStream, false>(s, d, b, W, fast))
        vector_row<Set, N, kStream, false>(s, d, b, W, exact);
    }
  } else {
    if (walls) {
      scalar_row<Set, true>(s, d, b, W, fast);
    } else {
      scalar_row<Set, false>(s, d, b, W, fast);
    }
    int64_t ok = 1;
    for (size_t x = 0; x < W; ++x) ok &= is_finite(d[0][x]);
    if (ok) return;
    if (walls) {
      scalar_row<Set, true>(s, d, b, W, exact);
    } else {
      scalar_row<Set, false>(s, d, b, W, exact);
    }
  }
}

/// Where a pass finds its data: q planes of `src` and `dst`, `stride` apart; rows of W cells;
/// the kind byte of every cell and the ascending list of wall cells (either may be empty when
/// there are no walls).
struct PassPlanes {
  const double* src;
  double* dst;
  size_t stride;
  size_t W;
  const uint8_t* kinds;
  const size_t* walls;
  size_t wall_count;
};

/// Rows [0, rows) of the pass. `dest_rows(r, out)` gives, for each direction i, the row that
/// row r streams into.
template <class Set, int N, bool kVector, bool kStream, class DestRows, class Fast, class Exact>
[[gnu::always_inline]] inline void rows_pass(const PassPlanes& p, size_t rows,
                                             const DestRows& dest_rows, const Fast& fast,
                                             const Exact& exact) {
  constexpr int Q = Set::kQ;
  const size_t W = p.W;
  size_t next_wall = 0;
  for (size_t r = 0; r < rows; ++r) {
    const size_t row = r * W;
    size_t to[Q];
    dest_rows(r, to);
    const double* s[Q];
    double* d[Q];
#pragma GCC unroll 19
    for (int i = 0; i < Q; ++i) {
      s[i] = p.src + static_cast<size_t>(i) * p.stride + row;
      d[i] = p.dst + static_cast<size_t>(i) * p.stride + to[i] * W;
    }
    const bool walls = next_wall < p.wall_count && p.walls[next_wall] < row + W;
    while (next_wall < p.wall_count && p.walls[next_wall] < row + W) ++next_wall;
    const uint8_t* b = walls ? p.kinds + row : nullptr;
    checked_row<Set, N, kVector, kStream>(s, d, b, W, walls, fast, exact);
  }
}

/// The pass in vectors of N where the row length is a multiple of N (so every row starts on a
/// vector), else in vectors of 4 where that divides it (vectors of 2 in a wider level lose to the
/// scalar rows' wide unaligned stores), else scalar rows. Streaming stores where the grid is
/// beyond the cache.
template <int N, class Set, class DestRows, class Fast, class Exact>
[[gnu::always_inline]] inline void pass_in_width(const PassPlanes& p, size_t rows, size_t cells,
                                                 const DestRows& dest_rows, const Fast& fast,
                                                 const Exact& exact) {
  if (p.W % N == 0) {
    if (beyond_cache(Set::kQ, cells)) {
      rows_pass<Set, N, true, true>(p, rows, dest_rows, fast, exact);
      stream_fence();
    } else {
      rows_pass<Set, N, true, false>(p, rows, dest_rows, fast, exact);
    }
  } else if constexpr (N > 4) {
    pass_in_width<N / 2, Set>(p, rows, cells, dest_rows, fast, exact);
  } else {
    rows_pass<Set, N, false, false>(p, rows, dest_rows, fast, exact);
  }
}

/// The pass at vector level L.
template <simd::Level L, class Set, class DestRows, class Fast, class Exact>
[[gnu::always_inline]] inline void fused_pass_at(const PassPlanes& p, size_t rows, size_t cells,
                                                 const DestRows& dest_rows, const Fast& fast,
                                                 const Exact& exact) {
  pass_in_width<kWidth<L>, Set>(p, rows, cells, dest_rows, fast, exact);
}

/// The cells whose kind byte is a wall, ascending.
inline void list_walls(const uint8_t* kinds, size_t n, std::vector<size_t>& out) {
  out.clear();
  for (size_t c = 0; c < n; ++c)
    if (kinds[c] == kWallByte) out.push_back(c);
}

/// In-place bounce-back at the wall cells of streamed populations: swaps each opposite pair.
template <int Q>
inline void bounce_back(double* d, size_t stride, const int* opposite, const size_t* walls,
                        size_t wall_count) {
  for (size_t k = 0; k < wall_count; ++k) {
    double* c = d + walls[k];
#pragma GCC unroll 19
    for (int i = 1; i < Q; ++i) {
      const int o = opposite[i];
      if (o > i) {
        const double t = c[static_cast<size_t>(i) * stride];
        c[static_cast<size_t>(i) * stride] = c[static_cast<size_t>(o) * stride];
        c[static_cast<size_t>(o) * stride] = t;
      }
    }
  }
}

}  // namespace kinetra::fluids::lbm
