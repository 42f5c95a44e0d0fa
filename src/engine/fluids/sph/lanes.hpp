// Particles' coordinates in vector lanes, for the SPH kernels that test and add eight neighbours
// at a time (x86 vector levels only).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/common/simd.hpp"

#if KINETRA_SIMD_X86
#include <immintrin.h>

namespace kinetra::fluids::sph {

// Each particle's (x, y, z) in one masked load, from three doubles per particle.
KINETRA_TARGET_AVX512 inline __m256d xyz_of(const double* xyz, uint32_t j) {
  return _mm256_maskload_pd(xyz + 3 * size_t{j}, _mm256_set_epi64x(0, -1, -1, -1));
}

KINETRA_TARGET_AVX512 inline __m512d two_of(const double* xyz, const uint32_t* idx) {
  const __m512d first = _mm512_maskz_loadu_pd(0x07, xyz + 3 * size_t{idx[0]});
  return _mm512_mask_broadcast_f64x4(first, 0xF0, xyz_of(xyz, idx[1]));
}

/// Particles idx[0..8) of xyz as x, y and z lanes (lane l holds particle idx[l]); a transpose of
/// eight loads, which runs faster here than three gathers.
KINETRA_TARGET_AVX512 inline void load_xyz8(const double* xyz, const uint32_t* idx, __m512d& x,
                                            __m512d& y, __m512d& z) {
  const __m512i even = _mm512_set_epi64(13, 9, 12, 8, 5, 1, 4, 0);
  const __m512i odd = _mm512_set_epi64(15, 11, 14, 10, 7, 3, 6, 2);
  const __m512d p01 = two_of(xyz, idx), p23 = two_of(xyz, idx + 2);
  const __m512d p45 = two_of(xyz, idx + 4), p67 = two_of(xyz, idx + 6);
  const __m512d t0 = _mm512_shuffle_pd(p01, p23, 0x00), t1 = _mm512_shuffle_pd(p01, p23, 0xFF);
  const __m512d t2 = _mm512_shuffle_pd(p45, p67, 0x00), t3 = _mm512_shuffle_pd(p45, p67, 0xFF);
  x = _mm512_permutex2var_pd(t0, even, t2);
  y = _mm512_permutex2var_pd(t1, even, t3);
  z = _mm512_permutex2var_pd(t0, odd, t2);
}

/// Four particles' (x, y, z) as x, y and z lanes: four masked loads and a transpose.
KINETRA_TARGET_AVX2 inline void load_xyz4(const double* xyz, const uint32_t* idx, __m256d& x,
                                          __m256d& y, __m256d& z) {
  const __m256i three = _mm256_set_epi64x(0, -1, -1, -1);
  const __m256d a = _mm256_maskload_pd(xyz + 3 * size_t{idx[0]}, three);
  const __m256d b = _mm256_maskload_pd(xyz + 3 * size_t{idx[1]}, three);
  const __m256d c = _mm256_maskload_pd(xyz + 3 * size_t{idx[2]}, three);
  const __m256d d = _mm256_maskload_pd(xyz + 3 * size_t{idx[3]}, three);
  const __m256d ab_lo = _mm256_unpacklo_pd(a, b), ab_hi = _mm256_unpackhi_pd(a, b);
  const __m256d cd_lo = _mm256_unpacklo_pd(c, d), cd_hi = _mm256_unpackhi_pd(c, d);
  x = _mm256_permute2f128_pd(ab_lo, cd_lo, 0x20);
  y = _mm256_permute2f128_pd(ab_hi, cd_hi, 0x20);
  z = _mm256_permute2f128_pd(ab_lo, cd_lo, 0x31);
}

/// Lanes below `left` (all eight from eight up).
KINETRA_TARGET_AVX512 inline __mmask8 live8(size_t left) {
  return left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1u);
}

}  // namespace kinetra::fluids::sph

#endif
