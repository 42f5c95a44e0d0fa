// Seeded value noise on the integer lattice and its fractal sums.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kinetra::utilities {

/// Three-dimensional value noise: hashed lattice values blended with a quintic fade.
struct ValueNoise3D {
  uint32_t seed = 0;

  /// Pseudo-random value in [-1, 1] of the lattice point (i, j, k).
  static double lattice_value(uint32_t seed, uint32_t i, uint32_t j, uint32_t k);
  static double sample_with_seed(uint32_t seed, double x, double y, double z);
  double sample(double x, double y, double z) const { return sample_with_seed(seed, x, y, z); }

  /// Fills out[(iz * ny + iy) * nx + ix] with the noise at index * step + origin, x fastest.
  /// Reuses the corner values of a lattice cell along each row; same bits as `sample`.
  void sample_grid(const std::array<double, 3>& origin, const std::array<double, 3>& step,
                   size_t nz, size_t ny, size_t nx, double* out) const;
  /// The plain path: one `sample` per point.
  void sample_grid_reference(const std::array<double, 3>& origin, const std::array<double, 3>& step,
                             size_t nz, size_t ny, size_t nx, double* out) const;
};

/// Octaves of value noise, each with a derived seed, doubled frequency and halved amplitude.
struct FractalNoise {
  double frequency = 1.0;
  double persistence = 0.5;
  double lacunarity = 2.0;
  uint32_t octaves = 1;
  uint32_t seed = 0;

  static FractalNoise create(uint32_t seed, uint32_t octaves);
  /// Fractional Brownian motion in [-1, 1].
  double sample(double x, double y, double z) const;
  /// Sum of absolute octave values over the total amplitude, clamped to [0, 1].
  double turbulence(double x, double y, double z) const;
  /// 1 - turbulence, clamped to [0, 1].
  double ridged(double x, double y, double z) const;

 private:
  double octave_sum(double x, double y, double z, bool absolute) const;
};

}  // namespace kinetra::utilities
