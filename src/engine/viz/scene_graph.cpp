/*
 * Edits the scene's flat node list and moves the camera. Node ids come from a counter, and the
 * setters scan for the first node with the given id, changing nothing when none matches. Orbit and
 * zoom rebuild the camera position around a fixed target, while pan shifts both points and so
 * keeps the view direction.
 */
#include "engine/viz/scene_graph.hpp"

#include <cmath>

namespace kinetra::viz {

PyLight PyLight::point(const std::array<double, 3>& position, const std::array<double, 3>& color,
                       double intensity) {
  PyLight l;
  l.kind = "point";
  l.position = position;
  l.color = color;
  l.intensity = intensity;
  return l;
}

PyLight PyLight::directional(const std::array<double, 3>& direction,
                             const std::array<double, 3>& color, double intensity) {
  PyLight l;
  l.kind = "directional";
  l.color = color;
  l.intensity = intensity;
  l.direction = direction;
  return l;
}

uint32_t PySceneGraph::add_node(std::string label) {
  const uint32_t id = next_id;
  nodes.push_back(PySceneNode::identity(id, std::move(label)));
  next_id += 1;
  return id;
}

void PySceneGraph::set_visible(uint32_t id, bool visible) {
  for (auto& n : nodes)
    if (n.id == id) {
      n.visible = visible;
      return;
    }
}

void PySceneGraph::set_translation(uint32_t id, const std::array<double, 3>& t) {
  for (auto& n : nodes)
    if (n.id == id) {
      n.translation = t;
      return;
    }
}

// Returns ids in insertion order, judging each node by its own flag; the parent field is not
// consulted.
std::vector<uint32_t> PySceneGraph::traverse_visible() const {
  std::vector<uint32_t> ids;
  for (const auto& n : nodes)
    if (n.visible) ids.push_back(n.id);
  return ids;
}

// Converts the offset from the target to radius, yaw and pitch, adds the deltas and converts back.
// From offset (0, 5, 10) the radius is about 11.18, the yaw pi/2 and the pitch about 0.46.
void PyCamera::orbit(double delta_yaw, double delta_pitch) {
  const double dx = position[0] - target[0], dy = position[1] - target[1],
               dz = position[2] - target[2];
  const double r = std::sqrt((dx * dx + dy * dy) + dz * dz);
  const double yaw = std::atan2(dz, dx) + delta_yaw;
  double pitch = std::atan2(dy, std::sqrt(dx * dx + dz * dz)) + delta_pitch;
  // The limit stays just short of pi/2 (about 1.571), so cos(pitch) remains positive and the
  // camera cannot pass over the pole, where the yaw would flip.
  if (pitch < -1.5) pitch = -1.5;
  if (pitch > 1.5) pitch = 1.5;
  position = {target[0] + r * std::cos(pitch) * std::cos(yaw), target[1] + r * std::sin(pitch),
              target[2] + r * std::cos(pitch) * std::sin(yaw)};
}

void PyCamera::pan(const std::array<double, 3>& o) {
  for (int k = 0; k < 3; ++k) {
    position[k] += o[k];
    target[k] += o[k];
  }
}

// Scales the offset from the target: 0.5 halves the distance, and 0 puts the camera on the target,
// from where further zooming cannot move it.
void PyCamera::zoom(double factor) {
  for (int k = 0; k < 3; ++k) position[k] = target[k] + factor * (position[k] - target[k]);
}

std::array<double, 3> PyCamera::view_direction() const {
  const double vx = target[0] - position[0], vy = target[1] - position[1],
               vz = target[2] - position[2];
  const double len = std::sqrt((vx * vx + vy * vy) + vz * vz);
  // With position and target practically equal, the division below would give NaN or a meaningless
  // direction, so a fixed unit vector is returned.
  if (len < 1e-12) return {0.0, 0.0, -1.0};
  return {vx / len, vy / len, vz / len};
}

double PyCamera::distance_to_target() const {
  const double dx = position[0] - target[0], dy = position[1] - target[1],
               dz = position[2] - target[2];
  return std::sqrt(dz * dz + (dx * dx + dy * dy));
}

}  // namespace kinetra::viz
