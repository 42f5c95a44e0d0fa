// geometry.PyGeometryTransform and geometry.PyMeshQuality.
#include "python/geometry/types.hpp"

using kinetra::geometry::PyGeometryTransform;
using kinetra::geometry::PyMeshQuality;
using kinetra::geometry::PyTriangleMesh;
using Seq = std::vector<double>;

// Exposes a similarity transform and triangle quality measures to Python. The transform starts as
// the identity, its setters fill in the parts, and it is then applied to single points or to a
// whole mesh. The quality object is computed from a mesh in one step, and its lists and summaries
// are read afterwards.
BIND_CLASS(kinetra::geometry::PyGeometryTransform, "PyGeometryTransform") {
  // The order affects the result: with scale 2, a counterclockwise quarter turn about z and
  // translation (1, 0, 0), the point (1, 0, 0) goes to (2, 0, 0), then (0, 2, 0), then (1, 2, 0).
  c.doc(
      "A similarity transform: uniform scale, then rotation about an axis through the origin, "
      "then translation.");
  c.static_method("identity()", "The identity transform.",
                  [] { return PyGeometryTransform::identity(); });
  // Replaces the translation and does not add to it. In a chain such as
  // g.translate(t).rotate(axis, angle), the rotation is set on the returned copy, so g itself
  // receives only the translation.
  c.method("translate($self, t)",
           "Set the translation (from the first three values) and return a copy.",
           [](PyGeometryTransform& g, const Seq& t) { return g.translate(t); });
  c.method(
      "rotate($self, axis, angle)",
      "Set the rotation axis (normalised) and angle in radians, and return a copy.",
      [](PyGeometryTransform& g, const Seq& axis, double angle) { return g.rotate(axis, angle); });
  c.method("with_scale($self, s)", "Set the scale and return a copy.",
           [](PyGeometryTransform& g, double s) { return g.with_scale(s); });
  c.method("apply_point($self, p)", "The image of the point.",
           [](const PyGeometryTransform& g, const Seq& p) { return g.apply_point(p); });
  // The transform is unchanged but the mesh is overwritten, so calling this twice applies the
  // transform twice.
  c.method("apply_to_mesh($self, mesh)",
           "Transform every vertex of the mesh in place and recompute its normals.",
           [](const PyGeometryTransform& g, PyTriangleMesh& m) { g.apply_to_mesh(m); });
  c.method("get_translation($self)", "The translation.",
           [](const PyGeometryTransform& g) { return g.translation; });
  c.method("get_axis($self)", "The rotation axis.",
           [](const PyGeometryTransform& g) { return g.axis; });
  c.field("angle", &PyGeometryTransform::angle, "Rotation angle in radians.");
  c.field("scale", &PyGeometryTransform::scale, "Uniform scale factor.");
}

BIND_CLASS(kinetra::geometry::PyMeshQuality, "PyMeshQuality") {
  c.doc("Per-triangle quality measures of a mesh, taken when computed.");
  // The mesh is only read, and later edits to it do not show in the result; compute again after
  // changing it.
  c.static_method("compute(mesh)", "Measure every triangle of the mesh.",
                  [](const PyTriangleMesh& m) { return PyMeshQuality::compute(m); });
  // Ratios 1, 5 and 2 with n = 2 give the indices 1 and 2.
  c.method("worst_elements($self, n)",
           "The indices of at most n triangles with the largest aspect ratios, worst first.",
           [](const PyMeshQuality& q, uint64_t n) { return q.worst_elements(n); });
  // Infinite ratios are left out so that one degenerate triangle does not swamp the mean: 1, 3 and
  // infinity give 2.
  c.method("mean_aspect_ratio($self)", "The mean of the finite aspect ratios (0.0 if none).",
           [](const PyMeshQuality& q) { return q.mean_aspect_ratio(); });
  // An equilateral triangle of side 1 has inradius 1 / (2 sqrt(3)), which makes the divisor 1.
  c.field("aspect_ratios", &PyMeshQuality::aspect_ratios,
          "Longest edge over 2 sqrt(3) inradius; 1 for an equilateral triangle.",
          kinetra::bind::readonly);
  c.field("jacobians", &PyMeshQuality::jacobians, "Twice the triangle area.",
          kinetra::bind::readonly);
  // Only one corner is measured, so listing the same triangle from another vertex can change the
  // value.
  c.field("skewness", &PyMeshQuality::skewness,
          "Deviation of the first corner's angle from 60 degrees, 0 to 1.",
          kinetra::bind::readonly);
  c.field("areas", &PyMeshQuality::areas, "Triangle areas.", kinetra::bind::readonly);
}
