#include <Python.h>

static PyModuleDef def = {PyModuleDef_HEAD_INIT, "kinetra_bindtest", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr};
PyMODINIT_FUNC PyInit_kinetra_bindtest(void) { return PyModule_Create(&def); }
