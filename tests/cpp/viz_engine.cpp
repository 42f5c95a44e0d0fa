// Viz checks that the Python interface cannot reach: the fast rasterizer against the reference
// path, bit for bit; debug-draw lists holding persistent and cross commands; and the records
// that Python only hands back opaque (streamlines, stress output, particle arrays, scene copies).
// Built by meson, run by tests/cpp/test_engine_checks.py; prints "ok" on success.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "check.hpp"
#include "engine/viz/debug_draw.hpp"
#include "engine/viz/rasterizer.hpp"
#include "engine/viz/scene_graph.hpp"
#include "engine/viz/streamline.hpp"
#include "engine/viz/stress.hpp"
#include "engine/viz/volume.hpp"

using namespace kinetra::viz;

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

// Triangles wide enough to be shaded along spans, lanes at a time, on images of many widths:
// spans of every remainder, both windings, triangles reaching past the image, equal depths (the
// first drawn stays), colours past 0..1 or not numbers, edges all but level (where a span's
// search starts far from its border), and boxes too short or too wide for the edge columns.
static void rasterizer_paths_agree_on_large_triangles() {
  std::mt19937_64 rng(777);
  std::uniform_real_distribution<double> u(-1.3, 1.3), small(-0.03, 0.03);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::array<double, 3> colours[] = {{0.9, 0.5, 0.25}, {3.0, -1.0, 0.5}, {nan, 1e300, 0.7}};
  for (int trial = 0; trial < 24; ++trial) {
    std::vector<double> pos;
    std::vector<uint32_t> idx;
    const int big = 2 + trial % 5, tiny = trial % 3 == 0 ? 400 : 20;
    for (int t = 0; t < big + tiny; ++t) {
      const double cx = u(rng), cy = u(rng), z = trial % 4 == 0 ? 0.5 : u(rng);
      for (int k = 0; k < 3; ++k) {
        const bool wide = t < big;
        idx.push_back(static_cast<uint32_t>(pos.size() / 3));
        pos.insert(pos.end(), {wide ? u(rng) : cx + small(rng), wide ? u(rng) : cy + small(rng),
                               z + (trial % 4 == 0 ? 0.0 : 0.1 * u(rng))});
      }
      if (t == 0 && trial % 3 == 1) pos[pos.size() - 5] = pos[pos.size() - 8] + 1e-13;
    }
    std::vector<double> normals(pos.size());
    for (double& x : normals) x = u(rng);
    std::vector<double> scalars(pos.size() / 3);
    for (double& x : scalars) x = trial % 6 == 1 ? nan : u(rng) * 2.0;
    PyColormap cm = PyColormap::make(static_cast<ColormapKind>(trial % 11), -2.0, 2.5);
    RenderInput in;
    in.positions = &pos;
    in.normals = &normals;
    in.indices = &idx;
    in.base_color = colours[trial % 3];
    in.scalars = trial % 2 ? &scalars : nullptr;
    in.colormap = trial % 2 ? &cm : nullptr;
    const bool long_rows = trial % 8 == 7;
    in.width = static_cast<uint32_t>(long_rows ? 10300 + rng() % 900 : 200 + rng() % 900);
    in.height = static_cast<uint32_t>(long_rows ? 3 + rng() % 40 : 150 + rng() % 400);
    in.background = {9, 8, 7, 6};
    CHECK_MSG(render_mesh(in) == render_mesh_reference(in), "trial %d, %u x %u", trial, in.width,
              in.height);
  }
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

static bool near(double a, double b, double tol) { return std::fabs(a - b) <= tol; }

static void opaque_records() {
  // A uniform field never stops early: 512 steps of 0.01 from x = 0.5, past the box's edge.
  std::vector<double> uniform;
  for (int k = 0; k < 64; ++k) uniform.insert(uniform.end(), {1.0, 0.0, 0.0});
  const Streamline s =
      PyStreamlineTracer(uniform, {4, 4, 4}, {0, 0, 0, 1, 1, 1}).trace({0.5, 0.5, 0.5});
  CHECK(s.points.size() == 3 * 513);
  CHECK(near(s.points[3 * 512], 5.62, 1e-9) && s.points[3 * 512 + 1] == 0.5);
  CHECK(near(s.length, 5.12, 1e-9));
  for (const auto& field : {std::vector<double>(192, 0.0), std::vector<double>{}}) {
    const Streamline z =
        PyStreamlineTracer(field, {4, 4, 4}, {0, 0, 0, 1, 1, 1}).trace({0.2, 0.3, 0.4});
    CHECK((z.points == std::vector<double>{0.2, 0.3, 0.4, 0.2, 0.3, 0.4}) && z.length == 0.0);
  }

  PyStressVisualizer v{{StressTensor{{1, 3, 2, 0, 0, 0}}, StressTensor{{1, 3, 2, 7, 8, 9}},
                        StressTensor{{2, 2, 2, 0, 0, 0}}}};
  const StressVisOutput a = *v.compute(0), b = *v.compute(1), c = *v.compute(2);
  CHECK((a.principal == std::array<double, 3>{3, 2, 1}));
  CHECK(a.mohr_circles[0] == std::make_pair(2.5, 0.5) &&
        a.mohr_circles[1] == std::make_pair(1.5, 0.5) &&
        a.mohr_circles[2] == std::make_pair(2.0, 1.0));
  CHECK(a.directions[0] == (std::array<double, 3>{1, 0, 0}) &&
        a.directions[2] == (std::array<double, 3>{0, 0, 1}));
  CHECK(b.principal == a.principal && b.mohr_circles == a.mohr_circles &&
        b.von_mises != a.von_mises);
  CHECK(a.hydrostatic == 2.0 && c.mohr_circles[0].second == 0.0 && c.mohr_circles[2].second == 0.0);

  PyParticleRenderer p(std::vector<double>(7, 0.0));
  CHECK(p.particle_count() == 2 && p.radii == (std::vector<double>{0.05, 0.05}));
  CHECK(p.colors == (std::vector<double>{0.8, 0.4, 0.1, 1.0, 0.8, 0.4, 0.1, 1.0}));
  p.set_uniform_radius(0.3);
  CHECK(p.radii == (std::vector<double>{0.3, 0.3}));
  const PyColormap greys = PyColormap::make(ColormapKind::Greys, 0.0, 10.0);
  p.set_colors_from_scalars({5.0}, greys);  // the second particle reads 0.0
  CHECK(p.colors == (std::vector<double>{0.5, 0.5, 0.5, 1.0, 0.0, 0.0, 0.0, 1.0}));
  p.set_colors_from_scalars({1.0, 2.0}, PyColormap::make(ColormapKind::Hot, 3.0, 3.0));
  const Rgba mid = map_value(ColormapKind::Hot, 1.0, 0.5);
  CHECK(std::equal(mid.begin(), mid.end(), p.colors.begin()) && p.has_colormap &&
        p.colormap.kind == ColormapKind::Hot);
  PyParticleRenderer none({});
  none.set_colors_from_scalars({1.0}, greys);
  CHECK(none.colors.empty() && none.has_colormap);

  // Stored copies do not follow later changes of what they were copied from.
  PySceneGraph g;
  PyParticleRenderer q({1, 2, 3});
  g.particles.emplace_back(42, q);
  q.set_uniform_radius(9.0);
  CHECK(g.particles[0].first == 42 && g.particles[0].second.radii == (std::vector<double>{0.05}));
  const PyLight l = PyLight::point({1, 2, 3}, {1, 1, 1}, 2.0);
  CHECK(l.kind == "point" && (l.direction == std::array<double, 3>{0, -1, 0}) &&
        l.cone_angle == 3.141592653589793);
}

int main() {
  rasterizer_paths_agree();
  rasterizer_paths_agree_on_large_triangles();
  draw_list_keeps_persistent_commands();
  opaque_records();
  return check_result();
}
