// Translation of C++ exceptions into Python exceptions at every entry point.
#include <new>
#include <stdexcept>

#include "bind/core.hpp"
#include "engine/common/cancel.hpp"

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

namespace {

// Sets `type` with the exception's whole message (which may hold NUL characters).
void set_message(PyObject* type, const kinetra::Exception& e) {
  const std::string& m = e.message();
  PyObject* msg = PyUnicode_DecodeUTF8(m.data(), static_cast<Py_ssize_t>(m.size()), "replace");
  if (msg) {
    PyErr_SetObject(type, msg);
    Py_DECREF(msg);
  }
}

// The class Python itself gives this error number (OSError's constructor picks it from errno),
// built with the one-argument text and `errno` set; strerror stays None so that str() is the text.
void set_os_error(const kinetra::OsError& e) {
  PyObject* type = PyExc_OSError;
  PyObject* probe = nullptr;
  if (e.error_number() != 0) {
    probe = PyObject_CallFunction(PyExc_OSError, "is", e.error_number(), "");
    if (!probe) return;
    type = reinterpret_cast<PyObject*>(Py_TYPE(probe));
  }
  const std::string& m = e.message();
  PyObject* exc = nullptr;
  if (PyObject* msg =
          PyUnicode_DecodeUTF8(m.data(), static_cast<Py_ssize_t>(m.size()), "replace")) {
    exc = PyObject_CallOneArg(type, msg);
    Py_DECREF(msg);
  }
  if (exc && e.error_number() != 0) {
    PyObject* n = PyLong_FromLong(e.error_number());
    if (!n || PyObject_SetAttrString(exc, "errno", n) < 0) Py_CLEAR(exc);
    Py_XDECREF(n);
  }
  if (exc) {
    PyErr_SetObject(type, exc);
    Py_DECREF(exc);
  }
  Py_XDECREF(probe);
}

}  // namespace

PyObject* translate_current() noexcept {
  try {
    throw;
  } catch (const PyErrSet&) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
  } catch (const TypeError& e) {
    set_message(PyExc_TypeError, e);
  } catch (const BorrowError& e) {
    set_message(PyExc_RuntimeError, e);
  } catch (const kinetra::Error& e) {
    set_message(PyExc_RuntimeError, e);
  } catch (const kinetra::ValueError& e) {
    set_message(PyExc_ValueError, e);
  } catch (const kinetra::KeyError& e) {
    set_message(PyExc_KeyError, e);
  } catch (const kinetra::IndexError& e) {
    set_message(PyExc_IndexError, e);
  } catch (const kinetra::OverflowError& e) {
    set_message(PyExc_OverflowError, e);
  } catch (const kinetra::OsError& e) {
    // One argument, the system's text: not PyErr_SetFromErrno's "[Errno n]" form.
    set_os_error(e);
  } catch (const kinetra::RuntimeError& e) {
    set_message(PyExc_RuntimeError, e);
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const kinetra::Interrupted&) {
    // The cancellation hook stopped a long loop between steps; its error (normally
    // KeyboardInterrupt from a signal handler) is already set.
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
  } catch (const kinetra::Panic& e) {
    if (PyObject* t = panic_type()) set_message(t, e);
  } catch (const std::exception& e) {
    set_panic(e.what());
  } catch (...) {
    set_panic("unknown C++ exception");
  }
  return nullptr;
}

}  // namespace kinetra::bind
