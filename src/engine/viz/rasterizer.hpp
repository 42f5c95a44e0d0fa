// Software rasterizer: orthographic fit of x and y, one fixed directional light, interpolated
// corner colours under a depth test. RGBA bytes, top row first.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/viz/colormap.hpp"

namespace kinetra::viz {

/// Area-weighted vertex normals; every index of a complete triple must name a vertex
/// (ValueError otherwise). The result is as long as `vertices`.
std::vector<double> compute_normals_from_mesh(const std::vector<double>& vertices,
                                              const std::vector<uint32_t>& indices);

/// What the rasterizer needs of a mesh; the colormap (when present with scalars) colours corners.
struct RenderInput {
  const std::vector<double>* positions;
  const std::vector<double>* normals;
  const std::vector<uint32_t>* indices;
  std::array<double, 3> base_color;
  const std::vector<double>* scalars = nullptr;  // absent when null
  const PyColormap* colormap = nullptr;          // the colour source, absent when null
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<uint8_t, 4> background{};
};

/// Refuses images of 2^32 pixels or more (ValueError) and images whose buffers cannot be held
/// (std::bad_alloc) before allocating them.
void check_image_size(uint32_t width, uint32_t height);

/// The image; corners are computed once per vertex, the per-pixel terms hoisted and wide
/// triangles shaded along their covered spans several pixels at a time, each pixel with the same
/// operations as the reference.
std::vector<uint8_t> render_mesh(const RenderInput& in);
/// Straight transliteration of the algorithm (every triangle recomputes its corners); kept to
/// check the fast path bit for bit.
std::vector<uint8_t> render_mesh_reference(const RenderInput& in);

struct PyMaterial {
  std::optional<PyColormap> colormap;
  std::array<double, 4> base_color{1.0, 1.0, 1.0, 1.0};
  double metallic = 0.0;
  double roughness = 0.5;
  double extra[3] = {0.0, 0.0, 0.0};
  bool flag = false;

  static PyMaterial with_color(const std::array<double, 4>& c) {
    PyMaterial m;
    m.base_color = c;
    return m;
  }
  static PyMaterial red() { return with_color({1.0, 0.0, 0.0, 1.0}); }
  static PyMaterial blue() { return with_color({0.0, 0.3, 1.0, 1.0}); }
  static PyMaterial silver() {
    PyMaterial m = with_color({0.8, 0.8, 0.8, 1.0});
    m.metallic = 1.0;
    m.roughness = 0.1;
    return m;
  }
};

struct PyMeshRenderer {
  std::vector<double> vertices;
  std::vector<uint32_t> indices;
  std::vector<double> normals;
  std::optional<std::vector<double>> scalars;
  PyMaterial material;

  PyMeshRenderer(std::vector<double> v, std::vector<uint32_t> i, const PyMaterial& m);
  size_t vertex_count() const { return vertices.size() / 3; }
  size_t triangle_count() const { return indices.size() / 3; }
  void apply_colormap(std::vector<double> s, const PyColormap& cm);
  void recompute_normals() { normals = compute_normals_from_mesh(vertices, indices); }
  std::vector<uint8_t> render(uint32_t width, uint32_t height,
                              const std::array<uint8_t, 4>& background) const;
  RenderInput input(uint32_t width, uint32_t height,
                    const std::array<uint8_t, 4>& background) const;
};

}  // namespace kinetra::viz
