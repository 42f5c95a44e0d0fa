// Binding types of the `rigid` submodule that its files share, and the steps of its registration.
#pragma once

#include "bind/bind.hpp"
#include "engine/dynamics/rigid/body.hpp"
#include "engine/dynamics/rigid/collider.hpp"
#include "engine/dynamics/rigid/contact.hpp"
#include "engine/dynamics/rigid/joint.hpp"
#include "engine/dynamics/rigid/pipeline.hpp"
#include "engine/dynamics/rigid/sleep.hpp"
#include "engine/dynamics/rigid/utils.hpp"

// Declares the bindings of the eighteen types so that the submodule's source files can use each
// other's: rigid_api.cpp names them in add_class, and PyWorld exposes the body set and contacts
// bound in rigid_bodies_api.cpp. Each declaration is matched by one BIND_CLASS or BIND_ENUM in a
// source file and one add_class call, so a new type needs all three. The island function is
// declared here too, because its lambda stands next to PyIslandStats while register_rigid_module
// adds it to the module.
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::ShapeType)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::RigidBody)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::RigidBodySet)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::Collider)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::Contact)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::RayResult)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::JointType)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::Joint)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::JointSet)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::World)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::PipelineConfig)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::Pipeline)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::WakeReason)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::WakeEvent)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::SleepManager)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::BodyFilter)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::IslandStats)
KINETRA_BIND_DECLARE(kinetra::dynamics::rigid::BatchForce)

namespace kinetra::python::rigid_api {
/// Adds the module function `compute_island_stats` (defined beside the island record).
void add_compute_island_stats(bind::Module& m);
}  // namespace kinetra::python::rigid_api
