// PyInit_kinetra, the execution step and the module body.
#include "bind/bind.hpp"
#include "python/registry.hpp"

namespace kinetra::python {
namespace {

const char kModuleDoc[] =
    "Kinetra Python extension module.\n"
    "\n"
    "Exposes the following classes:\n"
    "- `SimConfig`        \xE2\x80\x94 simulation configuration (gravity, solver settings)\n"
    "- `RigidBodyConfig`  \xE2\x80\x94 body creation parameters (mass, position, colliders)\n"
    "- `ContactResult`    \xE2\x80\x94 contact manifold from the most recent step\n"
    "- `PhysicsWorld`     \xE2\x80\x94 the primary simulation world";

// The 45 steps, in order; the first failure ends the body.
void module_body(Module& m) {
  m.add("__version__", bind::cast(std::string("0.1.2")));  // 1
  add_sim_config(m);                                       // 2
  add_rigid_body_config(m);                                // 3
  add_contact_result(m);                                   // 4
  add_physics_world(m);                                    // 5
  add_value_noise_3d(m);  // 6
  add_fractal_noise(m);  // 7
  register_analytics_module(m);  // 8
  register_constraints_module(m);  // 9
  register_fem_module(m);  // 10
  register_geometry_module(m);  // 11
  register_io_module(m);  // 12
  register_lbm_module(m);  // 13
  register_materials_module(m);  // 14
  register_md_module(m);  // 15
  register_rigid_module(m);  // 16
  register_sph_module(m);  // 17
  register_vehicle_module(m);  // 18
  register_viz_module(m);  // 19
  register_world_module(m);  // 20
  register_aero(m);  // 21
  register_animation(m);  // 22
  add_buoyancy_world(m);  // 23
  add_character_controller(m);  // 24
  add_contact_cache(m);         // 25
  register_debug_draw(m);  // 26
  add_event_bus(m);  // 27
  register_force_field(m);  // 28
  add_ik_chain(m);  // 29
  register_interpolation(m);  // 30
  add_lod_system(m);  // 31
  add_material_table(m);  // 32
  add_nav_mesh(m);  // 33
  add_profiler_session(m);  // 34
  add_query_world(m);  // 35
  register_replay(m);  // 36
  register_rollback(m);  // 37
  add_rope(m);  // 38
  register_scene(m);  // 39
  add_scheduler(m);  // 40
  register_snapshot(m);  // 41
  add_spatial_grid(m);  // 42
  register_telemetry(m);  // 43
  add_trigger_world(m);  // 44
  add_xpbd_solver(m);  // 45
}

int exec_module(PyObject* m) {
  if (!PyModule_Check(m)) {
    PyErr_Format(PyExc_TypeError, "expected module, got %s", Py_TYPE(m)->tp_name);
    return -1;
  }
  try {
    Module mod(m);
    module_body(mod);
    return 0;
  } catch (...) {
    bind::translate_current();
    return -1;
  }
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
#if PY_VERSION_HEX >= 0x030D0000
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef kModuleDef = {
    PyModuleDef_HEAD_INIT, "kinetra", kModuleDoc, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace kinetra::python

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_kinetra(void) {
  return PyModuleDef_Init(&kinetra::python::kModuleDef);
}
