// The submodules and the groups of functions that the module bodies list (module.cpp and the
// `world` submodule). Each adds its items to the module it is given, in its fixed order, and
// throws on the first failure (a Python error is then set); the _api.cpp file that owns it
// defines it. Classes need no entry here: a module's list names them directly.
#pragma once

namespace kinetra::bind {
class Module;
}

namespace kinetra::python {

using bind::Module;

// Submodules of `kinetra`: each creates its module, fills it and attaches it to `parent`.
void register_analytics_module(Module& parent);
void register_constraints_module(Module& parent);
void register_fem_module(Module& parent);
void register_geometry_module(Module& parent);
void register_io_module(Module& parent);
void register_lbm_module(Module& parent);
void register_materials_module(Module& parent);
void register_md_module(Module& parent);
void register_rigid_module(Module& parent);
void register_sph_module(Module& parent);
void register_vehicle_module(Module& parent);
void register_viz_module(Module& parent);
void register_world_module(Module& parent);

// Functions of `kinetra`: lerp, lerp3, exp_decay, exp_decay3, remap, smoothstep.
void add_interpolation_functions(Module& m);

// Functions of `world`: py_query_material, py_p_wave_speed, py_s_wave_speed.
void add_world_material_functions(Module& w);
// Functions of `world`: quat_normalize ... quat_from_axis_angle.
void add_world_quat_functions(Module& w);

}  // namespace kinetra::python
