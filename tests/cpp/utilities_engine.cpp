// The noise grid's row-wise reuse of lattice corners gives the same bits as one sample per point.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/utilities/noise.hpp"

using kinetra::utilities::ValueNoise3D;

static bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int main() {
  struct Case {
    std::array<double, 3> origin, step;
    size_t nz, ny, nx;
  };
  const double big = 2147483646.5;
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, {0.05, 0.05, 0.05}, 3, 4, 200},
      {{-3.7, 1.2, 9.9}, {0.37, -0.5, 1.0}, 2, 3, 100},
      {{-5.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 2, 2, 50},
      {{10.0, 0.3, 0.3}, {-0.013, 0.2, 0.2}, 2, 2, 500},
      {{big, -big, 0.5}, {0.25, -0.25, 0.25}, 2, 3, 40},  // across the clamp of the index
      {{-big - 1.0, 0.0, 0.0}, {-0.3, 0.1, 0.1}, 1, 2, 40},
      {{1e300, 1e-300, -1e300}, {1e290, 0.5, 1e299}, 2, 2, 20},
      {{NAN, 0.0, 0.0}, {0.1, 0.1, 0.1}, 1, 1, 5},
      {{0.0, 0.0, 0.0}, {2.5, 3.0, 7.0}, 2, 2, 30},
  };
  for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu}) {
    ValueNoise3D n{seed};
    for (const Case& c : cases) {
      size_t count = c.nz * c.ny * c.nx;
      std::vector<double> fast(count), ref(count);
      n.sample_grid(c.origin, c.step, c.nz, c.ny, c.nx, fast.data());
      n.sample_grid_reference(c.origin, c.step, c.nz, c.ny, c.nx, ref.data());
      for (size_t i = 0; i < count; ++i) {
        if (!same_bits(fast[i], ref[i]) && !(std::isnan(fast[i]) && std::isnan(ref[i]))) {
          std::printf("grid mismatch: seed %u, point %zu: %.17g vs %.17g\n", seed, i, fast[i],
                      ref[i]);
          return 1;
        }
      }
    }
  }
  std::printf("ok\n");
  return 0;
}
