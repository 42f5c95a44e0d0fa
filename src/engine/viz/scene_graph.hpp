// A flat scene description: nodes with visibility and translation, stored copies of renderers
// and lights, and an orbiting camera. Nothing here renders.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/viz/rasterizer.hpp"
#include "engine/viz/volume.hpp"

namespace kinetra::viz {

struct PySceneNode {
  uint32_t id = 0;
  std::string label;
  // Left empty by identity, so nodes from add_node start without a parent.
  std::optional<uint32_t> parent;
  std::array<double, 3> translation{0.0, 0.0, 0.0};
  // The identity rotation, with the scalar part last.
  std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};
  std::array<double, 3> scale{1.0, 1.0, 1.0};
  bool visible = true;

  static PySceneNode identity(uint32_t id, std::string label) {
    PySceneNode n;
    n.id = id;
    n.label = std::move(label);
    return n;
  }
};

// Both factories start from these defaults and set only what their kind needs, so a point light
// still carries the downward direction, and a directional one the zero position.
struct PyLight {
  std::string kind;
  std::array<double, 3> position{0.0, 0.0, 0.0};
  std::array<double, 3> color{};
  double intensity = 0.0;
  std::array<double, 3> direction{0.0, -1.0, 0.0};
  // Pi radians; neither factory changes it.
  double cone_angle = 3.141592653589793;

  static PyLight point(const std::array<double, 3>& position, const std::array<double, 3>& color,
                       double intensity);
  static PyLight directional(const std::array<double, 3>& direction,
                             const std::array<double, 3>& color, double intensity);
};

// Nodes refer to nothing in the other lists; meshes and particles are held by value, each paired
// with a number, so editing the renderer they were copied from does not alter the scene.
struct PySceneGraph {
  std::vector<PySceneNode> nodes;
  std::vector<std::pair<uint32_t, PyMeshRenderer>> meshes;
  std::vector<std::pair<uint32_t, PyParticleRenderer>> particles;
  std::vector<PyLight> lights;
  // Must stay above every id in nodes. Code that appends to nodes directly has to advance it too,
  // or add_node hands out a duplicate that the setters never reach, since they stop at the first
  // match.
  uint32_t next_id = 0;

  uint32_t add_node(std::string label);
  void set_visible(uint32_t id, bool visible);
  void set_translation(uint32_t id, const std::array<double, 3>& t);
  std::vector<uint32_t> traverse_visible() const;
};

struct PyCamera {
  std::array<double, 3> position{};
  std::array<double, 3> target{};
  // None of the camera moves updates this, so it keeps its value through an orbit.
  std::array<double, 3> up{0.0, 1.0, 0.0};
  double fov = 60.0;
  double near = 0.01;
  double far = 1000.0;
  // 16 / 9.
  double aspect = 1.7777777777777777;

  static PyCamera make(const std::array<double, 3>& position, const std::array<double, 3>& target) {
    PyCamera c;
    c.position = position;
    c.target = target;
    return c;
  }
  static PyCamera default_perspective() { return make({0.0, 5.0, 10.0}, {0.0, 0.0, 0.0}); }
  void orbit(double delta_yaw, double delta_pitch);
  void pan(const std::array<double, 3>& offset);
  void zoom(double factor);
  // Moves only the target, so the next orbit or zoom works around the new point, with the distance
  // to it as the radius.
  void look_at(const std::array<double, 3>& t) { target = t; }
  std::array<double, 3> view_direction() const;
  double distance_to_target() const;
};

}  // namespace kinetra::viz
