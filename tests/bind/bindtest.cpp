// kinetra_bindtest: a test-only module with one probe file per feature of the binding layer
// (classes, conversions, borrows, enums, errors, copy counting), plus small probes of the shared
// number texts and the JSON writer. Never installed. This file is the module's list.
#include <string>

#include "bind/bind.hpp"
#include "probes.hpp"

KINETRA_BIND_FORWARD_ENUM(bt, Shade)
KINETRA_BIND_FORWARD(struct, bt, Holder)
KINETRA_BIND_FORWARD(struct, bt, Cell)
KINETRA_BIND_FORWARD(struct, bt, Doc)
KINETRA_BIND_FORWARD(struct, bt, NoCtor)
KINETRA_BIND_FORWARD(struct, bt, Bus)
KINETRA_BIND_FORWARD(struct, bt, Model)

namespace bt {
namespace {

using kinetra::bind::Module;

void module_body(Module& m) {
  m.add_class<Point>();
  m.add_class<Color>();
  m.add_class<Shade>();
  m.add_class<Holder>();
  m.add_class<Cell>();
  m.add_class<Doc>();
  m.add_class<NoCtor>();
  m.add_class<Bus>();
  m.add_class<Model>();
  add_conversions(m);
  add_results(m);
  add_errors(m);
  add_texts(m);
  add_broken_class(m);
  add_counting(m);
  Module inner = Module::create("inner");
  inner.add_class<Shade>();  // the same class object as at the top level
  inner.add_function("hello()", "", [] { return std::string("hi"); });
  m.add_submodule(inner);
}

}  // namespace
}  // namespace bt

extern "C" __attribute__((visibility("default"))) PyObject* PyInit_kinetra_bindtest(void) {
  return kinetra::bind::init_module<&bt::module_body>("kinetra_bindtest",
                                                      "Probes of the binding layer (tests only).");
}
