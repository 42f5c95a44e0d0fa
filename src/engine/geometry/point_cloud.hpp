// Points with optional normals, voxel thinning, and surface reconstruction through an implicit
// moving-least-squares function sampled on a grid and extracted with marching cubes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/geometry/triangle_mesh.hpp"

namespace kinetra::geometry {

class PyPointCloud {
 public:
  std::vector<Vec3> points;
  std::vector<Vec3> normals;

  static PyPointCloud from_points(std::vector<Vec3> points);

  void compute_normals(uint64_t k_neighbours);
  void simplify(double voxel_size);
  PyTriangleMesh poisson_reconstruct() const { return poisson_reconstruct_res(32); }
  PyTriangleMesh poisson_reconstruct_res(uint64_t resolution) const;
  /// The same surface by the plain loop over every point at every sample.
  PyTriangleMesh poisson_reconstruct_reference(uint64_t resolution) const;

  size_t len() const { return points.size(); }
  bool is_empty() const { return points.empty(); }
};

/// Normals pointing away from the centroid; (0, 0, 0) for a point at the centroid.
std::vector<Vec3> radial_normals(const std::vector<Vec3>& points);
/// The Gaussian bandwidth of the reconstruction.
double reconstruction_bandwidth(const std::vector<Vec3>& points);

}  // namespace kinetra::geometry
