// Placeholder entry point until the binding layer lands.
#include <Python.h>

static PyModuleDef kinetra_def = {PyModuleDef_HEAD_INIT, "kinetra", "Kinetra Python extension module.", 0,
                                  nullptr, nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit_kinetra(void) {
  PyObject* m = PyModule_Create(&kinetra_def);
  if (m && PyModule_AddStringConstant(m, "__version__", "0.1.2") < 0) {
    Py_DECREF(m);
    return nullptr;
  }
  return m;
}
