// ValueNoise3D and FractalNoise.
#include <cstdint>
#include <limits>

#include "bind/bind.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/memory.hpp"
#include "engine/utilities/noise.hpp"

using kinetra::utilities::FractalNoise;
using kinetra::utilities::ValueNoise3D;
namespace bind = kinetra::bind;

// Seeded noise is offered to Python point by point or as a whole grid. No setter is bound, so an
// object keeps its seed and gives the same value for the same coordinates. The grid path checks
// the requested shape first, then allocates a NumPy array and lets the engine fill it in place.
// FractalNoise layers octaves of the same value noise and offers three ways to blend them.
BIND_CLASS(ValueNoise3D, "ValueNoise3D") {
  c.doc("Seeded 3-D value noise in [-1, 1]: hashed lattice values blended with a quintic fade.");
  c.ctor("ValueNoise3D(seed)", [](uint32_t seed) { return ValueNoise3D{seed}; });
  c.method("sample($self, x, y, z)", "The noise at (x, y, z), in [-1, 1].",
           [](const ValueNoise3D& n, double x, double y, double z) { return n.sample(x, y, z); });
  c.method("seed($self)", "The seed.", [](const ValueNoise3D& n) { return n.seed; });
  c.method("sample_grid_to_numpy($self, origin, step, shape)",
           "The noise on a regular grid as a float64 array of shape (nz, ny, nx); element\n"
           "[iz, iy, ix] is the noise at origin + index * step. origin, step and shape are tuples.",
           [](const ValueNoise3D& n, bind::Tuple<double, double, double> origin,
              bind::Tuple<double, double, double> step, bind::Tuple<size_t, size_t, size_t> shape) {
             // The slowest axis comes first: s[0] is nz, s[1] is ny and s[2] is nx. Shape (2, 3,
             // 4) means 24 values, or 192 bytes.
             auto s = shape.array();
             // Array dimensions are signed, so a larger size_t would turn negative in the casts
             // further down.
             const size_t kMaxDim = static_cast<size_t>(std::numeric_limits<Py_ssize_t>::max());
             for (size_t d : s)
               if (d > kMaxDim) throw kinetra::ValueError("grid dimension too large");
             // Each dimension can pass the limit while the product does not fit: 2^32 by 2^32
             // overflows 64 bits. That pair throws even if the last dimension is 0, since it is
             // multiplied first.
             uint64_t count = 0;
             if (__builtin_mul_overflow(uint64_t{s[0]}, uint64_t{s[1]}, &count) ||
                 __builtin_mul_overflow(count, uint64_t{s[2]}, &count))
               throw std::bad_alloc();
             // Runs before the array is created, so an excessive request can be refused with
             // nothing allocated.
             kinetra::require_memory(count, sizeof(double));
             return bind::ndarray_f64<3>(
                 {static_cast<Py_ssize_t>(s[0]), static_cast<Py_ssize_t>(s[1]),
                  static_cast<Py_ssize_t>(s[2])},
                 [&](double* out) {
                   // Writes straight into the new array's buffer, without a temporary copy; the
                   // three counts must match the shape given above.
                   n.sample_grid(origin.array(), step.array(), s[0], s[1], s[2], out);
                 });
           });
}

BIND_CLASS(FractalNoise, "FractalNoise") {
  c.doc(
      "Octaves of value noise (frequency doubling, amplitude halving, derived seeds) with\n"
      "fractional Brownian motion, turbulence and ridged blends.");
  c.ctor("FractalNoise(seed, octaves)",
         [](uint32_t seed, uint32_t octaves) { return FractalNoise::create(seed, octaves); });
  c.method("seed($self)", "The first octave's seed.", [](const FractalNoise& n) { return n.seed; });
  c.method("fbm($self, x, y, z)", "Fractional Brownian motion in [-1, 1].",
           [](const FractalNoise& n, double x, double y, double z) { return n.sample(x, y, z); });
  // With two octaves weighted 1 and 0.5 and values 0.6 and -0.3, the result is (0.6 + 0.15) / 1.5
  // = 0.5, and ridged is also 0.5.
  c.method(
      "turbulence($self, x, y, z)", "Weighted mean of absolute octave values, in [0, 1].",
      [](const FractalNoise& n, double x, double y, double z) { return n.turbulence(x, y, z); });
  c.method("ridged($self, x, y, z)", "1 - turbulence, in [0, 1].",
           [](const FractalNoise& n, double x, double y, double z) { return n.ridged(x, y, z); });
}
