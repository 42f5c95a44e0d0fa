// The `world` submodule: the list of what it holds. Each class is bound in its *_api.cpp file and
// declared here only by name.
#include "bind/bind.hpp"
#include "python/registry.hpp"

// Collects the rigid-body, solid and fluid world classes into one Python submodule. The forward
// declarations are enough to name each type for add_class, so this file does not include the
// engine headers and need not be rebuilt for them. Enums use their own macro, because they cannot
// be declared as a class or struct. The class or struct keyword should match the type's
// definition, since some compilers warn about a mismatch.
KINETRA_BIND_FORWARD(class, kinetra::world, PyPhysicsWorld)
KINETRA_BIND_FORWARD_ENUM(kinetra::world, ConstraintType)
KINETRA_BIND_FORWARD(struct, kinetra::world, PyConstraint)
KINETRA_BIND_FORWARD(struct, kinetra::world, ContactPair)
KINETRA_BIND_FORWARD(struct, kinetra::world, InertiaTensor)
KINETRA_BIND_FORWARD(struct, kinetra::world, PyRigidBody)
KINETRA_BIND_FORWARD(struct, kinetra::world, PyAabb)
KINETRA_BIND_FORWARD(struct, kinetra::world, PySphere)
KINETRA_BIND_FORWARD(struct, kinetra::world, PyConvexHull)
KINETRA_BIND_FORWARD(struct, kinetra::world, SimStats)
KINETRA_BIND_FORWARD_ENUM(kinetra::solids::world_bindings, MaterialClass)
KINETRA_BIND_FORWARD(struct, kinetra::solids::world_bindings, PyMaterial)
KINETRA_BIND_FORWARD(class, kinetra::solids::world_bindings, PyMdBinding)
KINETRA_BIND_FORWARD(class, kinetra::solids::world_bindings, PyFemBinding)
KINETRA_BIND_FORWARD(struct, kinetra::solids::world_bindings, MaterialProperties)
KINETRA_BIND_FORWARD(struct, kinetra::solids::truss, FemBarElement)
KINETRA_BIND_FORWARD(class, kinetra::solids::truss, PyFemAssembly)
KINETRA_BIND_FORWARD(struct, kinetra::fluids::world, PyLbmConfig)
KINETRA_BIND_FORWARD(class, kinetra::fluids::world, PyLbmGrid)
KINETRA_BIND_FORWARD(struct, kinetra::fluids::world, PySphConfig)
KINETRA_BIND_FORWARD(class, kinetra::fluids::world, PySphSim)
KINETRA_BIND_FORWARD(class, kinetra::fluids::world, PyLbmBinding)
KINETRA_BIND_FORWARD(class, kinetra::fluids::world, PySphBinding)

namespace kinetra::python {

void register_world_module(Module& parent) {
  namespace wb = solids::world_bindings;
  Module w = Module::create("world");
  // Each type forward-declared above is registered once in this list. The order here differs from
  // the declarations: the config and grid types come before the binding classes.
  w.add_class<world::PyPhysicsWorld>();
  w.add_class<world::ConstraintType>();
  w.add_class<world::PyConstraint>();
  w.add_class<world::ContactPair>();
  w.add_class<world::InertiaTensor>();
  w.add_class<world::PyRigidBody>();
  w.add_class<world::PyAabb>();
  w.add_class<world::PySphere>();
  w.add_class<world::PyConvexHull>();
  w.add_class<wb::MaterialClass>();
  w.add_class<wb::PyMaterial>();
  w.add_class<fluids::world::PyLbmConfig>();
  w.add_class<fluids::world::PyLbmGrid>();
  w.add_class<fluids::world::PySphConfig>();
  w.add_class<fluids::world::PySphSim>();
  w.add_class<solids::truss::FemBarElement>();
  w.add_class<solids::truss::PyFemAssembly>();
  w.add_class<wb::PyMdBinding>();
  w.add_class<fluids::world::PyLbmBinding>();
  w.add_class<wb::PyFemBinding>();
  w.add_class<fluids::world::PySphBinding>();
  w.add_class<wb::MaterialProperties>();
  w.add_class<world::SimStats>();
  // Free functions are added by two helpers, for materials and for quaternions, after the classes.
  add_world_material_functions(w);
  add_world_quat_functions(w);
  // Attached last, when the submodule already holds its classes and functions.
  parent.add_submodule(w);
}

}  // namespace kinetra::python
