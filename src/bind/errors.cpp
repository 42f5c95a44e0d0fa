// Translation of C++ exceptions into Python exceptions at every entry point.
#include <new>
#include <stdexcept>

#include "bind/core.hpp"

namespace kinetra::bind {

PyObject* panic_type() {
  static PyObject* type = nullptr;
  if (!type) {
    type = PyErr_NewExceptionWithDoc(
        "builtins.PanicException",
        "Raised when an operation fails in a way that the caller cannot recover from.",
        PyExc_BaseException, nullptr);
    if (type) PyObject_SetAttrString(type, "__name__", PyUnicode_FromString("PanicException"));
  }
  return type;
}

const char* type_name(PyObject* o) { return Py_TYPE(o)->tp_name; }

void raise(PyObject* exc_type, const std::string& message) {
  PyErr_SetString(exc_type, message.c_str());
  throw PyErrSet{};
}

namespace {

// Fetches the pending exception's message as a UTF-8 string; clears it.
std::string take_message(PyObject** type_out) {
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* exc = PyErr_GetRaisedException();
  *type_out = exc ? Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(exc))) : nullptr;
  PyObject* value = exc;
#else
  PyObject *type, *value, *tb;
  PyErr_Fetch(&type, &value, &tb);
  PyErr_NormalizeException(&type, &value, &tb);
  Py_XDECREF(tb);
  *type_out = type;
#endif
  std::string msg;
  if (value) {
    PyObject* s = PyObject_Str(value);
    if (s) {
      Py_ssize_t n = 0;
      const char* c = PyUnicode_AsUTF8AndSize(s, &n);
      if (c) msg.assign(c, static_cast<size_t>(n));
      Py_DECREF(s);
    }
    PyErr_Clear();
    Py_DECREF(value);
  }
  return msg;
}

void set_panic(const char* what) {
  PyObject* t = panic_type();
  if (t) PyErr_SetString(t, what);
}

}  // namespace

void rethrow_named(const char* name) {
  if (PyErr_Occurred() && PyErr_ExceptionMatches(PyExc_TypeError)) {
    PyObject* type = nullptr;
    std::string msg = take_message(&type);
    Py_XDECREF(type);
    PyErr_SetString(PyExc_TypeError, (std::string("argument '") + name + "': " + msg).c_str());
  }
  throw PyErrSet{};
}

PyObject* translate_current() noexcept {
  try {
    throw;
  } catch (const PyErrSet&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
  } catch (const TypeError& e) {
    PyErr_SetString(PyExc_TypeError, e.what());
  } catch (const BorrowError& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (const kinetra::Error& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (const kinetra::ValueError& e) {
    PyErr_SetString(PyExc_ValueError, e.what());
  } catch (const kinetra::KeyError& e) {
    PyObject* msg = PyUnicode_FromString(e.what());
    if (msg) {
      PyErr_SetObject(PyExc_KeyError, msg);
      Py_DECREF(msg);
    }
  } catch (const kinetra::IndexError& e) {
    PyErr_SetString(PyExc_IndexError, e.what());
  } catch (const kinetra::OverflowError& e) {
    PyErr_SetString(PyExc_OverflowError, e.what());
  } catch (const kinetra::OsError& e) {
    // One argument, the system's text: not PyErr_SetFromErrno's "[Errno n]" form.
    PyObject* msg = PyUnicode_FromString(e.what());
    if (msg) {
      PyErr_SetObject(PyExc_OSError, msg);
      Py_DECREF(msg);
    }
  } catch (const kinetra::RuntimeError& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const kinetra::Panic& e) {
    set_panic(e.what());
  } catch (const std::exception& e) {
    set_panic(e.what());
  } catch (...) {
    set_panic("unknown C++ exception");
  }
  return nullptr;
}

}  // namespace kinetra::bind
