// Point location through the navigation mesh's cell grid against a plain scan in triangle order,
// over meshes with slivers, zero-area triangles, large overlapping triangles and far offsets.
#include <random>
#include <vector>

#include "check.hpp"
#include "engine/geometry/navmesh.hpp"

using namespace kinetra::geometry::navmesh;

static NavMesh jittered_grid(std::mt19937_64& rng, int n, double offset, double jitter) {
  std::uniform_real_distribution<double> u(-jitter, jitter);
  std::vector<Point> v;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x) v.push_back({offset + x + u(rng), 0.0, offset + z + u(rng)});
  std::vector<Triangle> t;
  auto at = [n](int x, int z) { return static_cast<uint32_t>(z * (n + 1) + x); };
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      t.push_back({at(x, z), at(x + 1, z), at(x + 1, z + 1)});
      t.push_back({at(x, z), at(x + 1, z + 1), at(x, z + 1)});
    }
  // A sliver, a zero-area triangle and one covering most of the mesh, after the regular ones.
  v.push_back({offset, 0.0, offset + 0.5});
  v.push_back({offset + n, 0.0, offset + 0.5 + 1e-9});
  const uint32_t s = static_cast<uint32_t>(v.size());
  t.push_back({at(0, 0), s - 2, s - 1});
  t.push_back({at(0, 0), at(0, 0), at(1, 1)});
  t.push_back({at(0, 0), at(n, 0), at(0, n)});
  return NavMesh::from_triangles(std::move(v), std::move(t));
}

int main() {
  std::mt19937_64 rng(11);
  for (double offset : {0.0, -37.25, 1e7})
    for (int n : {1, 5, 40}) {
      const NavMesh m = jittered_grid(rng, n, offset, 0.3);
      std::uniform_real_distribution<double> u(offset - 1.0, offset + n + 1.0);
      for (int k = 0; k < 4000; ++k) {
        const Point p{u(rng), 0.0, u(rng)};
        const auto fast = m.find_triangle(p), plain = m.find_triangle_scan(p);
        CHECK_MSG(fast == plain, "offset %g n %d point (%.17g, %.17g): %d vs %d", offset, n, p[0],
                  p[2], fast ? int(*fast) : -1, plain ? int(*plain) : -1);
      }
    }
  return check_result();
}
