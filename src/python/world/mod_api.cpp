// The `world` submodule: its items in registration order.
#include "bind/bind.hpp"
#include "python/registry.hpp"

namespace kinetra::python {

void register_world_module(Module& parent) {
  Module w = Module::create("world");
  add_world_physics_world(w);    // 1
  add_world_constraint_type(w);  // 2
  add_world_constraint(w);       // 3
  add_world_contact_pair(w);     // 4
  add_world_inertia_tensor(w);   // 5
  add_world_rigid_body(w);       // 6
  add_world_aabb(w);             // 7
  add_world_sphere(w);           // 8
  add_world_convex_hull(w);      // 9
  add_world_material_class(w);  // 10
  add_world_material(w);  // 11
  add_world_lbm_config(w);  // 12
  add_world_lbm_grid(w);    // 13
  add_world_sph_config(w);  // 14
  add_world_sph_sim(w);     // 15
  add_world_fem_bar_element(w);  // 16
  add_world_fem_assembly(w);  // 17
  add_world_md_binding(w);  // 18
  add_world_lbm_binding(w);  // 19
  add_world_fem_binding(w);  // 20
  add_world_sph_binding(w);  // 21
  add_world_material_properties(w);  // 22
  add_world_sim_stats(w);  // 23
  add_world_material_functions(w);  // 24-26
  add_world_quat_functions(w);  // 27-31
  parent.add_submodule(w);
}

}  // namespace kinetra::python
