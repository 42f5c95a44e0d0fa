// `viz` renderers, materials, transfer functions, the scene graph, camera, lights and functions.
#include <tuple>

#include "python/viz/types.hpp"

namespace v = kinetra::viz;
using Vec = std::array<double, 3>;
using Rgba = std::array<double, 4>;

// Exposes cameras, materials, renderers, transfer functions, lights and the scene graph to Python,
// along with the mesh and colour helpers. Most lambdas only take converted arguments and forward
// them to the engine type, moving vectors and strings they own. Objects are joined by copying, so
// a scene graph does not follow later edits to a renderer it was given. The mesh generators return
// plain arrays, and their vertices and indices can be passed on to PyMeshRenderer.
BIND_CLASS(kinetra::viz::PyCamera, "PyCamera") {
  using v::PyCamera;
  c.doc("Eye position and target, moved by orbit, pan and zoom (y up).");
  c.ctor("PyCamera(position, target)",
         [](Vec position, Vec target) { return PyCamera::make(position, target); });
  // The eye starts sqrt(25 + 100), about 11.18, from its target.
  c.static_method("default_perspective()", "A camera at (0, 5, 10) aimed at the origin.",
                  [] { return PyCamera::default_perspective(); });
  // The limit of 1.5 lies just short of a quarter turn (about 1.571), which keeps the eye off the
  // vertical axis, where the view would line up with the y up direction. From a pitch of 1.4, a
  // delta of 0.3 ends at 1.5, not 1.7.
  c.method("orbit($self, delta_yaw, delta_pitch)",
           "Rotate the eye around the target (radians); pitch stays within [-1.5, 1.5].",
           [](PyCamera& cam, double dy, double dp) { cam.orbit(dy, dp); });
  // Both points get the same offset, so view direction and distance stay as they were.
  c.method("pan($self, offset)", "Move eye and target by offset.",
           [](PyCamera& cam, Vec o) { cam.pan(o); });
  // A factor below 1 moves closer: 0.5 takes the default camera from about 11.18 to about 5.59.
  c.method("zoom($self, factor)", "Scale the eye's distance from the target by factor.",
           [](PyCamera& cam, double f) { cam.zoom(f); });
  c.method("look_at($self, target)", "Aim at a new target; the eye stays.",
           [](PyCamera& cam, Vec t) { cam.look_at(t); });
  c.method("view_direction($self)", "Unit vector from the eye to the target.",
           [](const PyCamera& cam) { return cam.view_direction(); });
  c.method("distance_to_target($self)", "Distance from the eye to the target.",
           [](const PyCamera& cam) { return cam.distance_to_target(); });
}

BIND_CLASS(kinetra::viz::PyMaterial, "PyMaterial") {
  using v::PyMaterial;
  c.doc("Surface material of a rendered mesh: a base colour (r, g, b, a).");
  c.ctor("PyMaterial(base_color)", [](Rgba base) { return PyMaterial::with_color(base); });
  c.static_method("red()", "Opaque red.", [] { return PyMaterial::red(); });
  c.static_method("blue()", "Opaque blue (0, 0.3, 1).", [] { return PyMaterial::blue(); });
  c.static_method("silver()", "Metallic light grey.", [] { return PyMaterial::silver(); });
}

BIND_CLASS(kinetra::viz::PyMeshRenderer, "PyMeshRenderer") {
  using v::PyMeshRenderer;
  c.doc(
      "A triangle mesh (flat vertex positions, index triples) with smooth vertex normals and "
      "a material, rendered in software to RGBA bytes.");
  // Vertices hold three doubles each, while indices count vertices and not doubles: index 2 means
  // the values at 6, 7 and 8. A square of two triangles therefore needs 12 doubles and 6 indices.
  c.ctor("PyMeshRenderer(vertices, indices, material)",
         [](std::vector<double> vertices, std::vector<uint32_t> indices,
            const v::PyMaterial& material) {
           return PyMeshRenderer(std::move(vertices), std::move(indices), material);
         });
  c.method("vertex_count($self)", "Number of vertices.",
           [](const PyMeshRenderer& r) { return r.vertex_count(); });
  c.method("triangle_count($self)", "Number of triangles.",
           [](const PyMeshRenderer& r) { return r.triangle_count(); });
  // Since the colormap is copied, editing it later does not recolour the mesh; call this again for
  // that.
  c.method("apply_colormap($self, scalars, colormap)",
           "Colour the vertices by per-vertex scalars through a copy of colormap.",
           [](PyMeshRenderer& r, std::vector<double> scalars, const v::PyColormap& cm) {
             r.apply_colormap(std::move(scalars), cm);
           });
  c.method("recompute_normals($self)", "Recompute the smooth vertex normals.",
           [](PyMeshRenderer& r) { r.recompute_normals(); });
  // The result has width * height * 4 bytes, so 640 x 480 gives 1,228,800. Pixel (x, y), with y
  // counted from the top, starts at byte 4 * (y * width + x). The renderer is taken as const, so
  // one mesh can be rendered at several sizes.
  c.method("render_to_buffer($self, width, height, background)",
           "Render to width x height RGBA bytes, rows top first, over the background colour "
           "(four integers 0 to 255).",
           [](const PyMeshRenderer& r, uint32_t width, uint32_t height,
              std::array<uint8_t, 4> background) {
             // The wrapper marks the pixels for return as a Python bytes object and not as a list
             // of integers.
             return kinetra::bind::Bytes{r.render(width, height, background)};
           });
}

BIND_CLASS(kinetra::viz::PyParticleRenderer, "PyParticleRenderer") {
  using v::PyParticleRenderer;
  c.doc("Particle positions (flat x, y, z) with a radius and a colour per particle.");
  c.ctor("PyParticleRenderer(positions)",
         [](std::vector<double> positions) { return PyParticleRenderer(std::move(positions)); });
  c.method("particle_count($self)", "Number of particles.",
           [](const PyParticleRenderer& p) { return p.particle_count(); });
  c.method("set_uniform_radius($self, radius)", "Give every particle the same radius.",
           [](PyParticleRenderer& p, double radius) { p.set_uniform_radius(radius); });
  // A short list is accepted: with three particles and scalars [0.2, 0.9], the third particle gets
  // the colour for 0.0.
  c.method("set_colors_from_scalars($self, scalars, colormap)",
           "Colour the particles by scalars through a copy of colormap (missing scalars count "
           "as 0.0).",
           [](PyParticleRenderer& p, std::vector<double> scalars, const v::PyColormap& cm) {
             p.set_colors_from_scalars(scalars, cm);
           });
}

BIND_CLASS(kinetra::viz::TransferPoint, "TransferPoint") {
  c.doc("One control point of a transfer function: a colour at a scalar value.");
}

BIND_CLASS(kinetra::viz::PyTransferFunction, "PyTransferFunction") {
  using v::PyTransferFunction;
  c.doc("Maps a scalar to RGBA by linear blending between control points.");
  c.static_method("simple(low_color, high_color)",
                  "low_color at 0.0 blending into high_color at 1.0.",
                  [](Rgba low, Rgba high) { return PyTransferFunction::simple(low, high); });
  // Each channel is blended on its own, alpha included. With simple((0, 0, 0, 0), (1, 0.5, 0, 1)),
  // t = 0.25 gives [0.25, 0.125, 0, 0.25].
  c.method("sample($self, t)", "Colour [r, g, b, a] at t.",
           [](const PyTransferFunction& f, double t) { return f.sample(t); });
}

BIND_CLASS(kinetra::viz::PyVolumeRenderer, "PyVolumeRenderer") {
  using v::PyVolumeRenderer;
  c.doc("A 3-D scalar grid (x fastest) with its bounds and transfer function.");
  c.ctor("PyVolumeRenderer(data, dims, bounds, transfer_function)",
         [](std::vector<double> data, std::array<uint32_t, 3> dims, std::array<double, 6> bounds,
            v::PyTransferFunction tf) {
           // The braces fill the renderer in the order data, dims, bounds, transfer function, so
           // this order has to follow the type's own.
           return PyVolumeRenderer{std::move(data), dims, bounds, std::move(tf)};
         });
  // With x fastest, a voxel's place in the data is ix + nx * (iy + ny * iz). For dims (4, 3, 2),
  // voxel (1, 2, 1) is at 1 + 4 * (2 + 3 * 1) = 21 of 24.
  c.method("sample_at($self, ix, iy, iz)",
           "The scalar of voxel (ix, iy, iz), or 0.0 past the end of the data.",
           [](const PyVolumeRenderer& r, uint32_t ix, uint32_t iy, uint32_t iz) {
             return r.sample_at(ix, iy, iz);
           });
  c.method("voxel_count($self)", "nx * ny * nz.",
           [](const PyVolumeRenderer& r) { return r.voxel_count(); });
}

BIND_CLASS(kinetra::viz::PySceneNode, "PySceneNode") {
  using v::PySceneNode;
  c.doc("A scene-graph node: id, label, visibility and transform.");
  c.static_method(
      "identity(id, label)", "A visible node with the identity transform.",
      [](uint32_t id, std::string label) { return PySceneNode::identity(id, std::move(label)); });
}

BIND_CLASS(kinetra::viz::PyLight, "PyLight") {
  using v::PyLight;
  c.doc("A point or directional light.");
  c.static_method("point(position, color, intensity)", "A point light.",
                  [](Vec position, Vec color, double intensity) {
                    return PyLight::point(position, color, intensity);
                  });
  c.static_method("directional(direction, color, intensity)", "A directional light.",
                  [](Vec direction, Vec color, double intensity) {
                    return PyLight::directional(direction, color, intensity);
                  });
}

BIND_CLASS(kinetra::viz::PySceneGraph, "PySceneGraph") {
  using v::PySceneGraph;
  c.doc("A flat list of scene nodes with stored copies of renderers and lights.");
  c.ctor("PySceneGraph()", [] { return PySceneGraph{}; });
  c.method("add_node($self, label)", "Add a node; returns its id.",
           [](PySceneGraph& g, std::string label) { return g.add_node(std::move(label)); });
  // The copy is appended beside its node id, so a second mesh for the same id is stored next to
  // the first and does not replace it. Finish colouring the mesh before adding it, as later
  // changes to the original stay outside the graph.
  c.method("add_mesh($self, node_id, mesh)", "Store a copy of mesh for node_id.",
           [](PySceneGraph& g, uint32_t id, const v::PyMeshRenderer& mesh) {
             g.meshes.emplace_back(id, mesh);
           });
  c.method("add_particles($self, node_id, particles)", "Store a copy of particles for node_id.",
           [](PySceneGraph& g, uint32_t id, const v::PyParticleRenderer& p) {
             g.particles.emplace_back(id, p);
           });
  c.method("add_light($self, light)", "Store a copy of light.",
           [](PySceneGraph& g, const v::PyLight& l) { g.lights.push_back(l); });
  c.method("set_visible($self, node_id, visible)", "Show or hide a node.",
           [](PySceneGraph& g, uint32_t id, bool visible) { g.set_visible(id, visible); });
  c.method("set_translation($self, node_id, translation)", "Set a node's translation.",
           [](PySceneGraph& g, uint32_t id, Vec t) { g.set_translation(id, t); });
  // Hidden nodes are left out here but still counted by node_count: of three nodes with one
  // hidden, this returns two ids and node_count returns 3.
  c.method("traverse_visible($self)", "Ids of the visible nodes, in order of creation.",
           [](const PySceneGraph& g) { return g.traverse_visible(); });
  c.method("node_count($self)", "Number of nodes.",
           [](const PySceneGraph& g) { return g.nodes.size(); });
}

namespace kinetra::python {

namespace {
// Takes the mesh as an rvalue so that its three arrays are moved and not copied. The order
// vertices, normals, indices is what Python callers unpack, so it must not change.
std::tuple<std::vector<double>, std::vector<double>, std::vector<uint32_t>> as_tuple(
    v::GeneratedMesh&& g) {
  return {std::move(g.vertices), std::move(g.normals), std::move(g.indices)};
}
}  // namespace

void add_viz_functions(bind::Module& m) {
  // A hue of 1/3 is a third of a turn, so (1/3, 1, 1) gives green. The third parameter is named
  // val because v is the namespace alias here.
  m.add_function("hsv_to_rgb(h, s, v)",
                 "RGB of an HSV colour (h in turns, s and v as fractions), without clamping.",
                 [](double h, double s, double val) { return v::hsv_to_rgb(h, s, val); });
  m.add_function("compute_normals_from_mesh(vertices, indices)",
                 "Area-weighted smooth vertex normals of a flat triangle mesh.",
                 [](std::vector<double> vertices, std::vector<uint32_t> indices) {
                   return v::compute_normals_from_mesh(vertices, indices);
                 });
  m.add_function("generate_sphere_mesh(radius, lat_segments, lon_segments)",
                 "UV sphere as (vertices, normals, indices).",
                 [](double radius, uint32_t lat, uint32_t lon) {
                   return as_tuple(v::generate_sphere_mesh(radius, lat, lon));
                 });
  // Half-extents reach from the centre to each face: (1, 1, 1) makes a box 2 units wide.
  m.add_function("generate_box_mesh(half_extents)", "Box as (vertices, normals, indices).",
                 [](Vec he) { return as_tuple(v::generate_box_mesh(he)); });
}

}  // namespace kinetra::python
