/*
 * Evaluates seeded value noise by splitting each coordinate into a lattice cell and a fraction,
 * hashing the eight cell corners and blending them along x, then y, then z. The grid path gets the
 * same bits as the point path by using the same hash, fade and blend order, so a change to one
 * must be made in the other. The fractal functions sum several octaves of the point path and
 * divide by the total amplitude. Lattice indices and hash sums are unsigned, so they wrap around
 * by definition.
 */
#include "engine/utilities/noise.hpp"

#include <cmath>

namespace kinetra::utilities {
namespace {

// Floor clamped to the signed 32-bit range (NaN gives 0), as its unsigned bit pattern.
inline uint32_t lattice_index(double x) {
  double f = std::floor(x);
  if (std::isnan(f)) return 0;
  // The limits are tested before the cast because converting a double outside the int32_t range is
  // undefined behaviour.
  if (f <= -2147483648.0) return static_cast<uint32_t>(INT32_MIN);
  if (f >= 2147483647.0) return static_cast<uint32_t>(INT32_MAX);
  // Negative cells keep their neighbours: -0.25 floors to -1, stored as 0xFFFFFFFF, and adding 1
  // wraps to 0, the next lattice point.
  return static_cast<uint32_t>(static_cast<int32_t>(f));
}

// The cube is formed first and multiplies the polynomial once.
inline double fade(double t) { return ((6.0 * t - 15.0) * t + 10.0) * (t * t * t); }
inline double lerp(double p, double q, double t) { return (q - p) * t + p; }

// Lattice hash of a point whose index sum s + i*A + j*B + k*C is already formed.
inline double hashed(uint32_t h) {
  // The shifts bring high bits down into the low ones, which a multiplication alone cannot do
  // because its carries only move upward.
  h ^= h >> 16;
  h *= 0x45D9F3B7u;
  h ^= h >> 16;
  // Maps hash 0 to -1 and hash 4294967295 to 1, so both ends can occur.
  return static_cast<double>(h) / 2147483647.5 - 1.0;
}

// The multipliers are odd, so along one axis distinct indices give distinct sums modulo 2^32.
constexpr uint32_t kA = 0x6B43A9B5u, kB = 0x9E3779B9u, kC = 0x517CC1B7u;

}  // namespace

double ValueNoise3D::lattice_value(uint32_t seed, uint32_t i, uint32_t j, uint32_t k) {
  return hashed(seed + i * kA + j * kB + k * kC);
}

double ValueNoise3D::sample_with_seed(uint32_t s, double x, double y, double z) {
  uint32_t i = lattice_index(x), j = lattice_index(y), k = lattice_index(z);
  // The fractions use the unclamped floor. An infinite coordinate therefore gives inf - inf, and
  // the sample is NaN although its lattice index is clamped.
  double sx = fade(x - std::floor(x)), sy = fade(y - std::floor(y)), sz = fade(z - std::floor(z));
  auto v = [&](uint32_t a, uint32_t b, uint32_t c) {
    return lattice_value(s, i + a, j + b, k + c);
  };
  double e00 = lerp(v(0, 0, 0), v(1, 0, 0), sx);
  double e10 = lerp(v(0, 1, 0), v(1, 1, 0), sx);
  double e01 = lerp(v(0, 0, 1), v(1, 0, 1), sx);
  double e11 = lerp(v(0, 1, 1), v(1, 1, 1), sx);
  double c0 = lerp(e00, e10, sy);
  double c1 = lerp(e01, e11, sy);
  return lerp(c0, c1, sz);
}

void ValueNoise3D::sample_grid_reference(const std::array<double, 3>& origin,
                                         const std::array<double, 3>& step, size_t nz, size_t ny,
                                         size_t nx, double* out) const {
  size_t o = 0;
  for (size_t iz = 0; iz < nz; ++iz) {
    double z = static_cast<double>(iz) * step[2] + origin[2];
    for (size_t iy = 0; iy < ny; ++iy) {
      double y = static_cast<double>(iy) * step[1] + origin[1];
      for (size_t ix = 0; ix < nx; ++ix) {
        double x = static_cast<double>(ix) * step[0] + origin[0];
        out[o++] = sample(x, y, z);
      }
    }
  }
}

void ValueNoise3D::sample_grid(const std::array<double, 3>& origin,
                               const std::array<double, 3>& step, size_t nz, size_t ny, size_t nx,
                               double* out) const {
  if (nz == 0 || ny == 0 || nx == 0) return;
  const uint32_t s = seed;
  size_t o = 0;
  for (size_t iz = 0; iz < nz; ++iz) {
    double z = static_cast<double>(iz) * step[2] + origin[2];
    uint32_t k = lattice_index(z);
    double sz = fade(z - std::floor(z));
    for (size_t iy = 0; iy < ny; ++iy) {
      // Computed from the index instead of by repeated addition, so rounding errors do not build
      // up and the coordinate matches the reference path.
      double y = static_cast<double>(iy) * step[1] + origin[1];
      uint32_t j = lattice_index(y);
      double sy = fade(y - std::floor(y));
      // Partial hashes of the four (b, c) edges of the row; only i changes along x.
      const uint32_t r00 = s + j * kB + k * kC, r10 = s + (j + 1) * kB + k * kC;
      const uint32_t r01 = s + j * kB + (k + 1) * kC, r11 = s + (j + 1) * kB + (k + 1) * kC;
      // Corner values at a = 0 and a = 1 of the current cell, reused while i stays.
      double c0[4] = {0, 0, 0, 0}, c1[4] = {0, 0, 0, 0};
      uint32_t cell = 0;
      // Needed because 0 is a valid cell index and cannot mark an empty cache.
      bool have = false;
      for (size_t ix = 0; ix < nx; ++ix) {
        double x = static_cast<double>(ix) * step[0] + origin[0];
        uint32_t i = lattice_index(x);
        double sx = fade(x - std::floor(x));
        if (!have || i != cell) {
          // Moving one cell forward turns the old right corners into the new left ones, saving
          // four of eight hashes. With origin 0 and step 0.25, points 0 to 3 share cell 0 and
          // point 4 takes this branch. A longer or backward jump hashes both sides.
          if (have && i == cell + 1u) {
            for (int e = 0; e < 4; ++e) c0[e] = c1[e];
          } else {
            // Unsigned addition is exact modulo 2^32, so adding the x term last gives the same
            // hash input as lattice_value.
            uint32_t ia = i * kA;
            c0[0] = hashed(r00 + ia);
            c0[1] = hashed(r10 + ia);
            c0[2] = hashed(r01 + ia);
            c0[3] = hashed(r11 + ia);
          }
          uint32_t ib = (i + 1u) * kA;
          c1[0] = hashed(r00 + ib);
          c1[1] = hashed(r10 + ib);
          c1[2] = hashed(r01 + ib);
          c1[3] = hashed(r11 + ib);
          cell = i;
          have = true;
        }
        double e00 = lerp(c0[0], c1[0], sx);
        double e10 = lerp(c0[1], c1[1], sx);
        double e01 = lerp(c0[2], c1[2], sx);
        double e11 = lerp(c0[3], c1[3], sx);
        out[o++] = lerp(lerp(e00, e10, sy), lerp(e01, e11, sy), sz);
      }
    }
  }
}

FractalNoise FractalNoise::create(uint32_t seed, uint32_t octaves) {
  FractalNoise f;
  f.seed = seed;
  // At least one octave is kept, so the sum has an amplitude to divide by.
  f.octaves = octaves == 0 ? 1 : octaves;
  return f;
}

double FractalNoise::octave_sum(double x, double y, double z, bool absolute) const {
  double sum = 0.0, total = 0.0, a = 1.0, f = frequency;
  uint32_t s = seed;
  for (uint32_t o = 0; o < octaves; ++o) {
    double v = ValueNoise3D::sample_with_seed(s, x * f, y * f, z * f);
    if (absolute) v = std::fabs(v);
    sum += v * a;
    // The total normalizes the result: three octaves at persistence 0.5 weigh 1, 0.5 and 0.25, so
    // the sum is divided by 1.75.
    total += a;
    // Once the sum is NaN every blend is NaN, so the remaining octaves cannot change the
    // result; the frequency overflows within about a thousand octaves, which ends here.
    if (std::isnan(sum)) return sum;
    a *= persistence;
    f *= lacunarity;
    // Without a new seed, the octaves would all return the same value at the origin, where scaling
    // the coordinates changes nothing.
    s += 0x9E3779B9u;
  }
  // Covers an octave count set to 0 directly on the field, where the loop never runs and 0 / 0
  // would result.
  return total > 0.0 ? sum / total : 0.0;
}

double FractalNoise::sample(double x, double y, double z) const {
  return octave_sum(x, y, z, false);
}

double FractalNoise::turbulence(double x, double y, double z) const {
  double t = octave_sum(x, y, z, true);
  // NaN fails both tests and is passed on to the caller.
  if (t < 0.0) return 0.0;
  if (t > 1.0) return 1.0;
  return t;
}

double FractalNoise::ridged(double x, double y, double z) const {
  // The inversion puts the peaks where the octaves are near zero: a turbulence of 0.1 becomes 0.9.
  double r = 1.0 - turbulence(x, y, z);
  if (r < 0.0) return 0.0;
  if (r > 1.0) return 1.0;
  return r;
}

}  // namespace kinetra::utilities
