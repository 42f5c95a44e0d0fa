// NumPy float64 results through the Python interface (no compile-time NumPy dependency). The
// constructor and the dtype are looked up once; arrays are filled in place through their buffer.
#include <atomic>
#include <cstring>

#include "bind/bind.hpp"

namespace kinetra::bind {
namespace {

struct NumpyRefs {
  PyObject* empty;
  PyObject* float64;
  PyObject* dtype_name;  // ("dtype",), the keyword names of the call
  PyObject* reshape;     // the method's name
};

// Set once per process and kept (sub-interpreters are not supported). A second thread that
// races the first import builds its own and drops it.
std::atomic<NumpyRefs*> g_numpy{nullptr};

NumpyRefs* numpy_refs() {
  NumpyRefs* r = g_numpy.load(std::memory_order_acquire);
  if (r) return r;
  Ref np(PyImport_ImportModule("numpy"));
  Ref empty(PyObject_GetAttrString(np.p, "empty"));
  Ref float64(PyObject_GetAttrString(np.p, "float64"));
  Ref names(Py_BuildValue("(s)", "dtype"));
  Ref reshape(PyUnicode_InternFromString("reshape"));
  auto* made =
      new NumpyRefs{empty.release(), float64.release(), names.release(), reshape.release()};
  NumpyRefs* expected = nullptr;
  if (g_numpy.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
  Py_DECREF(made->empty);
  Py_DECREF(made->float64);
  Py_DECREF(made->dtype_name);
  Py_DECREF(made->reshape);
  delete made;
  return expected;
}

// The reshape failure carries the text of the underlying error as a ValueError.
[[noreturn]] void reshape_failed() {
  if (PyErr_ExceptionMatches(PyExc_ValueError)) throw PyErrSet{};
  PyObject *t, *v, *tb;
  PyErr_Fetch(&t, &v, &tb);
  PyObject* s = v ? PyObject_Str(v) : nullptr;
  Py_XDECREF(t);
  Py_XDECREF(v);
  Py_XDECREF(tb);
  if (s) {
    PyErr_SetObject(PyExc_ValueError, s);
    Py_DECREF(s);
  }
  throw PyErrSet{};
}

}  // namespace

PyObject* new_float64_array(size_t count, double** data) {
  NumpyRefs* np = numpy_refs();
  Ref n(PyLong_FromSize_t(count));
  PyObject* args[] = {n.p, np->float64};
  Ref arr(PyObject_Vectorcall(np->empty, args, 1, np->dtype_name));
  Py_buffer view;
  if (PyObject_GetBuffer(arr.p, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) throw PyErrSet{};
  // The array owns its buffer and keeps it while it lives: the pointer outlasts the view.
  *data = static_cast<double*>(view.buf);
  PyBuffer_Release(&view);
  return arr.release();
}

PyObject* reshape_array(PyObject* arr, const Py_ssize_t* shape, size_t ndim) {
  Ref owner(arr);
  Ref s(PyTuple_New(static_cast<Py_ssize_t>(ndim)));
  for (size_t i = 0; i < ndim; ++i)
    PyTuple_SET_ITEM(s.p, static_cast<Py_ssize_t>(i), PyLong_FromSsize_t(shape[i]));
  PyObject* reshaped = PyObject_CallMethodOneArg(owner.p, numpy_refs()->reshape, s.p);
  if (!reshaped) reshape_failed();
  return reshaped;
}

PyObject* make_ndarray(const NdF64& a) {
  double* buf = nullptr;
  PyObject* arr = new_float64_array(a.data.size(), &buf);
  if (!a.data.empty()) std::memcpy(buf, a.data.data(), a.data.size() * sizeof(double));
  if (a.shape.size() == 1 && static_cast<size_t>(a.shape[0]) == a.data.size()) return arr;
  return reshape_array(arr, a.shape.data(), a.shape.size());
}

}  // namespace kinetra::bind
