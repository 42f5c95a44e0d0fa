// Sphere and box meshes in the flat layout of the mesh renderer, and HSV to RGB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kinetra::viz {

struct GeneratedMesh {
  std::vector<double> vertices;
  std::vector<double> normals;
  std::vector<uint32_t> indices;
};

std::array<double, 3> hsv_to_rgb(double h, double s, double v);
/// Refuses segment counts whose vertices cannot be numbered by 32-bit indices (ValueError).
GeneratedMesh generate_sphere_mesh(double radius, uint32_t lat_segments, uint32_t lon_segments);
GeneratedMesh generate_box_mesh(const std::array<double, 3>& half_extents);

}  // namespace kinetra::viz
