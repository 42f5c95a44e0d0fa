// Binding types of the `geometry` submodule that several files take as arguments or register.
#pragma once

#include "bind/bind.hpp"
#include "engine/geometry/bvh.hpp"
#include "engine/geometry/heightfield.hpp"
#include "engine/geometry/mesh_quality.hpp"
#include "engine/geometry/point_cloud.hpp"
#include "engine/geometry/shapes.hpp"
#include "engine/geometry/spatial_hash.hpp"
#include "engine/geometry/triangle_mesh.hpp"

namespace kinetra::python {

/// `geometry.PyCsg`: static methods only.
struct PyCsg {};

/// The four module functions, in registration order.
void add_geometry_functions(bind::Module& m);

}  // namespace kinetra::python

KINETRA_BIND_DECLARE(kinetra::geometry::PyShapeWrapper)
KINETRA_BIND_DECLARE(kinetra::geometry::PyConvexHull)
KINETRA_BIND_DECLARE(kinetra::geometry::PyTriangleMesh)
KINETRA_BIND_DECLARE(kinetra::python::PyCsg)
KINETRA_BIND_DECLARE(kinetra::geometry::PyHeightfield)
KINETRA_BIND_DECLARE(kinetra::geometry::PySpatialHash)
KINETRA_BIND_DECLARE(kinetra::geometry::PyAabb)
KINETRA_BIND_DECLARE(kinetra::geometry::PyBvhNode)
KINETRA_BIND_DECLARE(kinetra::geometry::PyBvh)
KINETRA_BIND_DECLARE(kinetra::geometry::PyPointCloud)
KINETRA_BIND_DECLARE(kinetra::geometry::PyGeometryTransform)
KINETRA_BIND_DECLARE(kinetra::geometry::PyMeshQuality)
