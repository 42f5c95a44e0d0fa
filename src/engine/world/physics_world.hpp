// The rigid-body world: a slot arena of bodies addressed by handles, its settings, the contacts of
// the last step and the simulated time. No operation raises for a handle that names no body.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/vec.hpp"
#include "engine/world/config.hpp"

namespace kinetra::world {

/// One body of the world, built from a `PyRigidBodyConfig`. Fields are grouped by the passes
/// that read them: the contact phase reads only the first group (about a cache line and a half),
/// the integration the first two; shapes and tag are read when the body is made or asked for.
struct InternalBody {
  // Contact phase.
  Vec3 position{0.0, 0.0, 0.0};
  Vec3 velocity{0.0, 0.0, 0.0};
  double mass = 0.0;
  double restitution = 0.0;
  double friction = 0.0;
  double sphere_radius = 0.0;  // of the first sphere among the shapes, when has_sphere
  bool has_sphere = false;
  bool is_static = false;
  bool sleeping = false;
  bool can_sleep = true;
  // Integration and sleep.
  Quat orientation{0.0, 0.0, 0.0, 1.0};
  Vec3 angular_velocity{0.0, 0.0, 0.0};
  double linear_damping = 0.0;
  double angular_damping = 0.0;
  double inv_inertia = 0.0;  // inverse_inertia() of the shapes and mass, which never change
  Vec3 force{0.0, 0.0, 0.0};
  Vec3 torque{0.0, 0.0, 0.0};
  double sleep_timer = 0.0;
  // Cold.
  std::vector<ColliderShape> shapes;
  std::optional<std::string> tag;

  /// Radius of the first sphere among the shapes, if there is one.
  std::optional<double> first_sphere_radius() const;
  /// Scalar rotational inertia from the first sphere or box (0 for a mass <= 0).
  double scalar_inertia() const;
  double inverse_inertia() const;
  double inverse_mass() const { return mass > 0.0 ? 1.0 / mass : 0.0; }
};

/// One contact found by a step; `body_a` is always the lower handle.
struct WorldContact {
  Vec3 contact_point{0.0, 0.0, 0.0};
  Vec3 normal{0.0, 0.0, 0.0};
  double depth = 0.0;
  double friction = 0.0;
  double restitution = 0.0;
  double impulse = 0.0;
  uint32_t body_a = 0;
  uint32_t body_b = 0;
};

/// How the contact phase finds overlapping pairs. Every choice gives the same bits; `Reference`
/// is the plain all-pairs loop that the others are checked against.
enum class ContactPath {
  Auto,       // the grid where it pays and is safe, the scan otherwise
  Reference,  // plain double loop over the bodies
  Scan,       // all pairs over a structure-of-arrays copy, blockwise
  Grid,       // uniform grid where it is safe, the scan otherwise
};

class ContactGrid;

class PyPhysicsWorld {
 public:
  explicit PyPhysicsWorld(const PySimConfig& config = PySimConfig()) : config_(config) {}

  // Bodies and handles.
  uint32_t add_rigid_body(PyRigidBodyConfig config);
  bool remove_body(uint32_t handle);
  void reset();

  std::optional<Vec3> get_position(uint32_t handle) const;
  std::optional<Vec3> get_velocity(uint32_t handle) const;
  std::optional<Quat> get_orientation(uint32_t handle) const;
  std::optional<Vec3> get_angular_velocity(uint32_t handle) const;
  std::optional<std::string> get_tag(uint32_t handle) const;
  bool is_sleeping(uint32_t handle) const;

  void set_position(uint32_t handle, const Vec3& p);
  void set_velocity(uint32_t handle, const Vec3& v);
  void set_angular_velocity(uint32_t handle, const Vec3& w);
  void set_orientation(uint32_t handle, const Quat& q);
  void wake_body(uint32_t handle);
  void sleep_body(uint32_t handle);
  void apply_force(uint32_t handle, const Vec3& f, const std::optional<Vec3>& point);
  void apply_torque(uint32_t handle, const Vec3& t);
  void apply_impulse(uint32_t handle, const Vec3& j, const std::optional<Vec3>& point);

  // World-wide values.
  const Vec3& gravity() const { return config_.gravity; }
  void set_gravity(const Vec3& g) { config_.gravity = g; }
  double time() const { return time_; }
  size_t body_count() const { return slots_.size() - free_slots_.size(); }
  size_t sleeping_count() const;
  size_t contact_count() const { return contacts_.size(); }
  const std::vector<WorldContact>& contacts() const { return contacts_; }
  const PySimConfig& config() const { return config_; }
  /// The slot arena itself, for bulk readers that build their results in place.
  const std::vector<std::optional<InternalBody>>& slots() const { return slots_; }

  // Stepping.
  void step(double dt);
  void step_substeps(double dt, uint32_t substeps);

  // Queries over all bodies, in ascending handle order.
  std::vector<uint32_t> active_handles() const;
  std::vector<Vec3> all_positions() const;
  std::vector<Vec3> all_velocities() const;
  std::vector<uint32_t> bodies_in_aabb(const std::array<double, 6>& box) const;
  std::optional<std::pair<uint32_t, double>> raycast(const Vec3& origin, const Vec3& direction,
                                                     double max_dist) const;

  // Contact-phase selection and counters, for equality tests and benchmarks.
  void set_contact_path(ContactPath path) { path_ = path; }
  ContactPath contact_path() const { return path_; }
  uint64_t last_pair_tests() const;
  bool last_used_grid() const;

 private:
  InternalBody* body(uint32_t handle);
  const InternalBody* body(uint32_t handle) const;

  void integrate(double dt);
  void find_contacts(double dt);
  void sleep_pass(double dt);

  /// Owns the contact phase's working storage; a copied world gets a copy (counters included).
  class Grid {
   public:
    Grid();
    Grid(const Grid& o);
    Grid& operator=(const Grid& o);
    Grid(Grid&&) noexcept;
    Grid& operator=(Grid&&) noexcept;
    ~Grid();
    ContactGrid& operator*() const { return *p_; }
    ContactGrid* operator->() const { return p_.get(); }

   private:
    std::unique_ptr<ContactGrid> p_;
  };

  std::vector<std::optional<InternalBody>> slots_;
  std::vector<uint32_t> free_slots_;
  PySimConfig config_;
  std::vector<WorldContact> contacts_;
  double time_ = 0.0;
  ContactPath path_ = ContactPath::Auto;
  Grid grid_;
};

}  // namespace kinetra::world
