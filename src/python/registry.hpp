// Every registration step of the module body and of the `world` submodule. Each function adds its
// items to the module it is given, in its fixed order, and throws on the first failure (a Python
// error is then set). A step's function is defined by the _api.cpp file of the subsystem that owns it.
#pragma once

namespace kinetra::bind {
class Module;
}

namespace kinetra::python {

using bind::Module;

// Module body (top level), in step order.
void add_sim_config(Module& m);                 // 2
void add_rigid_body_config(Module& m);          // 3
void add_contact_result(Module& m);             // 4
void add_physics_world(Module& m);              // 5
void add_value_noise_3d(Module& m);             // 6
void add_fractal_noise(Module& m);              // 7
void register_analytics_module(Module& m);      // 8
void register_constraints_module(Module& m);    // 9
void register_fem_module(Module& m);            // 10
void register_geometry_module(Module& m);       // 11
void register_io_module(Module& m);             // 12
void register_lbm_module(Module& m);            // 13
void register_materials_module(Module& m);      // 14
void register_md_module(Module& m);             // 15
void register_rigid_module(Module& m);          // 16
void register_sph_module(Module& m);            // 17
void register_vehicle_module(Module& m);        // 18
void register_viz_module(Module& m);            // 19
void register_world_module(Module& m);          // 20
void register_aero(Module& m);                  // 21
void register_animation(Module& m);             // 22
void add_buoyancy_world(Module& m);             // 23
void add_character_controller(Module& m);       // 24
void add_contact_cache(Module& m);              // 25
void register_debug_draw(Module& m);            // 26
void add_event_bus(Module& m);                  // 27
void register_force_field(Module& m);           // 28
void add_ik_chain(Module& m);                   // 29
void register_interpolation(Module& m);         // 30
void add_lod_system(Module& m);                 // 31
void add_material_table(Module& m);             // 32
void add_nav_mesh(Module& m);                   // 33
void add_profiler_session(Module& m);           // 34
void add_query_world(Module& m);                // 35
void register_replay(Module& m);                // 36
void register_rollback(Module& m);              // 37
void add_rope(Module& m);                       // 38
void register_scene(Module& m);                 // 39
void add_scheduler(Module& m);                  // 40
void register_snapshot(Module& m);              // 41
void add_spatial_grid(Module& m);               // 42
void register_telemetry(Module& m);             // 43
void add_trigger_world(Module& m);              // 44
void add_xpbd_solver(Module& m);                // 45

// Items of the `world` submodule, in registration order.
void add_world_physics_world(Module& w);        // 1  PyPhysicsWorld
void add_world_constraint_type(Module& w);      // 2  ConstraintType
void add_world_constraint(Module& w);           // 3  PyConstraint
void add_world_contact_pair(Module& w);         // 4  ContactPair
void add_world_inertia_tensor(Module& w);       // 5  InertiaTensor
void add_world_rigid_body(Module& w);           // 6  PyRigidBody
void add_world_aabb(Module& w);                 // 7  PyAabb
void add_world_sphere(Module& w);               // 8  PySphere
void add_world_convex_hull(Module& w);          // 9  PyConvexHull
void add_world_material_class(Module& w);       // 10 MaterialClass
void add_world_material(Module& w);             // 11 PyMaterial
void add_world_lbm_config(Module& w);           // 12 PyLbmConfig
void add_world_lbm_grid(Module& w);             // 13 PyLbmGrid
void add_world_sph_config(Module& w);           // 14 PySphConfig
void add_world_sph_sim(Module& w);              // 15 PySphSim
void add_world_fem_bar_element(Module& w);      // 16 FemBarElement
void add_world_fem_assembly(Module& w);         // 17 PyFemAssembly
void add_world_md_binding(Module& w);           // 18 PyMdBinding
void add_world_lbm_binding(Module& w);          // 19 PyLbmBinding
void add_world_fem_binding(Module& w);          // 20 PyFemBinding
void add_world_sph_binding(Module& w);          // 21 PySphBinding
void add_world_material_properties(Module& w);  // 22 MaterialProperties
void add_world_sim_stats(Module& w);            // 23 SimStats
void add_world_material_functions(Module& w);   // 24-26 py_query_material, py_p_wave_speed, py_s_wave_speed
void add_world_quat_functions(Module& w);       // 27-31 quat_normalize ... quat_from_axis_angle

}  // namespace kinetra::python
