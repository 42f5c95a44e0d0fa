// The peer rasterizer for bench/viz.py: draws scenes given on standard input through OSMesa
// (the bench runs it with llvmpipe on one thread) with the same work per covered pixel as
// kinetra's rasterizer: corner colours and depth interpolated, a less-than depth test, no
// lighting, texturing, blending or culling, colour and depth cleared every frame.
//
// Input, one scene after another:
//   "scene <name> <width> <height> <vertices> <triangles> <repeats>", then one line
//   "x y d r g b" per vertex (x, y in pixels from the top left, depth d in [0, 1], colour in
//   [0, 1]) and one line "a b c" per triangle.
// Output: "osmesa <name> <best seconds per frame> <renderer>" per scene.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "timing.hpp"

int main() {
  char name[64];
  unsigned w = 0, h = 0, nv = 0, nt = 0, reps = 0;
  while (std::scanf("%*s %63s %u %u %u %u %u", name, &w, &h, &nv, &nt, &reps) == 6) {
    std::vector<float> xyz(3 * size_t(nv)), rgb(3 * size_t(nv));
    for (size_t i = 0; i < nv; ++i) {
      float d = 0;
      if (std::scanf("%f %f %f %f %f %f", &xyz[3 * i], &xyz[3 * i + 1], &d, &rgb[3 * i],
                     &rgb[3 * i + 1], &rgb[3 * i + 2]) != 6)
        return 1;
      xyz[3 * i + 2] = -d;  // glOrtho below maps eye z = -d to window depth d
    }
    std::vector<unsigned> idx(3 * size_t(nt));
    for (unsigned& k : idx)
      if (std::scanf("%u", &k) != 1) return 1;
    OSMesaContext ctx = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    std::vector<unsigned char> buf(4 * size_t(w) * h);
    if (!ctx || !OSMesaMakeCurrent(ctx, buf.data(), GL_UNSIGNED_BYTE, GLsizei(w), GLsizei(h)))
      return 1;
    glViewport(0, 0, GLsizei(w), GLsizei(h));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, h, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    glClearColor(0, 0, 0, 1);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, xyz.data());
    glColorPointer(3, GL_FLOAT, 0, rgb.data());
    double best = 1e300;
    for (unsigned r = 0; r < reps + 1; ++r) {  // the first frame compiles shaders: not counted
      const double t0 = now();
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glDrawElements(GL_TRIANGLES, GLsizei(idx.size()), GL_UNSIGNED_INT, idx.data());
      glFinish();
      const double t = now() - t0;
      if (r > 0 && t < best) best = t;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    char tag[128];
    std::snprintf(tag, sizeof tag, "%s", renderer ? renderer : "unknown");
    for (char* c = tag; *c; ++c)
      if (*c == ' ') *c = '_';
    std::printf("osmesa %s %.9f %s\n", name, best, tag);
    OSMesaDestroyContext(ctx);
  }
  return 0;
}
