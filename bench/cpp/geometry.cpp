// Engine-side timings for bench/geometry.py: marching cubes of the sphere field |p| - 0.8 over
// [-1, 1]^3 (extraction beside its plain reference path), and the reconstruction's narrowed
// implicit function beside the plain loop over every point. Prints one line per case:
// "mc <n> <seconds> <reference seconds> <triangles> <vertices> <1 when both agree exactly>" and
// "recon <points> <narrowed seconds> <plain seconds> <1 when both results agree exactly>".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/geometry/marching_cubes.hpp"
#include "engine/geometry/point_cloud.hpp"
#include "timing.hpp"

using namespace kinetra::geometry;

int main() {
  const double b[6] = {-1, 1, -1, 1, -1, 1};
  for (unsigned n : {64u, 128u}) {
    auto f = [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z) - 0.8; };
    const MarchingCubes g = MarchingCubes::from_function(f, n, n, n, b);
    // Best of several calls, each building its result from nothing (as one call from Python
    // would), the reference with fewer samples.
    auto time = [&](int reps, auto&& extract) {
      double t = 1e300;
      for (int r = 0; r < reps; ++r) {
        const double t0 = now();
        const MarchingCubesResult res = extract();
        t = std::min(t, now() - t0);
      }
      return t;
    };
    const double fast = time(n == 64 ? 40 : 15, [&] { return g.extract(0.0); });
    const double ref = time(n == 64 ? 10 : 4, [&] { return g.extract_reference(0.0); });
    const MarchingCubesResult a = g.extract(0.0), r = g.extract_reference(0.0);
    bool same = a.triangles == r.triangles && a.vertices.size() == r.vertices.size();
    for (size_t i = 0; same && i < a.vertices.size(); ++i)
      same = std::memcmp(&a.vertices[i], &r.vertices[i], sizeof a.vertices[i]) == 0;
    std::printf("mc %u %.9f %.9f %zu %zu %d\n", n, fast, ref, a.triangles.size(), a.vertices.size(),
                same ? 1 : 0);
  }
  for (int npts : {2000, 10000}) {
    // Golden-angle spiral on the unit sphere.
    std::vector<kinetra::Vec3> pts;
    const double ga = M_PI * (3 - std::sqrt(5.0));
    for (int i = 0; i < npts; ++i) {
      const double z = 1 - 2 * (i + 0.5) / npts, s = std::sqrt(1 - z * z);
      pts.push_back({s * std::cos(i * ga), s * std::sin(i * ga), z});
    }
    const PyPointCloud c = PyPointCloud::from_points(pts);
    const double t0 = now();
    const PyTriangleMesh fast = c.poisson_reconstruct_res(32);
    const double t1 = now();
    const PyTriangleMesh ref = c.poisson_reconstruct_reference(32);
    const double t2 = now();
    std::printf("recon %d %.9f %.9f %d\n", npts, t1 - t0, t2 - t1,
                fast.vertices == ref.vertices && fast.indices == ref.indices ? 1 : 0);
  }
  return 0;
}
