// The `rigid` submodule: its eighteen classes and one function, in registration order.
#include "python/dynamics/rigid_types.hpp"
#include "python/registry.hpp"

namespace kinetra::python {

// Builds the rigid module, fills it with the classes whose bindings stand in the sibling files,
// and hangs it on the parent module. Each add_class relies on the type's declaration in
// rigid_types.hpp.
void register_rigid_module(Module& parent) {
  namespace r = kinetra::dynamics::rigid;
  Module m = Module::create("rigid");
  m.add_class<r::ShapeType>();
  m.add_class<r::RigidBody>();
  m.add_class<r::RigidBodySet>();
  m.add_class<r::Collider>();
  m.add_class<r::Contact>();
  m.add_class<r::RayResult>();
  m.add_class<r::JointType>();
  m.add_class<r::Joint>();
  m.add_class<r::JointSet>();
  m.add_class<r::World>();
  m.add_class<r::PipelineConfig>();
  m.add_class<r::Pipeline>();
  m.add_class<r::WakeReason>();
  m.add_class<r::WakeEvent>();
  m.add_class<r::SleepManager>();
  m.add_class<r::BodyFilter>();
  m.add_class<r::IslandStats>();
  m.add_class<r::BatchForce>();
  rigid_api::add_compute_island_stats(m);
  // Attached last, when the classes and the function are already in the module.
  parent.add_submodule(m);
}

}  // namespace kinetra::python
