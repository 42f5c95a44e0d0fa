// Matching call arguments to parameters, with CPython's wording for the errors.
#include <cstring>

#include "bind/core.hpp"

namespace kinetra::bind {
namespace {

// Text of nothing but whitespace comes back empty, which parse_signature relies on to skip the
// blank piece that an empty parameter list yields.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\n");
  return s.substr(a, b - a + 1);
}

// Joins names the way CPython does: 'a' alone, 'a' and 'b' for two, and 'a', 'b', and 'c' for
// three, where the comma also stands before the "and".
std::string quoted_list(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += names.size() > 2 ? ", " : " ";
    if (i && i + 1 == names.size()) out += "and ";
    out += "'" + names[i] + "'";
  }
  return out;
}

[[noreturn]] void type_error(const std::string& msg) { raise(PyExc_TypeError, msg); }

// Checks only the first nrequired slots, so an optional parameter that was not given stays null
// without an error. Must run after positional and keyword arguments have both been placed.
void missing(const MethodInfo& mi, PyObject** slots) {
  std::vector<std::string> names;
  for (size_t i = 0; i < mi.nrequired; ++i)
    if (!slots[i]) names.push_back(mi.params[i]);
  if (names.empty()) return;
  type_error(mi.name + "() missing " + std::to_string(names.size()) +
             " required positional argument" + (names.size() == 1 ? "" : "s") + ": " +
             quoted_list(names));
}

// Both counts include the receiver, which is in neither params nor the incoming count. For
// "step($self, dt)" called with two arguments, n is 2 and given becomes 3: "step() takes 2
// positional arguments but 3 were given".
void too_many(const MethodInfo& mi, size_t given) {
  size_t self = mi.has_self ? 1 : 0;
  size_t n = mi.params.size() + self, required = mi.nrequired + self;
  given += self;
  std::string takes;
  if (required == n)
    takes = std::to_string(n);
  else
    takes = "from " + std::to_string(required) + " to " + std::to_string(n);
  type_error(mi.name + "() takes " + takes + " positional argument" +
             (n == 1 && required == n ? "" : "s") + " but " + std::to_string(given) +
             (given == 1 ? " was" : " were") + " given");
}

// Index of the parameter named `key`, or -1.
Py_ssize_t find_param(const MethodInfo& mi, PyObject* key) {
  // Parameter names are interned, so an interned key matches by pointer alone; the loop below
  // compares contents for equal strings that are distinct objects.
  for (size_t i = 0; i < mi.kwnames.size(); ++i)
    if (mi.kwnames[i] == key) return static_cast<Py_ssize_t>(i);
  for (size_t i = 0; i < mi.kwnames.size(); ++i) {
    int eq = PyUnicode_Compare(mi.kwnames[i], key);
    if (eq == 0) return static_cast<Py_ssize_t>(i);
    // PyUnicode_Compare returns -1 both for "less than" and for failure, so only the error
    // indicator tells them apart.
    if (eq == -1 && PyErr_Occurred()) throw PyErrSet{};
  }
  return -1;
}

void keyword(const MethodInfo& mi, PyObject* key, PyObject* value, PyObject** slots) {
  if (!PyUnicode_Check(key)) type_error(mi.name + "() keywords must be strings");
  Py_ssize_t i = find_param(mi, key);
  if (i < 0)
    type_error(mi.name + "() got an unexpected keyword argument '" + PyUnicode_AsUTF8(key) + "'");
  // A filled slot means the parameter was already given, by position or by an earlier keyword.
  if (slots[i]) type_error(mi.name + "() got multiple values for argument '" + mi.params[i] + "'");
  slots[i] = value;
}

}  // namespace

// Fills mi from a text signature and throws if it disagrees with the registered defaults or
// receiver. Parameters are split at every comma, so the text of a default cannot contain one.
// "Thing(a, b=0.0)" gives params a and b, one default and nrequired 1.
void parse_signature(MethodInfo& mi, const char* sig, size_t ndefaults, bool expect_self) {
  std::string s(sig);
  size_t open = s.find('('), close = s.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open)
    throw kinetra::RuntimeError(std::string("bad text signature: ") + sig);
  mi.name = trim(s.substr(0, open));
  mi.params.clear();
  // Parsing into the same record again must release the name references it held.
  for (PyObject* k : mi.kwnames) Py_XDECREF(k);
  mi.kwnames.clear();
  std::string inner = s.substr(open + 1, close - open - 1);
  size_t with_default = 0;
  bool saw_self = false;
  size_t start = 0;
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    if (comma == std::string::npos) comma = inner.size();
    std::string part = trim(inner.substr(start, comma - start));
    start = comma + 1;
    if (part.empty()) continue;
    if (part == "$self") {
      saw_self = true;
      continue;
    }
    size_t eq = part.find('=');
    if (eq != std::string::npos) {
      ++with_default;
      part = trim(part.substr(0, eq));
    } else if (with_default) {
      // Required parameters have to form a prefix, because missing() tests just the first
      // nrequired slots.
      throw kinetra::RuntimeError(std::string("required parameter after a default: ") + sig);
    }
    mi.params.push_back(part);
  }
  if (saw_self != expect_self)
    throw kinetra::RuntimeError(std::string("text signature and receiver disagree: ") + sig);
  if (with_default != ndefaults)
    throw kinetra::RuntimeError(std::string("defaults do not match the text signature: ") + sig);
  if (mi.params.size() > kMaxParams)
    throw kinetra::RuntimeError(std::string("too many parameters: ") + sig);
  mi.nrequired = mi.params.size() - with_default;
  mi.has_self = expect_self;
  for (const std::string& p : mi.params) {
    PyObject* k = PyUnicode_InternFromString(p.c_str());
    if (!k) throw PyErrSet{};
    mi.kwnames.push_back(k);
  }
}

// Vectorcall form: args holds the positional values, then the keyword values in the order of
// kwnames. For f(1, b=2), npos is 1 and the value of b is args[1]. Slots receive borrowed
// references, and the caller's array needs room for every parameter.
void match(const MethodInfo& mi, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
           PyObject** slots) {
  size_t n = mi.params.size();
  for (size_t i = 0; i < n; ++i) slots[i] = nullptr;
  // Masks off the flag bit that a vectorcall caller may set in the count.
  size_t npos = static_cast<size_t>(PyVectorcall_NARGS(nargs));
  if (npos > n) too_many(mi, npos);
  for (size_t i = 0; i < npos; ++i) slots[i] = args[i];
  if (kwnames) {
    Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < nk; ++k)
      keyword(mi, PyTuple_GET_ITEM(kwnames, k), args[npos + static_cast<size_t>(k)], slots);
  }
  missing(mi, slots);
}

// The same matching for a tuple and an optional dict; the borrowed slots stay valid only while
// those containers keep their items.
void match_tuple(const MethodInfo& mi, PyObject* args, PyObject* kwargs, PyObject** slots) {
  size_t n = mi.params.size();
  for (size_t i = 0; i < n; ++i) slots[i] = nullptr;
  size_t npos = static_cast<size_t>(PyTuple_GET_SIZE(args));
  if (npos > n) too_many(mi, npos);
  for (size_t i = 0; i < npos; ++i) slots[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
  if (kwargs) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(kwargs, &pos, &key, &value)) keyword(mi, key, value, slots);
  }
  missing(mi, slots);
}

}  // namespace kinetra::bind
