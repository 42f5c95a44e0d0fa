// Viz checks that the Python interface cannot reach: the fast rasterizer against the reference
// path, bit for bit, and debug-draw lists holding persistent and cross commands. Built by meson,
// run by tests/cpp/test_engine_checks.py; prints "ok" on success.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "engine/viz/debug_draw.hpp"
#include "engine/viz/rasterizer.hpp"

using namespace kinetra::viz;

static int failures = 0;
#define CHECK(c)                                               \
  do {                                                         \
    if (!(c)) {                                                \
      std::printf("FAIL %s:%d: %s\n", __FILE__, __LINE__, #c); \
      ++failures;                                              \
    }                                                          \
  } while (0)

static void rasterizer_paths_agree() {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(-1.3, 1.3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  int drawn = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const size_t nv = 3 + rng() % 40;
    std::vector<double> pos(3 * nv + rng() % 3);
    for (double& x : pos) x = u(rng) * (trial % 7 == 0 ? 1e-9 : 1.0);
    if (trial % 11 == 0) pos[rng() % pos.size()] = nan;
    if (trial % 13 == 0) pos[rng() % pos.size()] = inf;
    if (trial % 5 == 0)  // a sliver: three nearly collinear corners
      for (int k = 0; k < 3; ++k) pos[3 + k] = 0.5 * (pos[k] + pos[6 + k]) + 1e-12;
    std::vector<uint32_t> idx(3 * (1 + rng() % 60) + rng() % 3);
    for (uint32_t& i : idx) i = static_cast<uint32_t>(rng() % (nv + (trial % 3 == 0 ? 2 : 0)));
    // Unnormalised, sometimes zero, sometimes one vertex short of the positions.
    std::vector<double> normals(3 * nv - (trial % 4 == 0 ? 3 : 0));
    for (double& x : normals) x = trial % 9 == 0 ? 0.0 : u(rng) * 2.0;
    std::vector<double> scalars(rng() % (nv + 2));
    for (double& s : scalars) s = u(rng) * 3.0;
    PyColormap cm = PyColormap::make(static_cast<ColormapKind>(trial % 11), -2.0, 2.5);
    RenderInput in;
    in.positions = &pos;
    in.normals = &normals;
    in.indices = &idx;
    in.base_color = {0.9, 0.5, 0.25};
    const bool colored = trial % 2 == 0;
    in.scalars = colored ? &scalars : nullptr;
    in.colormap = colored ? &cm : nullptr;
    in.width = static_cast<uint32_t>(1 + rng() % 64);
    in.height = static_cast<uint32_t>(1 + rng() % 48);
    in.background = {1, 2, 3, 4};
    const std::vector<uint8_t> img = render_mesh(in);
    CHECK(img == render_mesh_reference(in));
    for (size_t k = 3; k < img.size(); k += 4)
      if (img[k] == 255) {
        ++drawn;
        break;
      }
  }
  CHECK(drawn > 150);  // the comparison covers filled images, not only backgrounds
}

static void draw_list_keeps_persistent_commands() {
  DrawList l;
  const DrawColor c{1.0f, 0.0f, 0.0f, 1.0f};
  l.add_line({0, 0, 0}, {1, 1, 1}, c, DrawDuration::Single);  // S1
  l.add_sphere({1, 2, 3}, 0.5, c, DrawDuration::Persistent);  // P1
  l.add_cross({4, 5, 6}, 2.0, c, DrawDuration::Single);       // S2
  l.add_text({7, 8, 9}, "p2", c, DrawDuration::Persistent);   // P2
  const auto drained = l.drain_single();
  CHECK(drained.size() == 2);
  CHECK(std::holds_alternative<DrawCommand::Line>(drained[0].shape));
  CHECK(std::holds_alternative<DrawCommand::Cross>(drained[1].shape));
  CHECK(l.len() == 2);
  CHECK(std::holds_alternative<DrawCommand::Sphere>(l.commands()[0].shape));
  CHECK(std::holds_alternative<DrawCommand::Text>(l.commands()[1].shape));
  CHECK(commands_to_json(drained) ==
        "[{\"Line\":{\"start\":[0.0,0.0,0.0],\"end\":[1.0,1.0,1.0],\"color\":[1.0,0.0,0.0,1.0],"
        "\"duration\":\"Single\"}},{\"Cross\":{\"center\":[4.0,5.0,6.0],\"size\":2.0,"
        "\"color\":[1.0,0.0,0.0,1.0],\"duration\":\"Single\"}}]");
  CHECK(commands_to_json(l.commands()) ==
        "[{\"Sphere\":{\"center\":[1.0,2.0,3.0],\"radius\":0.5,\"color\":[1.0,0.0,0.0,1.0],"
        "\"duration\":\"Persistent\"}},{\"Text\":{\"position\":[7.0,8.0,9.0],\"label\":\"p2\","
        "\"color\":[1.0,0.0,0.0,1.0],\"duration\":\"Persistent\"}}]");

  // Persistent commands stay in a session across steps, and a cross gives its centre as vertex.
  DebugDrawSession s;
  s.list().add_cross({4, 5, 6}, 1.0, c, DrawDuration::Persistent);
  s.line({1, 1, 1}, {2, 2, 2}, c);
  s.set_step(3);
  CHECK(s.vertex_buffer() == (std::vector<double>{4, 5, 6, 1, 1, 1}));
  const DrawnFrame f = s.end_step();
  CHECK(f.step == 3 && f.commands.size() == 1);
  CHECK(s.list().len() == 1 && s.vertex_buffer() == (std::vector<double>{4, 5, 6}));
}

int main() {
  rasterizer_paths_agree();
  draw_list_keeps_persistent_commands();
  if (failures) return 1;
  std::printf("ok\n");
  return 0;
}
