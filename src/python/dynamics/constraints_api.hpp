// The bound types of the `constraints` submodule, shared by its binding files.
#pragma once

#include "bind/bind.hpp"
#include "engine/dynamics/constraints/ccd.hpp"
#include "engine/dynamics/constraints/contact.hpp"
#include "engine/dynamics/constraints/control.hpp"
#include "engine/dynamics/constraints/friction.hpp"
#include "engine/dynamics/constraints/island.hpp"
#include "engine/dynamics/constraints/joint.hpp"
#include "engine/dynamics/constraints/motor.hpp"
#include "engine/dynamics/constraints/pbd.hpp"
#include "engine/dynamics/constraints/solver.hpp"
#include "engine/dynamics/constraints/types.hpp"
#include "engine/dynamics/constraints/warm_start.hpp"

// Declares the binding of each type in this submodule, while the bodies are spread over four
// source files. The declarations let one file use a type bound in another: PyConstraintSolver has
// a field of type SolverType, yet the two are bound in different files, and
// register_constraints_module names the whole set. They also keep the files in agreement about
// which types have a binding, so a type added to the submodule needs its line here, a body in one
// of the source files and an add_class call in the registration.
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::SolverType)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::IslandSleepState)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::AxisLimits)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyConstraintSolver)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyJoint)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyContactConstraint)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PidGains)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::MotorThermal)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyMotorConstraint)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyIsland)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyCCDResult)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyPbdSolver)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyControlSystem)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyFrictionModel)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::CachedImpulse)
KINETRA_BIND_DECLARE(kinetra::dynamics::constraints::PyWarmStart)

namespace kinetra::python::constraints_api {
/// The four module functions, in registration order.
void add_functions(bind::Module& m);
}  // namespace kinetra::python::constraints_api
