// NumPy float64 results through the Python interface (no compile-time NumPy dependency).
#include <cstring>

#include "bind/bind.hpp"

namespace kinetra::bind {

PyObject* make_ndarray(const NdF64& a) {
  Ref np(PyImport_ImportModule("numpy"));
  Ref empty(PyObject_GetAttrString(np.p, "empty"));
  Ref n(PyLong_FromSize_t(a.data.size()));
  Ref args(PyTuple_Pack(1, n.p));
  Ref kwargs(Py_BuildValue("{s:s}", "dtype", "float64"));
  Ref arr(PyObject_Call(empty.p, args.p, kwargs.p));
  Py_buffer view;
  if (PyObject_GetBuffer(arr.p, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) < 0) throw PyErrSet{};
  if (!a.data.empty()) std::memcpy(view.buf, a.data.data(), a.data.size() * sizeof(double));
  PyBuffer_Release(&view);
  if (a.shape.size() == 1 && static_cast<size_t>(a.shape[0]) == a.data.size()) return arr.release();
  Ref shape(PyTuple_New(static_cast<Py_ssize_t>(a.shape.size())));
  for (size_t i = 0; i < a.shape.size(); ++i)
    PyTuple_SET_ITEM(shape.p, static_cast<Py_ssize_t>(i), PyLong_FromSsize_t(a.shape[i]));
  PyObject* reshaped = PyObject_CallMethod(arr.p, "reshape", "(O)", shape.p);
  if (!reshaped) {
    if (PyErr_ExceptionMatches(PyExc_ValueError)) throw PyErrSet{};
    // Any other failure of the reshape is reported as a ValueError with its text.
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
  return reshaped;
}

}  // namespace kinetra::bind
