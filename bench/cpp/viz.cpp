// Engine-side timings for bench/viz.py: the rasterizer's fast path beside its reference path on
// the same scenes (best of several frames each). Prints one line per case:
// "raster <name> <width> <height> <triangles> <fast seconds> <reference seconds> <1 when equal>".
#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/viz/mesh_gen.hpp"
#include "engine/viz/rasterizer.hpp"
#include "timing.hpp"

using namespace kinetra::viz;

static void run(const char* name, const GeneratedMesh& g, uint32_t w, uint32_t h, int reps) {
  PyMeshRenderer r(g.vertices, g.indices, PyMaterial::silver());
  r.apply_colormap(std::vector<double>(g.vertices.begin(), g.vertices.end()),
                   PyColormap::make(ColormapKind::Viridis, -1.0, 1.0));
  const RenderInput in = r.input(w, h, {0, 0, 0, 255});
  std::vector<uint8_t> a, b;
  double fast = 1e300, ref = 1e300;
  // Each path's frames one after another, as a caller draws them (and as the peer is timed):
  // a frame of the other path between two would leave the buffers out of cache.
  for (int k = 0; k < reps; ++k) {
    const double t0 = now();
    a = render_mesh(in);
    fast = std::min(fast, now() - t0);
  }
  for (int k = 0; k < reps; ++k) {
    const double t0 = now();
    b = render_mesh_reference(in);
    ref = std::min(ref, now() - t0);
  }
  std::printf("raster %s %u %u %zu %.9f %.9f %d\n", name, w, h, g.indices.size() / 3, fast, ref,
              a == b ? 1 : 0);
}

// Eight squares over the whole fitted frame, drawn back to front (smaller z is nearer), so that
// every covered pixel of every square passes the depth test: fill-bound, as bench/viz.py builds it.
static GeneratedMesh layers() {
  GeneratedMesh g;
  for (uint32_t l = 0; l < 8; ++l) {
    const double z = 7.0 - l;
    const uint32_t o = 4 * l;
    for (double y : {-1.0, 1.0})
      for (double x : {-1.0, 1.0}) g.vertices.insert(g.vertices.end(), {x, y, z});
    g.indices.insert(g.indices.end(), {o, o + 1, o + 3, o, o + 3, o + 2});
  }
  return g;
}

int main() {
  const GeneratedMesh sphere = generate_sphere_mesh(1.0, 128, 256);
  run("sphere", sphere, 512, 512, 8);
  run("sphere", sphere, 1024, 1024, 5);
  run("box", generate_box_mesh({0.6, 0.5, 0.4}), 1024, 1024, 10);
  run("layers", layers(), 1024, 1024, 8);
  return 0;
}
