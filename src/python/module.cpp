// PyInit_kinetra and the module body: the list of what `kinetra` holds, in registration order.
// Each class is bound in its *_api.cpp file and declared here only by name.
#include <cstdint>
#include <string>

#include "bind/bind.hpp"
#include "engine/recording/rollback.hpp"  // ByteRollbackBuffer is an alias of a template
#include "python/registry.hpp"

#ifndef KINETRA_VERSION
#error "KINETRA_VERSION is meson.build's project version, given by the build"
#endif

// Builds the `kinetra` extension module when Python imports it. The interpreter calls the exported
// init function, which hands the module body and the doc text to the binding layer; the body then
// fills one module object from top to bottom. Classes go straight onto that object, while the
// register functions receive the same object and hang their own content on it. The declarations
// here give each class a name and a binding without its definition, so this source stays
// independent of the engine headers, apart from the one that the rollback buffer needs.
KINETRA_BIND_FORWARD(struct, kinetra::python, SimConfig)
KINETRA_BIND_FORWARD(struct, kinetra::python, RigidBodyConfig)
KINETRA_BIND_FORWARD(struct, kinetra::python, ContactResult)
KINETRA_BIND_FORWARD(struct, kinetra::python, PhysicsWorld)
KINETRA_BIND_FORWARD(struct, kinetra::python, AeroCoefficients)
KINETRA_BIND_FORWARD(struct, kinetra::python, WingParams)
KINETRA_BIND_FORWARD(struct, kinetra::python, PySpringFollower3)
KINETRA_BIND_FORWARD(struct, kinetra::python, PyNavMesh)
KINETRA_BIND_FORWARD(struct, kinetra::python, PyQueryWorld)
KINETRA_BIND_FORWARD(struct, kinetra::python, SimRecorderPy)
KINETRA_BIND_FORWARD(struct, kinetra::python, SimReplayerPy)
KINETRA_BIND_FORWARD(struct, kinetra::python, SceneBuilderPy)
KINETRA_BIND_FORWARD(struct, kinetra::python, PySpatialGrid)
KINETRA_BIND_FORWARD(struct, kinetra::event_bus_api, PyEventBus)
KINETRA_BIND_FORWARD(struct, kinetra::telemetry_api, SimulationTime)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, ValueNoise3D)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, FractalNoise)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, AeroSystem)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, Vec3Track)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, QuatTrack)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, AnimationPlayer)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, BuoyancyWorld)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, ForceFieldAabbRegion)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, ForceFieldSystem)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, IkChain)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, SpringFollower)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, LodSystem)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, Rope)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, Scheduler)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, TriggerWorld)
KINETRA_BIND_FORWARD(struct, kinetra::utilities, XpbdSolver)
KINETRA_BIND_FORWARD(struct, kinetra::dynamics, CharacterController)
KINETRA_BIND_FORWARD(class, kinetra::dynamics, ContactCache)
KINETRA_BIND_FORWARD(class, kinetra::dynamics, MaterialTable)
KINETRA_BIND_FORWARD(class, kinetra::viz, DrawList)
KINETRA_BIND_FORWARD(class, kinetra::viz, DebugDrawSession)
KINETRA_BIND_FORWARD(class, kinetra::monitoring::profiler, ProfilerSession)
KINETRA_BIND_FORWARD(struct, kinetra::monitoring::telemetry, PhysicsStats)
KINETRA_BIND_FORWARD(class, kinetra::monitoring::telemetry, TelemetrySession)
KINETRA_BIND_FORWARD(struct, kinetra::recording, ReplayRecord)
KINETRA_BIND_FORWARD(struct, kinetra::recording, SceneDescription)
KINETRA_BIND_FORWARD(struct, kinetra::recording, BodySnapshot)
KINETRA_BIND_FORWARD(struct, kinetra::recording, WorldSnapshot)
KINETRA_BIND_FORWARD(struct, kinetra::recording, SnapshotManager)
KINETRA_BIND_DECLARE(kinetra::recording::ByteRollbackBuffer)

namespace kinetra::python {
namespace {

// Help text for the module, naming four classes out of the many registered below. The bytes E2 80
// 94 are the UTF-8 form of a dash, written as escapes so that the source stays ASCII. A hex escape
// takes in every hex digit that follows it, so the space after \x94 is what ends it; a letter such
// as "b" placed there would become part of the escape.
const char kModuleDoc[] =
    "Kinetra Python extension module.\n"
    "\n"
    "Exposes the following classes:\n"
    "- `SimConfig`        \xE2\x80\x94 simulation configuration (gravity, solver settings)\n"
    "- `RigidBodyConfig`  \xE2\x80\x94 body creation parameters (mass, position, colliders)\n"
    "- `ContactResult`    \xE2\x80\x94 contact manifold from the most recent step\n"
    "- `PhysicsWorld`     \xE2\x80\x94 the primary simulation world";

// What `kinetra` holds, in order; the first failure ends the body.
void module_body(Module& m) {
  // The macro has to expand to something a std::string can be built from, since it is wrapped here
  // unquoted. The #error near the top stops a build that leaves it undefined.
  m.add("__version__", bind::cast(std::string(KINETRA_VERSION)));
  // This class and the next three are the ones the doc text lists; keep the two in step when
  // renaming or removing one.
  m.add_class<SimConfig>();
  m.add_class<RigidBodyConfig>();
  m.add_class<ContactResult>();
  m.add_class<PhysicsWorld>();
  m.add_class<utilities::ValueNoise3D>();
  m.add_class<utilities::FractalNoise>();
  // From here to the world module, each call passes the top-level module as the parent. The
  // analytics one shows the pattern: it creates its own module, fills it and attaches it to the
  // parent.
  register_analytics_module(m);
  register_constraints_module(m);
  register_fem_module(m);
  register_geometry_module(m);
  register_io_module(m);
  register_lbm_module(m);
  register_materials_module(m);
  register_md_module(m);
  register_rigid_module(m);
  register_sph_module(m);
  register_vehicle_module(m);
  register_viz_module(m);
  register_world_module(m);
  // Registration returns to the top level here: these classes become attributes of `kinetra`
  // itself and not of a submodule.
  m.add_class<AeroCoefficients>();
  m.add_class<WingParams>();
  m.add_class<utilities::AeroSystem>();
  m.add_class<utilities::Vec3Track>();
  m.add_class<utilities::QuatTrack>();
  m.add_class<utilities::AnimationPlayer>();
  m.add_class<utilities::BuoyancyWorld>();
  m.add_class<dynamics::CharacterController>();
  m.add_class<dynamics::ContactCache>();
  m.add_class<viz::DrawList>();
  m.add_class<viz::DebugDrawSession>();
  m.add_class<event_bus_api::PyEventBus>();
  m.add_class<utilities::ForceFieldAabbRegion>();
  m.add_class<utilities::ForceFieldSystem>();
  m.add_class<utilities::IkChain>();
  m.add_class<utilities::SpringFollower>();
  m.add_class<PySpringFollower3>();
  // Receives the module and not a class, so whatever it adds lands between the classes around it
  // in the registration order.
  add_interpolation_functions(m);
  m.add_class<utilities::LodSystem>();
  m.add_class<dynamics::MaterialTable>();
  m.add_class<PyNavMesh>();
  m.add_class<monitoring::profiler::ProfilerSession>();
  m.add_class<PyQueryWorld>();
  m.add_class<SimRecorderPy>();
  m.add_class<recording::ReplayRecord>();
  m.add_class<SimReplayerPy>();
  // An alias of a template specialization cannot be forward-declared as a struct or class. That is
  // why this type uses the plain declare macro above and why its header is included.
  m.add_class<recording::ByteRollbackBuffer>();
  // The peer id that marks the local player's commands.
  m.add("ROLLBACK_LOCAL_PEER_ID", bind::cast(static_cast<unsigned long long>(UINT64_MAX)));
  m.add_class<utilities::Rope>();
  m.add_class<recording::SceneDescription>();
  m.add_class<SceneBuilderPy>();
  m.add_class<utilities::Scheduler>();
  m.add_class<recording::BodySnapshot>();
  m.add_class<recording::WorldSnapshot>();
  m.add_class<recording::SnapshotManager>();
  m.add_class<PySpatialGrid>();
  m.add_class<telemetry_api::SimulationTime>();
  m.add_class<monitoring::telemetry::PhysicsStats>();
  m.add_class<monitoring::telemetry::TelemetrySession>();
  m.add_class<utilities::TriggerWorld>();
  m.add_class<utilities::XpbdSolver>();
}

}  // namespace
}  // namespace kinetra::python

// CPython finds the entry point by looking up "PyInit_" plus the module name in the shared
// library. C linkage keeps the symbol unmangled and default visibility keeps it exported even when
// the build hides symbols. Renaming the module means changing this name and the string below
// together.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit_kinetra(void) {
  using kinetra::python::module_body;
  // The body is passed as a template argument, so its address is fixed at compile time and only
  // the name and the doc text travel as run-time arguments. It sits in an unnamed namespace, which
  // the using declaration can still reach because this is the same translation unit.
  return kinetra::bind::init_module<&module_body>("kinetra", kinetra::python::kModuleDoc);
}
