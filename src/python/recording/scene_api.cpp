// SceneDescription and SceneBuilder over the scene description document.
#include <optional>

#include "bind/bind.hpp"
#include "engine/common/errors.hpp"
#include "engine/recording/scene.hpp"

namespace kinetra::python {

/// Holds its engine builder until the first `build`.
struct SceneBuilderPy {
  // Empty once the scene has been handed out. The setters and add methods then do nothing, and
  // only another `build` reports the state by throwing.
  std::optional<recording::SceneBuilder> builder;
};

}  // namespace kinetra::python

using kinetra::python::SceneBuilderPy;
using kinetra::recording::SceneDescription;

// The class is bound without a constructor here; a description comes from `from_json` or from the
// `build` method of SceneBuilder.
BIND_CLASS(SceneDescription, "SceneDescription") {
  c.doc("A scene description: settings, bodies and constraints as plain data.");
  c.static_method("from_json(json)", "Reads a scene description document.",
                  [](std::string json) { return SceneDescription::from_json(json); });
  c.method("to_json($self)", "The scene as indented JSON.",
           [](const SceneDescription& s) { return s.to_json(); });
  c.method("body_count($self)", "Number of bodies.",
           [](const SceneDescription& s) { return s.bodies.size(); });
  c.method("constraint_count($self)", "Number of constraints.",
           [](const SceneDescription& s) { return s.constraints.size(); });
  c.method("static_body_count($self)", "Number of static bodies.",
           [](const SceneDescription& s) { return s.static_body_count(); });
  c.method("dynamic_body_count($self)", "Number of dynamic bodies.",
           [](const SceneDescription& s) { return s.dynamic_body_count(); });
  // The ids follow the order of the bodies, so the position in this list is also the position of
  // the body in the scene.
  c.method("body_ids($self)", "The id of every body, in order.",
           [](const SceneDescription& s) { return s.body_ids(); });
  c.method("summary($self)", "A one-line summary.",
           [](const SceneDescription& s) { return s.summary(); });
}

// Settings and bodies can be given in any order before `build`. The methods return nothing to
// Python, so calls cannot be chained.
BIND_CLASS(SceneBuilderPy, "SceneBuilder") {
  c.doc("Assembles a scene of spheres and ground planes and hands it out once.");
  c.ctor("SceneBuilder(name)", [](std::string name) {
    return SceneBuilderPy{kinetra::recording::SceneBuilder(std::move(name))};
  });
  c.method("with_gravity($self, gx, gy, gz)", "Sets the gravity vector.",
           [](SceneBuilderPy& b, double gx, double gy, double gz) {
             // The check matters because dereferencing an empty optional is undefined behaviour;
             // after `build` the call is simply ignored.
             if (b.builder) b.builder->with_gravity(gx, gy, gz);
           });
  c.method("with_dt($self, dt)", "Sets the time step.", [](SceneBuilderPy& b, double dt) {
    if (b.builder) b.builder->with_dt(dt);
  });
  c.method("add_sphere($self, id, x, y, z, radius, is_static)", "Appends a sphere body.",
           [](SceneBuilderPy& b, std::string id, double x, double y, double z, double radius,
              bool is_static) {
             // The id is a parameter of the lambda's own, so it is moved on; the centre and the
             // radius are passed as plain numbers, without a range check here.
             if (b.builder) b.builder->add_sphere(std::move(id), x, y, z, radius, is_static);
           });
  c.method("add_ground_plane($self, id)", "Appends a static ground plane tagged \"ground\".",
           [](SceneBuilderPy& b, std::string id) {
             if (b.builder) b.builder->add_ground_plane(std::move(id));
           });
  c.method("build($self)", "Hands out the scene; the builder is then consumed.",
           [](SceneBuilderPy& b) {
             // Throws instead of returning an empty scene, so a second `build` cannot be mistaken
             // for a scene without bodies.
             if (!b.builder) throw kinetra::RuntimeError("SceneBuilder already consumed");
             kinetra::recording::SceneBuilder taken = std::move(*b.builder);
             // The move leaves the optional engaged, so the reset is needed to mark the builder as
             // consumed. It is done before the engine builds, so a failure there does not make the
             // builder usable again.
             b.builder.reset();
             return taken.build();
           });
}
