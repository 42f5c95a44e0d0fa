// Iso-surface extraction from a scalar field sampled on a regular grid (classic marching cubes).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::geometry {

struct MarchingCubesVertex {
  Vec3 position;
  Vec3 normal;
};

struct MarchingCubesResult {
  std::vector<MarchingCubesVertex> vertices;
  std::vector<std::array<uint64_t, 3>> triangles;
};

class MarchingCubes {
 public:
  /// One value per grid point, x fastest, then y, then z: (nx + 1)(ny + 1)(nz + 1) entries.
  std::vector<double> values;
  uint64_t nx = 0, ny = 0, nz = 0;
  /// xmin, xmax, ymin, ymax, zmin, zmax.
  double bounds[6] = {0, 0, 0, 0, 0, 0};

  /// Samples `f(x, y, z)` at every grid point; `F` is any callable double(double, double, double).
  template <class F>
  static MarchingCubes from_function(F&& f, uint64_t nx, uint64_t ny, uint64_t nz,
                                     const double (&bounds)[6]);

  /// Triangles of the level `iso`; they face the side where values are below `iso`.
  MarchingCubesResult extract(double iso) const;
  /// The same result, cube by cube as plainly as it reads; kept to check `extract` bit for bit.
  MarchingCubesResult extract_reference(double iso) const;

  /// Number of grid points, or throws when it does not fit in memory terms.
  static size_t point_count(uint64_t nx, uint64_t ny, uint64_t nz);
  double coordinate(int axis, uint64_t i) const;
};

/// The 256-row triangle table: up to five triangles as edge triples, closed by -1.
extern const int8_t kTriangleTable[256][16];

template <class F>
MarchingCubes MarchingCubes::from_function(F&& f, uint64_t nx, uint64_t ny, uint64_t nz,
                                           const double (&b)[6]) {
  MarchingCubes g;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  for (int i = 0; i < 6; ++i) g.bounds[i] = b[i];
  g.values.resize(point_count(nx, ny, nz));
  // Coordinates per axis once; each is ((max - min) / n) i + min.
  std::vector<double> xs(nx + 1), ys(ny + 1), zs(nz + 1);
  for (uint64_t i = 0; i <= nx; ++i) xs[i] = g.coordinate(0, i);
  for (uint64_t j = 0; j <= ny; ++j) ys[j] = g.coordinate(1, j);
  for (uint64_t k = 0; k <= nz; ++k) zs[k] = g.coordinate(2, k);
  size_t at = 0;
  for (uint64_t k = 0; k <= nz; ++k) {
    for (uint64_t j = 0; j <= ny; ++j) {
      for (uint64_t i = 0; i <= nx; ++i) g.values[at++] = f(xs[i], ys[j], zs[k]);
    }
  }
  return g;
}

}  // namespace kinetra::geometry
