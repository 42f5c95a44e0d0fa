/*
 * Detects the widest supported vector level, lets KINETRA_SIMD lower it, and keeps the result in a
 * static, so changing the variable after the first level() call has no effect.
 */
#include "engine/common/simd.hpp"

#include <cstdlib>
#include <cstring>

namespace kinetra::simd {
namespace {

Level detect() {
#if KINETRA_SIMD_X86
  __builtin_cpu_init();
  // The AVX-512 kernels are compiled for all four features, so lacking one falls through to the
  // AVX2 test.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
    return Level::kAvx512;
  if (__builtin_cpu_supports("avx2")) return Level::kAvx2;
#endif
  return Level::kBaseline;
}

Level capped() {
  Level l = detect();
  const char* cap = std::getenv("KINETRA_SIMD");
  if (cap == nullptr) return l;
  Level c = l;
  if (std::strcmp(cap, "baseline") == 0) c = Level::kBaseline;
  if (std::strcmp(cap, "avx2") == 0) c = Level::kAvx2;
  if (std::strcmp(cap, "avx512") == 0) c = Level::kAvx512;
  // With avx512 asked on an AVX2 processor, 2 < 1 is false and AVX2 stays; unknown names change
  // nothing.
  return static_cast<int>(c) < static_cast<int>(l) ? c : l;
}

}  // namespace

Level level() {
  static const Level l = capped();
  return l;
}

const char* level_name(Level l) {
  switch (l) {
    case Level::kAvx512:
      return "avx512";
    case Level::kAvx2:
      return "avx2";
    default:
      return "baseline";
  }
}

}  // namespace kinetra::simd
