// The fused D2Q9 collide-and-stream pass over nine population planes.
//
// Each source cell is collided once and its nine post-collision values are pushed straight to the
// cells they stream to, which gives exactly the populations of "collide into a second buffer, then
// pull-stream from it". Rows are unit-stride streams per direction; the periodic wrap at the two
// ends of a row is patched after the row's loop, so the loop has no modulo and vectorises across
// cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::lbm::d2q9 {

inline constexpr uint8_t kWallByte = 1;

[[gnu::always_inline]] inline bool all_finite(const double* v, size_t n) {
  int64_t ok = 1;
  for (size_t i = 0; i < n; ++i) ok &= is_finite(v[i]);
  return ok != 0;
}

inline size_t wrap_add(size_t v, int e, size_t n) {
  if (e > 0) return v + 1 == n ? 0 : v + 1;
  if (e < 0) return v == 0 ? n - 1 : v - 1;
  return v;
}

/// Collides the cells of row y of `src` and pushes the results into `dst` (both nine planes of
/// W * H values, `stride` apart). With kWalls, a cell whose kind byte is a wall keeps its
/// populations instead of colliding. `collide(f, out)` maps nine populations to nine values.
template <bool kWalls, class Collide>
[[gnu::always_inline]] inline void fused_row(const double* __restrict src, double* __restrict dst,
                                             size_t stride, size_t W, size_t H,
                                             const uint8_t* kinds, size_t y,
                                             const Collide& collide) {
  const size_t n = stride;
  const size_t row = y * W;
  const double* s[9];
  double* d[9];
#pragma GCC unroll 19
  for (int i = 0; i < 9; ++i) {
    s[i] = src + static_cast<size_t>(i) * n + row;
    d[i] = dst + static_cast<size_t>(i) * n + wrap_add(y, kEy[i], H) * W;
  }
  const uint8_t* b = kWalls ? kinds + row : nullptr;

  // The loop stores every cell's values shifted by ex, so the two end cells put their wrapping
  // values one slot outside the row (the neighbouring row of the same plane, or the padding
  // between planes: always inside the buffer, since only planes 1 to 8 move along x). Those
  // slots are saved first and restored after, and the misplaced values go to the other end.
  double saved[9];
#pragma GCC unroll 19
  for (int i = 0; i < 9; ++i) saved[i] = kEx[i] > 0 ? d[i][W] : kEx[i] < 0 ? *(d[i] - 1) : 0.0;
  const double *s0 = s[0], *s1 = s[1], *s2 = s[2], *s3 = s[3], *s4 = s[4], *s5 = s[5], *s6 = s[6],
               *s7 = s[7], *s8 = s[8];
  double *d0 = d[0], *d1 = d[1] + 1, *d2 = d[2], *d3 = d[3] - 1, *d4 = d[4], *d5 = d[5] + 1,
         *d6 = d[6] - 1, *d7 = d[7] - 1, *d8 = d[8] + 1;
  const bool any_wall = kWalls && std::memchr(b, kWallByte, W) != nullptr;
  if (!any_wall) {
#pragma GCC ivdep
    for (size_t x = 0; x < W; ++x) {
      const double f[9] = {s0[x], s1[x], s2[x], s3[x], s4[x], s5[x], s6[x], s7[x], s8[x]};
      double o[9];
      collide(f, o);
      d0[x] = o[0];
      d1[x] = o[1];
      d2[x] = o[2];
      d3[x] = o[3];
      d4[x] = o[4];
      d5[x] = o[5];
      d6[x] = o[6];
      d7[x] = o[7];
      d8[x] = o[8];
    }
  } else {
#pragma GCC ivdep
    for (size_t x = 0; x < W; ++x) {
      const double f[9] = {s0[x], s1[x], s2[x], s3[x], s4[x], s5[x], s6[x], s7[x], s8[x]};
      double o[9];
      collide(f, o);
      const bool wall = b[x] == kWallByte;
      d0[x] = wall ? f[0] : o[0];
      d1[x] = wall ? f[1] : o[1];
      d2[x] = wall ? f[2] : o[2];
      d3[x] = wall ? f[3] : o[3];
      d4[x] = wall ? f[4] : o[4];
      d5[x] = wall ? f[5] : o[5];
      d6[x] = wall ? f[6] : o[6];
      d7[x] = wall ? f[7] : o[7];
      d8[x] = wall ? f[8] : o[8];
    }
  }
#pragma GCC unroll 19
  for (int i = 0; i < 9; ++i) {
    if (kEx[i] > 0) {
      d[i][0] = d[i][W];
      d[i][W] = saved[i];
    } else if (kEx[i] < 0) {
      d[i][W - 1] = *(d[i] - 1);
      *(d[i] - 1) = saved[i];
    }
  }
}

/// Rows [y0, y1) through `fast`, the collision with the short equilibrium (and momentum) that is
/// exact while the cell's density and velocity are finite. When it is not exact, the cell's
/// post-collision rest population is not finite (a non-finite u makes u . u and so feq_0
/// non-finite; a non-finite density makes w_0 rho and so feq_0 non-finite), so a row whose rest
/// plane came out finite everywhere is exact. Any other row is redone as a whole through `exact`,
/// the scheme as written; redoing rewrites the same destinations from the same sources.
template <bool kWalls, class Fast, class Exact>
[[gnu::always_inline]] inline void fused_rows(const double* __restrict src, double* __restrict dst,
                                              size_t stride, size_t W, size_t H,
                                              const uint8_t* kinds, size_t y0, size_t y1,
                                              const Fast& fast, const Exact& exact) {
  for (size_t y = y0; y < y1; ++y) {
    fused_row<kWalls>(src, dst, stride, W, H, kinds, y, fast);
    if (!all_finite(dst + y * W, W)) fused_row<kWalls>(src, dst, stride, W, H, kinds, y, exact);
  }
}

}  // namespace kinetra::fluids::lbm::d2q9
