// Engine-side timings for bench/viz.py: the rasterizer's fast path beside its reference path on
// the same scene. Prints one line per case:
// "raster <name> <width> <height> <triangles> <fast seconds> <reference seconds> <1 when equal>".
#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/viz/mesh_gen.hpp"
#include "engine/viz/rasterizer.hpp"

using namespace kinetra::viz;

static double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static void run(const char* name, const GeneratedMesh& g, uint32_t w, uint32_t h, int reps) {
  PyMeshRenderer r(g.vertices, g.indices, PyMaterial::silver());
  r.apply_colormap(std::vector<double>(g.vertices.begin(), g.vertices.end()),
                   PyColormap::make(ColormapKind::Viridis, -1.0, 1.0));
  const RenderInput in = r.input(w, h, {0, 0, 0, 255});
  std::vector<uint8_t> a, b;
  double t0 = now();
  for (int k = 0; k < reps; ++k) a = render_mesh(in);
  const double fast = (now() - t0) / reps;
  t0 = now();
  for (int k = 0; k < reps; ++k) b = render_mesh_reference(in);
  const double ref = (now() - t0) / reps;
  std::printf("raster %s %u %u %zu %.9f %.9f %d\n", name, w, h, g.indices.size() / 3, fast, ref,
              a == b ? 1 : 0);
}

int main() {
  const GeneratedMesh sphere = generate_sphere_mesh(1.0, 128, 256);
  run("sphere", sphere, 512, 512, 10);
  run("sphere", sphere, 1024, 1024, 5);
  run("box", generate_box_mesh({0.6, 0.5, 0.4}), 1024, 1024, 10);
  return 0;
}
