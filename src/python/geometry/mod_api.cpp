// The `geometry` submodule: its twelve classes and four functions in registration order.
#include "bind/bind.hpp"
#include "python/geometry/types.hpp"
#include "python/registry.hpp"

namespace kinetra::python {

// Builds the geometry submodule in a local Module: the class bindings go in first, then the free
// functions, some of which take or return those classes, and the filled module is attached to the
// parent as the last step.
void register_geometry_module(Module& parent) {
  Module m = Module::create("geometry");
  m.add_class<geometry::PyShapeWrapper>();
  m.add_class<geometry::PyConvexHull>();
  m.add_class<geometry::PyTriangleMesh>();
  m.add_class<PyCsg>();
  m.add_class<geometry::PyHeightfield>();
  m.add_class<geometry::PySpatialHash>();
  m.add_class<geometry::PyAabb>();
  m.add_class<geometry::PyBvhNode>();
  m.add_class<geometry::PyBvh>();
  m.add_class<geometry::PyPointCloud>();
  m.add_class<geometry::PyGeometryTransform>();
  m.add_class<geometry::PyMeshQuality>();
  add_geometry_functions(m);
  parent.add_submodule(m);
}

}  // namespace kinetra::python
