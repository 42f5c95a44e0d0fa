// Binding types of the world's Python classes that other files take as arguments.
#pragma once

#include "bind/bind.hpp"
#include "engine/world/config.hpp"
#include "engine/world/physics_world.hpp"

namespace kinetra::python {

/// Python `SimConfig`: owns one settings record.
struct SimConfig {
  world::PySimConfig record;
};

/// Python `RigidBodyConfig`: owns one body creation record.
struct RigidBodyConfig {
  world::PyRigidBodyConfig record;
};

/// Python `PhysicsWorld`: owns one world record (the `world` submodule's `PyPhysicsWorld` binds
/// the record type itself).
struct PhysicsWorld {
  world::PyPhysicsWorld world;
};

/// Python `ContactResult`: a copy of one contact of a step.
struct ContactResult {
  world::WorldContact contact;
};

}  // namespace kinetra::python

KINETRA_BIND_DECLARE(kinetra::python::SimConfig)
KINETRA_BIND_DECLARE(kinetra::python::RigidBodyConfig)
KINETRA_BIND_DECLARE(kinetra::python::PhysicsWorld)
KINETRA_BIND_DECLARE(kinetra::python::ContactResult)
