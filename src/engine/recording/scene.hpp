// Scene descriptions: global settings, bodies and constraints as plain data, their JSON document,
// and the builder of simple scenes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetra::recording {

using SceneVec = std::array<double, 3>;

struct SceneShape {
  enum class Kind { Sphere, Box, Capsule, Cylinder, Plane };
  Kind kind = Kind::Sphere;
  double radius = 0.0;       // Sphere, Capsule, Cylinder
  double half_height = 0.0;  // Capsule, Cylinder
  SceneVec vector{};         // Box: half_extents; Plane: normal
};

struct SceneMaterial {
  double density = 1000.0;
  double restitution = 0.3;
  double friction = 0.5;
  std::optional<double> dynamic_friction;
  double linear_damping = 0.0;
  double angular_damping = 0.0;
};

struct SceneBody {
  std::string id;
  SceneShape shape;
  SceneVec position{};
  std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};
  SceneVec velocity{};
  SceneVec angular_velocity{};
  bool is_static = false;
  SceneMaterial material;
  std::vector<std::string> tags;
};

struct SceneConstraintKind {
  enum class Kind { Fixed, Hinge, Ball, Slider, Distance };
  Kind kind = Kind::Fixed;
  SceneVec axis{};                              // Hinge, Slider
  std::optional<std::array<double, 2>> limits;  // Hinge, Slider
  std::optional<double> limit_angle;            // Ball
  double target = 0.0;                          // Distance
  std::optional<double> stiffness;              // Distance
};

struct SceneConstraint {
  std::string id;
  SceneConstraintKind kind;
  std::string body_a;
  std::string body_b;
  SceneVec anchor_a{};
  SceneVec anchor_b{};
  std::optional<double> break_force;
};

struct SceneDescription {
  uint32_t version = 1;
  std::string name;
  SceneVec gravity{0.0, -9.81, 0.0};
  double dt = 1.0 / 60.0;
  uint32_t substeps = 4;
  std::vector<SceneBody> bodies;
  std::vector<SceneConstraint> constraints;

  /// Indented JSON, every field written, absent values as null.
  std::string to_json() const;
  /// Throws ValueError with the reader's message.
  static SceneDescription from_json(std::string_view text);

  size_t static_body_count() const;
  size_t dynamic_body_count() const { return bodies.size() - static_body_count(); }
  std::vector<std::string> body_ids() const;
  std::string summary() const;
};

/// Assembles a scene from a name, gravity, time step, spheres and ground planes.
struct SceneBuilder {
  SceneDescription scene;

  explicit SceneBuilder(std::string name) { scene.name = std::move(name); }
  void with_gravity(double gx, double gy, double gz) { scene.gravity = {gx, gy, gz}; }
  void with_dt(double dt) { scene.dt = dt; }
  void add_sphere(std::string id, double x, double y, double z, double radius, bool is_static);
  void add_ground_plane(std::string id);
  SceneDescription build() { return std::move(scene); }
};

}  // namespace kinetra::recording
