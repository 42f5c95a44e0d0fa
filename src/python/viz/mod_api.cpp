// The `viz` submodule: its twenty classes and four functions in registration order.
#include "python/registry.hpp"
#include "python/viz/types.hpp"

namespace kinetra::python {

// Builds the `viz` submodule from the class bindings and the free functions, then attaches it to
// the parent module. Each class is named by its C++ type alone; the Python name and methods come
// from that type's own binding. A new class needs its add_class line here as well as its
// declaration in types.hpp.
void register_viz_module(Module& parent) {
  Module m = Module::create("viz");
  m.add_class<viz::ColormapKind>();
  m.add_class<viz::PyColormap>();
  m.add_class<viz::PyCamera>();
  m.add_class<viz::PyMaterial>();
  m.add_class<viz::PyMeshRenderer>();
  m.add_class<viz::PyParticleRenderer>();
  m.add_class<viz::TransferPoint>();
  m.add_class<viz::PyTransferFunction>();
  m.add_class<viz::PyVolumeRenderer>();
  m.add_class<viz::PySceneNode>();
  m.add_class<viz::PyLight>();
  m.add_class<viz::PySceneGraph>();
  m.add_class<viz::ToneMapping>();
  m.add_class<viz::PyPostProcessor>();
  m.add_class<viz::StressTensor>();
  m.add_class<viz::StressVisOutput>();
  m.add_class<viz::PyStressVisualizer>();
  m.add_class<viz::Streamline>();
  m.add_class<viz::PyStreamlineTracer>();
  m.add_class<viz::PyDebugOverlay>();
  add_viz_functions(m);
  parent.add_submodule(m);
}

}  // namespace kinetra::python
