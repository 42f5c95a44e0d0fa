/*
 * Thins point clouds, gives their points normals, and rebuilds a triangle surface from them. For
 * the surface, setup picks normals, bandwidth, bounds and grid size; a field of weighted signed
 * distances along the normals is sampled on that grid, and marching cubes extracts its zero level.
 * The field has a plain form that sums over all points and a faster one that leaves out points too
 * far away to carry weight. Stored normals count only while their number matches the points, so
 * simplify clears them.
 */
#include "engine/geometry/point_cloud.hpp"

#include <cmath>
#include <unordered_set>
#include <utility>

#include "engine/geometry/marching_cubes.hpp"
#include "engine/geometry/numeric.hpp"

namespace kinetra::geometry {

PyPointCloud PyPointCloud::from_points(std::vector<Vec3> points) {
  PyPointCloud c;
  c.points = std::move(points);
  return c;
}

// Points each normal away from the centroid: for (0,0,0) and (2,0,0) the centroid is (1,0,0) and
// the normals are (-1,0,0) and (1,0,0). A point closer than 1e-15 to the centroid gets a zero
// normal instead of a division by a vanishing length.
std::vector<Vec3> radial_normals(const std::vector<Vec3>& points) {
  std::vector<Vec3> out;
  if (points.empty()) return out;
  double sx = 0.0, sy = 0.0, sz = 0.0;
  for (const Vec3& p : points) {
    sx += p[0];
    sy += p[1];
    sz += p[2];
  }
  const double n = static_cast<double>(points.size());
  const Vec3 c = {sx / n, sy / n, sz / n};
  out.reserve(points.size());
  for (const Vec3& p : points) {
    const Vec3 d = sub(p, c);
    const double len = length(d);
    if (len < 1e-15) {
      out.push_back({0.0, 0.0, 0.0});
    } else {
      out.push_back({d[0] / len, d[1] / len, d[2] / len});
    }
  }
  return out;
}

void PyPointCloud::compute_normals(uint64_t /*k_neighbours*/) { normals = radial_normals(points); }

namespace {

struct VoxelKey {
  int64_t x, y, z;
  bool operator==(const VoxelKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct VoxelHash {
  size_t operator()(const VoxelKey& k) const {
    // Unsigned arithmetic lets negative cell numbers wrap without overflow. Different keys with
    // the same hash are still told apart by operator==.
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

inline double dist2(const Vec3& q, const Vec3& p) {
  const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
  return dx * dx + dy * dy + dz * dz;
}

struct Setup {
  std::vector<Vec3> normals;
  double d2 = 0.0;
  double bounds[6] = {0, 0, 0, 0, 0, 0};
  uint64_t r = 4;
};

// Needs at least one point, since the bounds start from points[0]; both callers return early on an
// empty cloud.
Setup setup(const PyPointCloud& c, uint64_t resolution) {
  Setup s;
  // When the counts differ, radial normals are computed for this call and the cloud itself stays
  // unchanged.
  s.normals = c.normals.size() == c.points.size() ? c.normals : radial_normals(c.points);
  const double d = reconstruction_bandwidth(c.points);
  s.d2 = d * d;
  for (int a = 0; a < 3; ++a) {
    double lo = c.points[0][a], hi = c.points[0][a];
    for (const Vec3& p : c.points) {
      lo = min_skip_nan(lo, p[a]);
      hi = max_skip_nan(hi, p[a]);
    }
    // With an extent of 1 and d = 0.1 the margin is 0.11 on each side. A flat axis still gets 0.1
    // * d.
    const double margin = 0.1 * ((hi - lo) + d);
    s.bounds[2 * a] = lo - margin;
    s.bounds[2 * a + 1] = hi + margin;
  }
  s.r = resolution < 4 ? 4 : resolution > 128 ? 128 : resolution;
  return s;
}

PyTriangleMesh to_mesh(const MarchingCubes& grid) {
  const MarchingCubesResult res = grid.extract(0.0);
  std::vector<Vec3> vs;
  vs.reserve(res.vertices.size());
  for (const auto& v : res.vertices) vs.push_back(v.position);
  std::vector<uint64_t> idx;
  idx.reserve(res.triangles.size() * 3);
  for (const auto& t : res.triangles) idx.insert(idx.end(), t.begin(), t.end());
  return PyTriangleMesh::from_raw(std::move(vs), std::move(idx));
}

}  // namespace

void PyPointCloud::simplify(double voxel_size) {
  // Kept points stay in input order: any order is allowed, and this one is reproducible.
  std::unordered_set<VoxelKey, VoxelHash> seen;
  seen.reserve(points.size());
  std::vector<Vec3> kept;
  for (const Vec3& p : points) {
    // floor keeps cells equally wide across zero: with voxel_size 1, -0.5 falls in cell -1 and 0.5
    // in cell 0, where truncation would join them. Saturation gives huge, infinite or NaN
    // quotients a defined key.
    const VoxelKey k{saturate_i64(std::floor(p[0] / voxel_size)),
                     saturate_i64(std::floor(p[1] / voxel_size)),
                     saturate_i64(std::floor(p[2] / voxel_size))};
    if (seen.insert(k).second) kept.push_back(p);
  }
  points = std::move(kept);
  normals.clear();
}

// Mean distance to the nearest neighbour, sampled over at most the first 100 points but searched
// among all of them. For x = 0, 1, 3 the distances are 1, 1, 2 and the result is 4/3. Points with
// a coincident neighbour, at distance 0, are left out; when nothing is counted or the mean is not
// above 1e-12, the result is 0.1.
double reconstruction_bandwidth(const std::vector<Vec3>& points) {
  const size_t n = points.size();
  const size_t m = n < 100 ? n : 100;
  double sum = 0.0;
  size_t count = 0;
  for (size_t i = 0; i < m; ++i) {
    double best = kMaxF64;
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const double d2 = dist2(points[i], points[j]);
      if (d2 < best) best = d2;
    }
    if (best > 0.0 && std::isfinite(best)) {
      sum += std::sqrt(best);
      ++count;
    }
  }
  if (count == 0) return 0.1;
  const double mean = sum / static_cast<double>(count);
  return mean > 1e-12 ? mean : 0.1;
}

PyTriangleMesh PyPointCloud::poisson_reconstruct_reference(uint64_t resolution) const {
  if (points.empty()) return PyTriangleMesh();
  const Setup s = setup(*this, resolution);
  const size_t n = points.size();
  // Weighted mean of signed distances. A single point with normal (1,0,0) and a q lying 0.2
  // further along x gives w * 0.2 / w = 0.2, so the zero level passes through the point and
  // positive values lie on the normal's side.
  auto f = [&](double x, double y, double z) {
    const Vec3 q = {x, y, z};
    double num = 0.0, den = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const Vec3 d = sub(q, points[i]);
      const double w = std::exp(-dot(d, d) / s.d2);
      num += w * dot(s.normals[i], d);
      den += w;
    }
    // Far from the points the quotient could become 0 / 0, so a positive constant stands in. For a
    // single point this starts about 5.3 bandwidths away, where exp(-27.6) is near 1e-12.
    return den < 1e-12 ? 1.0 : num / den;
  };
  return to_mesh(MarchingCubes::from_function(f, s.r, s.r, s.r, s.bounds));
}

PyTriangleMesh PyPointCloud::poisson_reconstruct_res(uint64_t resolution) const {
  if (points.empty()) return PyTriangleMesh();
  // A weight exp(-x) is exactly zero past x = 746, and adding a zero term changes no sum: so the
  // points are narrowed to those that can carry weight, plane by plane and row by row, kept in
  // ascending order so that every sum adds the same terms in the same order as the plain loop.
  // Non-finite or extreme input (where a zero weight could meet an infinite distance term) takes
  // the plain loop.
  bool tame = true;
  for (size_t i = 0; i < points.size() && tame; ++i) {
    for (int a = 0; a < 3; ++a) {
      // The negated <= also catches NaN, which fails every comparison.
      if (!(std::fabs(points[i][a]) <= 1e100)) tame = false;
    }
  }
  if (normals.size() == points.size()) {
    for (size_t i = 0; i < normals.size() && tame; ++i) {
      for (int a = 0; a < 3; ++a) {
        if (!(std::fabs(normals[i][a]) <= 1e100)) tame = false;
      }
    }
  }
  if (!tame || points.size() > UINT32_MAX) return poisson_reconstruct_reference(resolution);
  const Setup s = setup(*this, resolution);
  // Moderate points can still give extreme bounds, since the margin grows with the bandwidth.
  for (double b : s.bounds) {
    if (!(std::fabs(b) <= 1e100)) return poisson_reconstruct_reference(resolution);
  }
  const size_t n = points.size();
  const uint64_t r = s.r;
  MarchingCubes grid;
  grid.nx = grid.ny = grid.nz = r;
  for (int i = 0; i < 6; ++i) grid.bounds[i] = s.bounds[i];
  grid.values.resize(MarchingCubes::point_count(r, r, r));
  std::vector<double> xs(r + 1), ys(r + 1), zs(r + 1);
  for (uint64_t i = 0; i <= r; ++i) {
    xs[i] = grid.coordinate(0, i);
    ys[i] = grid.coordinate(1, i);
    zs[i] = grid.coordinate(2, i);
  }
  // Any computed squared distance above `cut` gives dist2 / d2 > 745.5, whose exp is 0.
  const double cut = 750.0 * s.d2;
  // Flat copies for the inner loop.
  std::vector<double> px(n), py(n), pz(n), nx(n), ny(n), nz(n);
  for (size_t i = 0; i < n; ++i) {
    px[i] = points[i][0];
    py[i] = points[i][1];
    pz[i] = points[i][2];
    nx[i] = s.normals[i][0];
    ny[i] = s.normals[i][1];
    nz[i] = s.normals[i][2];
  }
  std::vector<uint32_t> plane, row;
  plane.reserve(n);
  row.reserve(n);
  // Runs with x fastest, then y, then z, following the loops: with r = 4, the sample ii = 0, j =
  // 0, k = 1 lands at 25. Reordering the loops would put values at the wrong samples.
  size_t at = 0;
  for (uint64_t k = 0; k <= r; ++k) {
    const double qz = zs[k];
    plane.clear();
    for (size_t i = 0; i < n; ++i) {
      const double dz = qz - pz[i];
      // The full squared distance is never below its z term.
      if (!(dz * dz > cut)) plane.push_back(static_cast<uint32_t>(i));
    }
    for (uint64_t j = 0; j <= r; ++j) {
      const double qy = ys[j];
      row.clear();
      for (uint32_t i : plane) {
        const double dy = qy - py[i], dz = qz - pz[i];
        if (!(dy * dy + dz * dz > cut)) row.push_back(i);
      }
      for (uint64_t ii = 0; ii <= r; ++ii) {
        const double qx = xs[ii];
        double num = 0.0, den = 0.0;
        for (uint32_t i : row) {
          const double dx = qx - px[i], dy = qy - py[i], dz = qz - pz[i];
          const double d2 = dx * dx + dy * dy + dz * dz;
          if (d2 > cut) continue;
          const double w = std::exp(-d2 / s.d2);
          num += w * (nx[i] * dx + ny[i] * dy + nz[i] * dz);
          den += w;
        }
        // The threshold and the constant must stay equal to those in the reference method, or the
        // two meshes would differ.
        grid.values[at++] = den < 1e-12 ? 1.0 : num / den;
      }
    }
  }
  return to_mesh(grid);
}

}  // namespace kinetra::geometry
