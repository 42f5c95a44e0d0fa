// rigid: PyJointType, PyJoint, PyJointSet, PyWorld, PyPipelineConfig, PyPhysicsPipeline.
#include <optional>

#include "python/dynamics/rigid_types.hpp"

using kinetra::Vec3;
using kinetra::dynamics::rigid::Joint;
using kinetra::dynamics::rigid::JointSet;
using kinetra::dynamics::rigid::Pipeline;
using kinetra::dynamics::rigid::PipelineConfig;
using kinetra::dynamics::rigid::World;

namespace {
// Binds joints, the joint set, the world with its configuration, and the pipeline that steps it. A
// PyWorld holds the bodies, joints, contacts, settings and elapsed time, while PyPhysicsPipeline
// reports the step count and is given the world on each call to step. kDefaultGravity is shared by
// the constructors of PyWorld and PyPipelineConfig, so both start from the same pull of 9.81 along
// negative y, and a change here reaches both.
constexpr Vec3 kDefaultGravity{0.0, -9.81, 0.0};
}

BIND_ENUM(kinetra::dynamics::rigid::JointType, "PyJointType",
          "Type of joint between two rigid bodies.", "BallSocket", "Hinge", "Slider", "Fixed",
          "Distance")

BIND_CLASS(kinetra::dynamics::rigid::Joint, "PyJoint") {
  c.doc("A constraint joint between two rigid bodies.");
  // The plain constructor makes a ball-and-socket joint; hinge and distance joints come from the
  // static methods. joint_type is read-only, so the kind is settled by the call that builds the
  // joint.
  c.ctor("PyJoint(handle, body_a, body_b, pivot)",
         [](uint32_t handle, uint32_t body_a, uint32_t body_b, Vec3 pivot) {
           return Joint::ball_socket(handle, body_a, body_b, pivot);
         });
  c.static_method("hinge(handle, body_a, body_b, pivot, axis)", "Create a hinge joint.",
                  [](uint32_t handle, uint32_t body_a, uint32_t body_b, Vec3 pivot, Vec3 axis) {
                    return Joint::hinge(handle, body_a, body_b, pivot, axis);
                  });
  c.static_method("distance(handle, body_a, body_b, anchor_a, anchor_b, target)",
                  "Create a distance joint.",
                  [](uint32_t handle, uint32_t body_a, uint32_t body_b, Vec3 anchor_a,
                     Vec3 anchor_b, double target) {
                    // The two anchors share a type and must keep this order, as each belongs to
                    // its own body. With anchors at (0, 0, 0) and (0, 2, 0) and a target of 1.5,
                    // the joint starts 0.5 longer than its target.
                    return Joint::distance(handle, body_a, body_b, anchor_a, anchor_b, target);
                  });
  c.field("handle", &Joint::handle, "Unique joint handle.", kinetra::bind::readonly);
  c.field("joint_type", &Joint::joint_type, "Type of joint.", kinetra::bind::readonly);
  c.field("body_a", &Joint::body_a, "Handle of body A.", kinetra::bind::readonly);
  c.field("body_b", &Joint::body_b, "Handle of body B.", kinetra::bind::readonly);
  c.field("anchor_a", &Joint::anchor_a, "Anchor point on body A, in world space.");
  c.field("anchor_b", &Joint::anchor_b, "Anchor point on body B, in world space.");
  c.field("axis", &Joint::axis, "Hinge / slider axis in world space.");
  c.field("target_distance", &Joint::target_distance, "Target distance for Distance joints.");
  // The member is bound directly, with no check in between, so staying between 0 and 1 is up to
  // the caller.
  c.field("stiffness", &Joint::stiffness, "Joint stiffness `[0, 1]`.");
  c.field("enabled", &Joint::enabled, "Whether the joint is currently active.");
  c.repr([](const Joint& j) { return j.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::JointSet, "PyJointSet") {
  c.doc("A collection of joints.");
  c.ctor("PyJointSet()", [] { return JointSet{}; });
  c.method("add($self, joint)", "Add a joint to the set. Returns its handle.",
           [](JointSet& s, Joint joint) { return s.add(std::move(joint)); });
  c.method("remove($self, handle)", "Remove a joint by handle. Returns `True` if found.",
           [](JointSet& s, uint32_t handle) { return s.remove(handle); });
  c.method("get($self, handle)", "Get a joint by handle, or `None`.",
           [](const JointSet& s, uint32_t handle) {
             // Returns a copy, or None when the lookup gives null. Setting enabled to False on the
             // result leaves the stored joint as it was, so set fields before add, or remove the
             // joint, add the changed copy and use the handle that add returns.
             const Joint* j = s.get(handle);
             return j ? std::optional<Joint>(*j) : std::nullopt;
           });
  c.method("all_joints($self)", "Return all joints.",
           [](const JointSet& s) { return s.all_joints(); });
  c.method("len($self)", "Number of joints.", [](const JointSet& s) { return s.len(); });
  c.method("is_empty($self)", "Whether the joint set is empty.",
           [](const JointSet& s) { return s.is_empty(); });
  c.repr([](const JointSet& s) { return s.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::PipelineConfig, "PyPipelineConfig") {
  c.doc("Configuration for the physics pipeline.");
  c.ctor(
      "PyPipelineConfig(gravity=...)",
      [](Vec3 gravity) {
        // Gravity is the one setting the constructor takes. The others keep the defaults of
        // PipelineConfig and can be changed through the fields below, so a new member in the
        // engine type needs no change here to get its default.
        PipelineConfig cfg;
        cfg.gravity = gravity;
        return cfg;
      },
      kinetra::bind::defaults(kDefaultGravity));
  c.field("gravity", &PipelineConfig::gravity, "Gravity vector `[gx, gy, gz]`.");
  c.field("max_substeps", &PipelineConfig::max_substeps, "Maximum number of substeps per step.");
  c.field("sleep_enabled", &PipelineConfig::sleep_enabled, "Enable sleeping.");
  c.field("linear_sleep_threshold", &PipelineConfig::linear_sleep_threshold,
          "Linear sleep threshold.");
  c.field("angular_sleep_threshold", &PipelineConfig::angular_sleep_threshold,
          "Angular sleep threshold.");
  c.field("baumgarte_factor", &PipelineConfig::baumgarte_factor, "Baumgarte stabilisation factor.");
  c.repr([](const PipelineConfig& cfg) { return cfg.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::World, "PyWorld") {
  c.doc("A self-contained physics world combining rigid bodies and joints.");
  c.ctor(
      "PyWorld(gravity=...)", [](Vec3 gravity) { return World(gravity); },
      kinetra::bind::defaults(kDefaultGravity));
  // The lambda returns by value, so the caller gets a snapshot of the contacts that a later step
  // doesn't alter.
  c.method("get_contacts($self)", "Return the contacts of the world.",
           [](const World& w) { return w.contacts; });
  c.method("body_count($self)", "Number of bodies.", [](const World& w) { return w.bodies.len(); });
  c.method("joint_count($self)", "Number of joints.",
           [](const World& w) { return w.joints.len(); });
  c.method("elapsed_time($self)", "Accumulated simulation time in seconds.",
           [](const World& w) { return w.time; });
  // Read-only on bodies, joints and config bars assigning a whole new object to the attribute from
  // Python.
  c.field("bodies", &World::bodies, "Body storage.", kinetra::bind::readonly);
  c.field("joints", &World::joints, "Joint storage.", kinetra::bind::readonly);
  c.field("config", &World::config, "Pipeline configuration.", kinetra::bind::readonly);
  // Reads the same member as elapsed_time, so the two agree.
  c.field("time", &World::time, "Accumulated simulation time.", kinetra::bind::readonly);
  c.repr([](const World& w) { return w.repr(); });
}

BIND_CLASS(kinetra::dynamics::rigid::Pipeline, "PyPhysicsPipeline") {
  c.doc("The step executor for `PyWorld`.");
  c.ctor("PyPhysicsPipeline()", [] { return Pipeline{}; });
  // The pipeline is borrowed first, then the world, both exclusively.
  c.method(
      "step($self, world, dt, substeps)",
      "Step the world forward by `dt` seconds using `substeps` substeps.\n\n"
      "Applies gravity, integrates velocities and positions, and resolves joints\n"
      "using a simple soft-constraint correction.",
      [](Pipeline& p, World& world, double dt, uint32_t substeps) { p.step(world, dt, substeps); });
  c.method("total_steps($self)", "Return total number of steps executed.",
           [](const Pipeline& p) { return p.step_count(); });
  // Gives the same number as total_steps, as an attribute instead of a call. The count is read
  // from the pipeline, not from a world, so it isn't tied to any one world that was stepped.
  c.prop("step_count", "Number of steps executed.",
         [](const Pipeline& p) { return p.step_count(); });
  c.repr([](const Pipeline& p) { return p.repr(); });
}
