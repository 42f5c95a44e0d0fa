// Binding types of the `viz` submodule that several files take as arguments or register.
#pragma once

#include "bind/bind.hpp"
#include "engine/viz/colormap.hpp"
#include "engine/viz/debug_overlay.hpp"
#include "engine/viz/mesh_gen.hpp"
#include "engine/viz/post_process.hpp"
#include "engine/viz/rasterizer.hpp"
#include "engine/viz/scene_graph.hpp"
#include "engine/viz/streamline.hpp"
#include "engine/viz/stress.hpp"
#include "engine/viz/volume.hpp"

namespace kinetra::python {

/// The four module functions of `viz`, in registration order.
void add_viz_functions(bind::Module& m);

}  // namespace kinetra::python

// Makes these types known to the binding layer in each file that includes this header, so a class
// bound in one file can be used in another. The renderers, for example, take a PyColormap
// argument, and register_viz_module passes all of these types to add_class. The list stands at
// global scope with full names, after the namespace above has closed. It follows the registration
// order, which makes a missing entry easy to spot.
KINETRA_BIND_DECLARE(kinetra::viz::ColormapKind)
KINETRA_BIND_DECLARE(kinetra::viz::PyColormap)
KINETRA_BIND_DECLARE(kinetra::viz::PyCamera)
KINETRA_BIND_DECLARE(kinetra::viz::PyMaterial)
KINETRA_BIND_DECLARE(kinetra::viz::PyMeshRenderer)
KINETRA_BIND_DECLARE(kinetra::viz::PyParticleRenderer)
KINETRA_BIND_DECLARE(kinetra::viz::TransferPoint)
KINETRA_BIND_DECLARE(kinetra::viz::PyTransferFunction)
KINETRA_BIND_DECLARE(kinetra::viz::PyVolumeRenderer)
KINETRA_BIND_DECLARE(kinetra::viz::PySceneNode)
KINETRA_BIND_DECLARE(kinetra::viz::PyLight)
KINETRA_BIND_DECLARE(kinetra::viz::PySceneGraph)
KINETRA_BIND_DECLARE(kinetra::viz::ToneMapping)
KINETRA_BIND_DECLARE(kinetra::viz::PyPostProcessor)
KINETRA_BIND_DECLARE(kinetra::viz::StressTensor)
KINETRA_BIND_DECLARE(kinetra::viz::StressVisOutput)
KINETRA_BIND_DECLARE(kinetra::viz::PyStressVisualizer)
KINETRA_BIND_DECLARE(kinetra::viz::Streamline)
KINETRA_BIND_DECLARE(kinetra::viz::PyStreamlineTracer)
KINETRA_BIND_DECLARE(kinetra::viz::PyDebugOverlay)
