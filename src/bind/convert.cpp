// Conversions of scalars and the common containers, compiled once.
#include <climits>
#include <cstring>
#include <limits>

#include "bind/bind.hpp"
#include "engine/common/narrow.hpp"

namespace kinetra::bind {
namespace {

// Turns Python arguments into C++ values and C++ results back into Python objects, with a load
// overload per target type and a cast overload per result type. Integer loads go through two
// range-checked helpers, and most container loads end in load_vector, which comes back to load for
// its elements. A PyErrSet exception means the Python error is already set; the checks made here
// throw TypeError or ValueError with their own text. The containers are built in a local and moved
// to the output last, so a failed load leaves the caller's container as it was. A successful cast
// gives the caller a new reference.
[[noreturn]] void type_error(const std::string& m) { throw TypeError(m); }

unsigned long long load_unsigned(PyObject* o, unsigned long long max) {
  PyObject* idx = PyNumber_Index(o);  // refuses float and str with TypeError
  if (!idx) throw PyErrSet{};
  Ref ref(idx);
  unsigned long long v = PyLong_AsUnsignedLongLong(idx);
  // All bits set is also what ULLONG_MAX itself converts to, so only a pending exception marks a
  // failure.
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    if (PyErr_ExceptionMatches(PyExc_OverflowError)) {
      // A negative int and one that is too big both arrive as OverflowError. The error is cleared
      // first because the comparison below must not run with an exception pending; then -5 gets
      // the "negative" message and 2**64 the "too big" one.
      PyErr_Clear();
      Ref zero(PyLong_FromLong(0));
      int neg = PyObject_RichCompareBool(idx, zero.p, Py_LT);
      if (neg < 0) throw PyErrSet{};
      if (neg) raise(PyExc_OverflowError, "can't convert negative int to unsigned");
      raise(PyExc_OverflowError, "int too big to convert");
    }
    throw PyErrSet{};
  }
  if (v > max) raise(PyExc_OverflowError, "int too big to convert");
  return v;
}

// Accepts lo..hi inclusive. A value outside long long sets the overflow flag without raising,
// while a narrower target is caught by the bounds: 2147483648 fits in v but exceeds INT32_MAX.
long long load_signed(PyObject* o, long long lo, long long hi) {
  PyObject* idx = PyNumber_Index(o);
  if (!idx) throw PyErrSet{};
  Ref ref(idx);
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(idx, &overflow);
  if (v == -1 && PyErr_Occurred()) throw PyErrSet{};
  if (overflow || v < lo || v > hi) raise(PyExc_OverflowError, "int too big to convert");
  return v;
}

}  // namespace

void load(PyObject* o, double& out) {
  // An exact float can be read without a call that might run Python code or fail.
  if (PyFloat_CheckExact(o)) {
    out = PyFloat_AS_DOUBLE(o);
    return;
  }
  double v = PyFloat_AsDouble(o);  // ints, __float__, __index__, NumPy scalars
  // -1.0 is a valid value as well as the error return, so the exception state decides.
  if (v == -1.0 && PyErr_Occurred()) throw PyErrSet{};
  out = v;
}

void load(PyObject* o, float& out) {
  double d;
  load(o, d);
  out = narrow_to_f32(d);  // beyond the f32 range: +-inf
}

// Strict on purpose of type: the ints 0 and 1, None and other truthy objects are refused with
// TypeError.
void load(PyObject* o, bool& out) {
  if (o == Py_True) {
    out = true;
    return;
  }
  if (o == Py_False) {
    out = false;
    return;
  }
  // Matching by type name recognises NumPy's scalar under either of its names without needing
  // NumPy's headers or an import.
  const char* tn = Py_TYPE(o)->tp_name;
  if (std::strcmp(tn, "numpy.bool_") == 0 || std::strcmp(tn, "numpy.bool") == 0) {
    int t = PyObject_IsTrue(o);
    if (t < 0) throw PyErrSet{};
    out = t != 0;
    return;
  }
  type_error(std::string("expected bool, got ") + type_name(o));
}

void load(PyObject* o, uint8_t& out) { out = static_cast<uint8_t>(load_unsigned(o, UINT8_MAX)); }
void load(PyObject* o, uint16_t& out) { out = static_cast<uint16_t>(load_unsigned(o, UINT16_MAX)); }
void load(PyObject* o, uint32_t& out) { out = static_cast<uint32_t>(load_unsigned(o, UINT32_MAX)); }
void load(PyObject* o, unsigned long& out) {
  out = static_cast<unsigned long>(load_unsigned(o, ULONG_MAX));
}
void load(PyObject* o, unsigned long long& out) { out = load_unsigned(o, ULLONG_MAX); }
void load(PyObject* o, int32_t& out) {
  out = static_cast<int32_t>(load_signed(o, INT32_MIN, INT32_MAX));
}
void load(PyObject* o, long& out) { out = static_cast<long>(load_signed(o, LONG_MIN, LONG_MAX)); }
void load(PyObject* o, long long& out) { out = load_signed(o, LLONG_MIN, LLONG_MAX); }

void load(PyObject* o, std::string& out) {
  if (!PyUnicode_Check(o)) type_error(std::string("expected str, got ") + type_name(o));
  Py_ssize_t n = 0;
  // The buffer belongs to the str object, so it is copied. Using the returned length keeps
  // embedded NUL characters; a lone surrogate cannot be encoded and raises.
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (!s) throw PyErrSet{};
  out.assign(s, static_cast<size_t>(n));
}

void check_sequence(PyObject* o) {
  // Has to come first: a str passes PySequence_Check and would otherwise be taken apart into
  // one-character strings.
  if (PyUnicode_Check(o)) type_error("str is not accepted as a sequence");
  if (!PySequence_Check(o) || PyDict_Check(o))
    type_error(std::string("'") + type_name(o) + "' object cannot be converted to 'Sequence'");
}

size_t sequence_size(PyObject* o) {
  Py_ssize_t n = PySequence_Size(o);
  if (n < 0) throw PyErrSet{};
  return static_cast<size_t>(n);
}

void check_length(size_t expected, size_t got) {
  if (expected != got)
    throw kinetra::ValueError(
        text::format("expected a sequence of length {} (got {})", expected, got));
}

void check_tuple(PyObject* o, size_t n) {
  // Subclasses of tuple pass too; a list does not, whatever its length.
  if (!PyTuple_Check(o)) type_error(std::string("expected tuple, got ") + type_name(o));
  size_t got = static_cast<size_t>(PyTuple_GET_SIZE(o));
  if (got != n)
    throw kinetra::ValueError(
        text::format("expected tuple of length {}, but got tuple of length {}", n, got));
}

// Bytes and bytearray are copied in one block. Another sequence goes element by element, where
// each item must be an integer in 0..255, so [1, 256] raises OverflowError.
void load(PyObject* o, std::vector<uint8_t>& out) {
  if (PyBytes_Check(o)) {
    const auto* p = reinterpret_cast<const uint8_t*>(PyBytes_AS_STRING(o));
    out.assign(p, p + PyBytes_GET_SIZE(o));
    return;
  }
  if (PyByteArray_Check(o)) {
    const auto* p = reinterpret_cast<const uint8_t*>(PyByteArray_AS_STRING(o));
    out.assign(p, p + PyByteArray_GET_SIZE(o));
    return;
  }
  load_vector(o, out);
}

void load(PyObject* o, std::unordered_map<uint64_t, std::vector<uint8_t>>& out) {
  if (!PyDict_Check(o)) type_error(std::string("expected dict, got ") + type_name(o));
  // A snapshot of the items: converting a value may run code that changes the dict.
  Ref items(PyDict_Items(o));
  // Filled apart from the output, so an entry that fails to convert leaves the caller's map
  // unchanged.
  std::unordered_map<uint64_t, std::vector<uint8_t>> m;
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.p); ++i) {
    PyObject* kv = PyList_GET_ITEM(items.p, i);
    unsigned long long k = 0;
    load(PyTuple_GET_ITEM(kv, 0), k);
    std::vector<uint8_t> v;
    load(PyTuple_GET_ITEM(kv, 1), v);
    // Distinct Python keys may convert to the same integer through __index__; the later one then
    // replaces the earlier.
    m[k] = std::move(v);
  }
  out = std::move(m);
}

void load(PyObject* o, std::vector<double>& out) {
  // Bulk arrays are mostly lists or tuples of exact floats: read those without running any
  // Python code, and fall back to the general path at the first other element.
  if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
    // Valid without PySequence_Fast because the object is exactly a list or tuple. The items are
    // borrowed, and nothing in the loop can change the container.
    PyObject** items = PySequence_Fast_ITEMS(o);
    const Py_ssize_t n = Py_SIZE(o);
    std::vector<double> v(static_cast<size_t>(n));
    Py_ssize_t i = 0;
    for (; i < n; ++i) {
      PyObject* item = items[i];
      if (PyFloat_CheckExact(item))
        v[static_cast<size_t>(i)] = PyFloat_AS_DOUBLE(item);
      else
        break;
    }
    // Also true for an empty list, which gives an empty vector. For [1.0, 2, 3.0] the loop stops
    // at i = 1; v is dropped and load_vector converts all three from the start.
    if (i == n) {
      out = std::move(v);
      return;
    }
  }
  load_vector(o, out);
}
// Each inner list is loaded by the vector<double> overload above, so rows of exact floats keep the
// fast path.
void load(PyObject* o, std::vector<std::vector<double>>& out) { load_vector(o, out); }
// Each row must have exactly three items; a row of two raises ValueError from check_length.
void load(PyObject* o, std::vector<std::array<double, 3>>& out) { load_vector(o, out); }
void load(PyObject* o, std::vector<uint32_t>& out) { load_vector(o, out); }
void load(PyObject* o, std::vector<std::string>& out) { load_vector(o, out); }

// ---- results
// -------------------------------------------------------------------------------------
PyObject* cast(double v) { return PyFloat_FromDouble(v); }
// Widening is exact, so the float's rounding becomes visible in Python: 0.1f arrives as
// 0.10000000149011612.
PyObject* cast(float v) { return PyFloat_FromDouble(static_cast<double>(v)); }
PyObject* cast(bool v) { return PyBool_FromLong(v); }
PyObject* cast(uint8_t v) { return PyLong_FromUnsignedLong(v); }
PyObject* cast(uint16_t v) { return PyLong_FromUnsignedLong(v); }
PyObject* cast(uint32_t v) { return PyLong_FromUnsignedLong(v); }
PyObject* cast(unsigned long v) { return PyLong_FromUnsignedLong(v); }
PyObject* cast(unsigned long long v) { return PyLong_FromUnsignedLongLong(v); }
PyObject* cast(int32_t v) { return PyLong_FromLong(v); }
PyObject* cast(long v) { return PyLong_FromLong(v); }
PyObject* cast(long long v) { return PyLong_FromLongLong(v); }
// The bytes must be valid UTF-8, otherwise decoding raises. The length is passed along, so
// embedded NULs survive.
PyObject* cast(const std::string& v) {
  PyObject* r = PyUnicode_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size()));
  if (!r) throw PyErrSet{};
  return r;
}
PyObject* cast(const char* v) { return cast(std::string(v)); }
PyObject* cast(const Bytes& v) {
  PyObject* r = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(v.data.data()),
                                          static_cast<Py_ssize_t>(v.data.size()));
  if (!r) throw PyErrSet{};
  return r;
}
PyObject* cast(const NdF64& v) { return make_ndarray(v); }
// Passes the reference straight through to the caller. A null pointer stands for a Python call
// that failed, so its error must already be set.
PyObject* cast(Obj v) {
  if (!v.ptr) throw PyErrSet{};
  return v.ptr;
}

PyObject* cast(const std::vector<double>& v) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(v.size())));
  for (size_t i = 0; i < v.size(); ++i) {
    PyObject* f = PyFloat_FromDouble(v[i]);
    if (!f) throw PyErrSet{};
    // The list takes over the reference to f. If a later item fails, Ref frees the list together
    // with the items stored so far; slots still empty are null, which list deallocation accepts.
    PyList_SET_ITEM(list.p, static_cast<Py_ssize_t>(i), f);
  }
  return list.release();
}
PyObject* cast(const std::vector<bool>& v) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(v.size())));
  // No null check is needed, since PyBool_FromLong hands out one of the two existing bool objects.
  for (size_t i = 0; i < v.size(); ++i)
    PyList_SET_ITEM(list.p, static_cast<Py_ssize_t>(i), PyBool_FromLong(v[i]));
  return list.release();
}
PyObject* cast(const std::vector<uint32_t>& v) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(v.size())));
  for (size_t i = 0; i < v.size(); ++i) {
    PyObject* x = PyLong_FromUnsignedLong(v[i]);
    if (!x) throw PyErrSet{};
    PyList_SET_ITEM(list.p, static_cast<Py_ssize_t>(i), x);
  }
  return list.release();
}
// Each row becomes a list of three floats, not a tuple; AsTuple is the way to ask for tuples.
PyObject* cast(const std::vector<std::array<double, 3>>& v) { return cast_list(v); }
PyObject* cast(const std::vector<std::string>& v) { return cast_list(v); }

}  // namespace kinetra::bind
