// One way to pick vector code. A kernel is written once as an always-inline body and compiled
// for each level below; `level()` picks the widest one the processor runs, once per process.
// KINETRA_SIMD=baseline|avx2|avx512 caps the level, so tests can compare every variant's bits.
// No level enables contraction into fused multiply-adds (-ffp-contract=off holds in each), so
// a kernel whose lanes keep the scalar order gives the same bits at every level.
#pragma once

namespace kinetra::simd {

enum class Level : int { kBaseline = 0, kAvx2 = 1, kAvx512 = 2 };

/// The widest level this processor runs, capped by KINETRA_SIMD; read once.
Level level();

/// Name of a level as KINETRA_SIMD spells it.
const char* level_name(Level l);

}  // namespace kinetra::simd

#if defined(__GNUC__) && defined(__x86_64__)
#define KINETRA_SIMD_X86 1
#define KINETRA_TARGET_AVX2 __attribute__((target("avx2")))
#define KINETRA_TARGET_AVX512 __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2")))
#else
#define KINETRA_SIMD_X86 0
#define KINETRA_TARGET_AVX2
#define KINETRA_TARGET_AVX512
#endif

// Defines `name` (with the given return type and parameter list) as a dispatcher over three
// compilations of `body`, an always-inline function taking the same arguments:
//
//   [[gnu::always_inline]] inline void saxpy_body(double a, const double* x, double* y, size_t n);
//   KINETRA_SIMD_DISPATCH(void, saxpy, saxpy_body,
//                         (double a, const double* x, double* y, size_t n), (a, x, y, n))
#if KINETRA_SIMD_X86
// The dispatcher over the three compilations name##_avx512, name##_avx2 and name##_baseline.
#define KINETRA_SIMD_PICK(ret, name, params, args) \
  ret name params {                                \
    switch (::kinetra::simd::level()) {            \
      case ::kinetra::simd::Level::kAvx512:        \
        return name##_avx512 args;                 \
      case ::kinetra::simd::Level::kAvx2:          \
        return name##_avx2 args;                   \
      default:                                     \
        return name##_baseline args;               \
    }                                              \
  }
#define KINETRA_SIMD_DISPATCH(ret, name, body, params, args)                  \
  KINETRA_TARGET_AVX512 static ret name##_avx512 params { return body args; } \
  KINETRA_TARGET_AVX2 static ret name##_avx2 params { return body args; }     \
  static ret name##_baseline params { return body args; }                     \
  KINETRA_SIMD_PICK(ret, name, params, args)
#else
#define KINETRA_SIMD_DISPATCH(ret, name, body, params, args) \
  ret name params { return body args; }
#endif

// The same for a body that is a template over the level (template <Level L> ret body(...)), for
// code whose vector width or store instructions depend on the level.
#if KINETRA_SIMD_X86
#define KINETRA_SIMD_DISPATCH_BY_LEVEL(ret, name, body, params, args)                        \
  KINETRA_TARGET_AVX512 static ret name##_avx512 params {                                    \
    return body<::kinetra::simd::Level::kAvx512> args;                                       \
  }                                                                                          \
  KINETRA_TARGET_AVX2 static ret name##_avx2 params {                                        \
    return body<::kinetra::simd::Level::kAvx2> args;                                         \
  }                                                                                          \
  static ret name##_baseline params { return body<::kinetra::simd::Level::kBaseline> args; } \
  KINETRA_SIMD_PICK(ret, name, params, args)
#else
#define KINETRA_SIMD_DISPATCH_BY_LEVEL(ret, name, body, params, args) \
  ret name params { return body<::kinetra::simd::Level::kBaseline> args; }
#endif
