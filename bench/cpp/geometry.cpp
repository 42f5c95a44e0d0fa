// Engine-side timings for bench/geometry.py: marching cubes of the sphere field |p| - 0.8 over
// [-1, 1]^3, and the reconstruction's narrowed implicit function beside the plain loop over
// every point. Prints one line per case: "mc <n> <seconds> <triangles>" and
// "recon <points> <narrowed seconds> <plain seconds> <1 when both results agree exactly>".
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/geometry/marching_cubes.hpp"
#include "engine/geometry/point_cloud.hpp"

using namespace kinetra::geometry;

static double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int main() {
  const double b[6] = {-1, 1, -1, 1, -1, 1};
  for (unsigned n : {64u, 128u}) {
    auto f = [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z) - 0.8; };
    MarchingCubes g = MarchingCubes::from_function(f, n, n, n, b);
    const int reps = n == 64 ? 20 : 4;
    size_t tris = 0;
    const double t0 = now();
    for (int r = 0; r < reps; ++r) tris = g.extract(0.0).triangles.size();
    const double dt = (now() - t0) / reps;
    std::printf("mc %u %.9f %zu\n", n, dt, tris);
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
