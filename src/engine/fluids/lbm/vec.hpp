// Vectors of N doubles for the lattice kernels: the same lane-wise IEEE operations as the scalar
// code (so the same bits), loads and stores on aligned rows, streaming stores that skip the read
// of the destination line, and the one-lane shifts that realign the planes that move along x.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/common/simd.hpp"

#if KINETRA_SIMD_X86
#include <immintrin.h>
#endif

// Every vector here lives inside always-inline kernels compiled for one level; no vector crosses
// a call, so the ABI notes about wide vectors do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kinetra::fluids::lbm {

template <int N>
struct Vec {
  typedef double type __attribute__((vector_size(8 * N)));
  typedef int64_t mask __attribute__((vector_size(8 * N)));
  typedef uint8_t bytes __attribute__((vector_size(N)));
};

/// Doubles per vector at a level: the widest registers the level has.
template <simd::Level L>
inline constexpr int kWidth = L == simd::Level::kAvx512 ? 8
                              : L == simd::Level::kAvx2 ? 4
                                                        : 2;

template <int N>
[[gnu::always_inline]] inline typename Vec<N>::type load(const double* p) {
  return *reinterpret_cast<const typename Vec<N>::type*>(p);
}

/// Stores v at p (aligned to the vector); kStream writes around the caches.
template <int N, bool kStream>
[[gnu::always_inline]] inline void store(double* p, typename Vec<N>::type v) {
#if KINETRA_SIMD_X86
  if constexpr (kStream && N == 8) {
    __builtin_ia32_movntpd512(p, v);
  } else if constexpr (kStream && N == 4) {
    __builtin_ia32_movntpd256(p, v);
  } else if constexpr (kStream && N == 2) {
    __builtin_ia32_movntpd(p, v);
  } else {
    *reinterpret_cast<typename Vec<N>::type*>(p) = v;
  }
#else
  *reinterpret_cast<typename Vec<N>::type*>(p) = v;
#endif
}

/// Orders the streaming stores before whatever follows the pass.
[[gnu::always_inline]] inline void stream_fence() {
#if KINETRA_SIMD_X86
  __builtin_ia32_sfence();
#endif
}

/// {prev[N-1], cur[0], ..., cur[N-2]}: the values that land on cur's slots one cell further on.
template <int N>
[[gnu::always_inline]] inline typename Vec<N>::type shift_up(typename Vec<N>::type prev,
                                                             typename Vec<N>::type cur) {
  using M = typename Vec<N>::mask;
  if constexpr (N == 8) return __builtin_shuffle(prev, cur, M{7, 8, 9, 10, 11, 12, 13, 14});
  if constexpr (N == 4) return __builtin_shuffle(prev, cur, M{3, 4, 5, 6});
  if constexpr (N == 2) return __builtin_shuffle(prev, cur, M{1, 2});
}

/// {prev[1], ..., prev[N-1], cur[0]}: the values that land on prev's slots one cell back.
template <int N>
[[gnu::always_inline]] inline typename Vec<N>::type shift_down(typename Vec<N>::type prev,
                                                               typename Vec<N>::type cur) {
  using M = typename Vec<N>::mask;
  if constexpr (N == 8) return __builtin_shuffle(prev, cur, M{1, 2, 3, 4, 5, 6, 7, 8});
  if constexpr (N == 4) return __builtin_shuffle(prev, cur, M{1, 2, 3, 4});
  if constexpr (N == 2) return __builtin_shuffle(prev, cur, M{1, 2});
}

/// Lanes whose kind byte equals `kind`.
template <int N>
[[gnu::always_inline]] inline typename Vec<N>::mask bytes_equal(const uint8_t* p, uint8_t kind) {
  typename Vec<N>::bytes b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, typename Vec<N>::mask) == static_cast<int64_t>(kind);
}

/// Accumulates whether values are finite in plain arithmetic: x - x is +0 for a finite x and
/// NaN for infinities and NaN, and a sum of such terms is +0 exactly when every term is.
template <int N>
[[gnu::always_inline]] inline void add_finite_test(typename Vec<N>::type& acc,
                                                   typename Vec<N>::type x) {
  acc += x - x;
}

template <int N>
[[gnu::always_inline]] inline bool all_finite_tested(typename Vec<N>::type acc) {
  bool ok = true;
#pragma GCC unroll 8
  for (int j = 0; j < N; ++j) ok &= acc[j] == 0.0;
  return ok;
}

}  // namespace kinetra::fluids::lbm
