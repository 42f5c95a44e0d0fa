// Engine checks that the Python interface cannot reach: marching cubes on hand-made grids, and
// the fast paths (hashed weld, narrowed reconstruction) against their plain reference paths,
// which must agree bit for bit. Built by meson, run by tests/cpp/test_engine_checks.py; prints
// "ok" on success.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "check.hpp"
#include "engine/geometry/marching_cubes.hpp"
#include "engine/geometry/mesh_boolean.hpp"
#include "engine/geometry/point_cloud.hpp"

using namespace kinetra;
using namespace kinetra::geometry;

// Compares bit patterns, since the weld inputs hold a NaN vertex that == would report as different
// from itself.
static bool same(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (!same_bits(a[i][k], b[i][k])) return false;
  return true;
}

// Builds a one-cell grid from values listed by corner number. Corners run round each face while
// the grid runs along x, so corners 2 and 3 trade places, as do 6 and 7.
static MarchingCubes grid1(const double (&v)[8]) {
  MarchingCubes g;
  g.nx = g.ny = g.nz = 1;
  const double b[6] = {0, 1, 0, 1, 0, 1};
  std::memcpy(g.bounds, b, sizeof b);
  // Grid order: x fastest, then y, then z; corners 0..7 are (0,0,0) (1,0,0) (1,1,0) (0,1,0) ...
  g.values = {v[0], v[1], v[3], v[2], v[4], v[5], v[7], v[6]};
  return g;
}

static void marching_cubes_cases() {
  // Only corner 0 is below, so its three edges are cut. Each runs from -1 to 1 and crosses 0
  // halfway, which puts the vertices at 0.5.
  const double one[8] = {-1, 1, 1, 1, 1, 1, 1, 1};
  MarchingCubesResult r = grid1(one).extract(0.0);
  CHECK(r.triangles.size() == 1 && r.vertices.size() == 3);
  CHECK((r.triangles[0] == std::array<uint64_t, 3>{0, 1, 2}));
  CHECK((r.vertices[0].position == Vec3{0.5, 0, 0}));  // edge 0
  CHECK((r.vertices[1].position == Vec3{0, 0, 0.5}));  // edge 8
  CHECK((r.vertices[2].position == Vec3{0, 0.5, 0}));  // edge 3
  CHECK((r.vertices[0].normal == Vec3{0, 0, 1}));
  // The edge vectors are (-0.5, 0, 0.5) and (-0.5, 0.5, 0), with cross product (-0.25, -0.25,
  // -0.25). This pins the winding separately from the stored normals.
  const Vec3 f = cross(sub(r.vertices[1].position, r.vertices[0].position),
                       sub(r.vertices[2].position, r.vertices[0].position));
  CHECK(f[0] < 0 && f[1] < 0 && f[2] < 0);  // toward corner 0, the side below the iso value

  const double above[8] = {0, 1, 1, 1, 1, 1, 1, 1};  // equal to iso: not below
  CHECK(grid1(above).extract(0.0).triangles.empty());
  const double below[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  CHECK(grid1(below).extract(0.0).triangles.empty());
  // A NaN corner counts as not below, so this cell has no sign change.
  const double nan8[8] = {NAN, 1, 1, 1, 1, 1, 1, 1};
  CHECK(grid1(nan8).extract(0.0).triangles.empty());

  const double close[8] = {-1e-11, 1e-11, 1, 1, 1, 1, 1, 1};  // edge 0 within 1e-10: midpoint
  r = grid1(close).extract(0.0);
  CHECK((r.vertices[0].position == Vec3{0.5, 0, 0}));

  // The eight values stay in place; a zero cell count along one axis must be enough to give an
  // empty result.
  MarchingCubes empty = grid1(one);
  empty.nx = 0;
  CHECK(empty.extract(0.0).vertices.empty());

  // Two cubes cut by the plane x = 0.5 + 0.25: each emits its own copies of the shared points.
  const double b2[6] = {0, 2, 0, 1, 0, 1};
  // The samples along x are -0.75, 0.25 and 1.25, so the sign changes only in the first cell: one
  // quad, with four vertices shared by its two triangles.
  MarchingCubes two =
      MarchingCubes::from_function([](double x, double, double) { return x - 0.75; }, 2, 1, 1, b2);
  r = two.extract(0.0);
  CHECK(r.vertices.size() == 4 && r.triangles.size() == 2);

  // Every table row uses exactly the edges whose corners lie on opposite sides.
  static const int edge[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                  {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  // Each bit of c puts one corner on a side. For c = 1 only corner 0 differs, so edges 0, 3 and 8
  // are cut and both masks are 265. Rows 0 and 255 must start with the -1 terminator. This proves
  // which edges a row uses, not how it joins them.
  for (int c = 0; c < 256; ++c) {
    unsigned used = 0, cut = 0;
    for (int n = 0; kTriangleTable[c][n] != -1; ++n) used |= 1u << kTriangleTable[c][n];
    for (int e = 0; e < 12; ++e)
      if (((c >> edge[e][0]) & 1) != ((c >> edge[e][1]) & 1)) cut |= 1u << e;
    CHECK(used == cut);
  }
}

// Vertices are compared by position in the list, so the fast path must also emit them in the
// reference's order.
static bool same(const MarchingCubesResult& a, const MarchingCubesResult& b) {
  if (a.vertices.size() != b.vertices.size() || a.triangles != b.triangles) return false;
  for (size_t i = 0; i < a.vertices.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (!same_bits(a.vertices[i].position[k], b.vertices[i].position[k]) ||
          !same_bits(a.vertices[i].normal[k], b.vertices[i].normal[k]))
        return false;
  return true;
}

// Row lengths around the vector widths, values drawn from a few that sit on the iso value, near
// it, far off it or are not numbers, and a smooth field.
static void extract_matches_reference() {
  std::mt19937_64 rng(13);
  const double picks[] = {-1.0, 1.0, 0.0, -0.0, 1e-11, -1e-11, 0.25, NAN, INFINITY, -INFINITY};
  const uint64_t dims[][3] = {{1, 1, 1},  {7, 3, 2},  {8, 2, 3},  {31, 2, 2},
                              {32, 3, 2}, {33, 2, 3}, {64, 2, 2}, {97, 5, 4}};
  int nonempty = 0;
  for (const auto& d : dims) {
    MarchingCubes g;
    g.nx = d[0], g.ny = d[1], g.nz = d[2];
    // The three axes have very different extents, so a mix-up of axes in positions or normals
    // would show.
    const double b[6] = {-1, 2, 0, 1e-3, -5, 5};
    std::memcpy(g.bounds, b, sizeof b);
    g.values.resize(MarchingCubes::point_count(g.nx, g.ny, g.nz));
    for (int field = 0; field < 3; ++field) {
      for (size_t p = 0; p < g.values.size(); ++p) {
        const double x = double(p % (g.nx + 1)) / double(g.nx);
        // Field 0 draws from the special values, field 1 is a sine whose phase shifts with each
        // row, and field 2 is a random ±2 with about a quarter of the points below zero.
        g.values[p] = field == 0   ? picks[rng() % 10]
                      : field == 1 ? std::sin(7 * x + double(p / (g.nx + 1)))
                                   : (rng() % 4 ? 2.0 : -2.0);
      }
      for (double iso : {0.0, 0.25, -3.0, double(NAN)}) {
        const MarchingCubesResult fast = g.extract(iso), ref = g.extract_reference(iso);
        CHECK_MSG(same(fast, ref), "%llu x %llu x %llu, field %d, iso %g", (unsigned long long)g.nx,
                  (unsigned long long)g.ny, (unsigned long long)g.nz, field, iso);
        nonempty += !ref.triangles.empty();
      }
    }
  }
  // Guards against agreement on empty results alone. There are 96 comparisons, and the 16 with iso
  // -3 on fields 1 and 2 are always empty because those values stay above -3.
  CHECK(nonempty > 40);
}

static void weld_matches_reference() {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0), jitter(-2e-9, 2e-9);
  // Spread 1e-8 crowds the whole cloud into a few tolerances. At 1e9 neighbouring doubles are
  // about 1e-7 apart, so the jitter mostly rounds away and leaves exact duplicates.
  for (double spread : {1.0, 1e-8, 1e9}) {
    SimpleMesh m;
    for (int i = 0; i < 3000; ++i) {
      // About a third of the points copy an earlier one, moved by up to twice the weld tolerance
      // per axis, so pairs fall on both sides of it. Copies of copies form chains, where the
      // result can depend on the order of merging.
      if (i > 0 && rng() % 3 == 0) {
        Vec3 p = m.vertices[rng() % m.vertices.size()];
        for (double& c : p) c += jitter(rng);
        m.vertices.push_back(p);
      } else {
        m.vertices.push_back({u(rng) * spread, u(rng) * spread, u(rng) * spread});
      }
    }
    m.vertices.push_back({NAN, 0, 0});
    // Two equal infinite points: their difference is NaN, so a distance test cannot match them,
    // and both paths must treat them alike.
    m.vertices.push_back({INFINITY, 0, 0});
    m.vertices.push_back({INFINITY, 0, 0});
    // Each vertex belongs to one triangle, so the index comparison covers the remapping of the
    // whole list.
    for (size_t i = 0; i + 2 < m.vertices.size(); i += 3) m.triangles.push_back({i, i + 1, i + 2});
    const SimpleMesh a = weld_vertices(m, 1e-9), b = weld_vertices_reference(m, 1e-9);
    CHECK(same(a.vertices, b.vertices));
    CHECK(a.triangles == b.triangles);
    CHECK(a.vertices.size() < m.vertices.size());
  }
}

static void reconstruction_matches_reference() {
  std::mt19937_64 rng(11);
  std::normal_distribution<double> g(0.0, 1.0);
  std::vector<std::vector<Vec3>> clouds;
  for (size_t n : {1, 2, 37, 400}) {
    std::vector<Vec3> pts;
    for (size_t i = 0; i < n; ++i) {
      Vec3 p = {g(rng), g(rng), g(rng)};
      // Scaling to unit length and then stretching puts the points on an ellipsoid with semi-axes
      // 1, 0.5 and 2.
      const double l = length(p);
      pts.push_back({p[0] / l, p[1] / l * 0.5, p[2] / l * 2.0});
    }
    clouds.push_back(pts);
  }
  clouds.push_back({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
  clouds.push_back({{0, 0, 0}, {1e6, 0, 0}, {1e6, 1, 0}, {2e6, 3, 1}});  // sparse: most weights 0
  int k = 0;
  for (const auto& pts : clouds) {
    PyPointCloud c = PyPointCloud::from_points(pts);
    // Every second cloud gets normals first: those of 2 and 400 points and the sparse one. The
    // others go in without this call.
    if (k++ % 2) c.compute_normals(0);
    for (uint64_t res : {4, 9, 16}) {
      const PyTriangleMesh a = c.poisson_reconstruct_res(res);
      const PyTriangleMesh b = c.poisson_reconstruct_reference(res);
      CHECK(same(a.vertices, b.vertices));
      CHECK(a.indices == b.indices);
      CHECK(same(a.normals, b.normals));
    }
  }
}

// The winding number written per corner, as plainly as it reads.
static double plain_winding(const SimpleMesh& m, const Vec3& p) {
  // Sums half of each triangle's signed solid angle, hence the division by 2π instead of 4π.
  // Inside a closed, outward-facing surface the halves add up to 2π, giving 1.
  double sum = 0.0;
  for (const auto& t : m.triangles) {
    const Vec3 u = sub(m.vertices[t[0]], p), v = sub(m.vertices[t[1]], p),
               w = sub(m.vertices[t[2]], p);
    const double lu = length(u), lv = length(v), lw = length(w);
    // The angle is undefined when the point sits on a corner, so that triangle adds nothing.
    if (lu < 1e-10 || lv < 1e-10 || lw < 1e-10) continue;
    // atan2 keeps the correct angle when the denominator is negative. The result is compared bit
    // for bit, so regrouping these terms could change the last bit and fail the check.
    sum += std::atan2(dot(u, cross(v, w)),
                      lu * lv * lw + dot(u, v) * lw + dot(u, w) * lv + dot(v, w) * lu);
  }
  return sum / (2.0 * M_PI);
}

static void winding_matches_plain() {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  SimpleMesh m;
  for (int i = 0; i < 200; ++i) m.vertices.push_back({u(rng), u(rng), u(rng)});
  for (int i = 0; i < 600; ++i) m.triangles.push_back({rng() % 200, rng() % 200, rng() % 200});
  for (int i = 0; i < 300; ++i) {
    // The first ten points coincide with mesh vertices, to reach the skip for tiny lengths.
    const Vec3 p = i < 10 ? m.vertices[i] : Vec3{u(rng), u(rng), u(rng)};
    CHECK(same_bits(winding_number(m, p), plain_winding(m, p)));
  }
}

// The randomised checks each seed their own generator, so reordering these calls does not change
// their inputs.
int main() {
  winding_matches_plain();
  marching_cubes_cases();
  extract_matches_reference();
  weld_matches_reference();
  reconstruction_matches_reference();
  return check_result();
}
