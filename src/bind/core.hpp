// Object layout, class records, borrow guards, error plumbing: the non-template core of the
// binding layer. Only src/bind and the _api.cpp files include this (through bind.hpp).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/common/errors.hpp"

namespace kinetra::bind {

/// A Python error is already set; the boundary returns NULL / -1 without touching it.
struct PyErrSet {};

/// A failed argument conversion. The call driver prefixes it with "argument 'name': ".
class TypeError : public kinetra::Exception {
  using Exception::Exception;
};

/// A borrow conflict: RuntimeError "Already borrowed" / "Already mutably borrowed".
class BorrowError : public kinetra::Exception {
  using Exception::Exception;
};

/// Converts the exception being handled into a Python exception; call only inside `catch (...)`.
/// Always returns nullptr, so `return translate_current();` ends a failing entry point.
PyObject* translate_current() noexcept;
/// The panic exception class (derives from BaseException), created once.
PyObject* panic_type();
/// Sets a Python TypeError / ValueError and the like and throws PyErrSet.
[[noreturn]] void raise(PyObject* exc_type, const std::string& message);
/// Re-raises a pending Python TypeError as TypeError("argument 'name': <message>"); other errors
/// pass unchanged. Throws PyErrSet.
[[noreturn]] void rethrow_named(const char* name);
/// The Python type name of an object, for messages.
const char* type_name(PyObject* o);

/// Header of every instance; the payload follows at `payload_offset<T>()`.
struct Head {
  PyObject_HEAD std::atomic<intptr_t> borrow;  // 0 free, >0 shared borrows, -1 exclusive
  unsigned long owner_thread;                  // checked only for thread-bound classes
};

template <class T>
constexpr size_t payload_offset() {
  return (sizeof(Head) + alignof(T) - 1) / alignof(T) * alignof(T);
}
template <class T>
T* payload(PyObject* o) {
  return reinterpret_cast<T*>(reinterpret_cast<char*>(o) + payload_offset<T>());
}

enum class Access { None, Shared, Exclusive };

/// Holds a borrow of one object for its lifetime; released on every exit path.
class Guard {
 public:
  Guard() = default;
  Guard(PyObject* o, Access a);
  Guard(Guard&& g) noexcept : head_(g.head_), access_(g.access_) { g.head_ = nullptr; }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  Guard& operator=(Guard&& g) noexcept {
    if (this != &g) {
      release();
      head_ = g.head_;
      access_ = g.access_;
      g.head_ = nullptr;
    }
    return *this;
  }
  ~Guard() { release(); }

 private:
  void release() noexcept;
  Head* head_ = nullptr;
  Access access_ = Access::None;
};

struct ClassInfo;
template <class... D>
struct Defaults;

/// What the call driver needs of one callable: its name, its parameters, how many are required.
struct MethodInfo {
  std::string name;                 // bare name, for messages
  std::vector<std::string> params;  // without $self
  std::vector<PyObject*> kwnames;   // interned names, parallel to params
  size_t nrequired = 0;
  bool has_self = false;       // counted in "takes N positional arguments", as CPython does
  ClassInfo* owner = nullptr;  // class of the receiver (null for functions and constructors)
  std::string doc;             // signature + "\n--\n\n" + description
};

constexpr size_t kMaxParams = 32;

/// Parses "name($self, a, b=1)" into `mi`; `ndefaults` must equal the number of "=" parameters.
void parse_signature(MethodInfo& mi, const char* sig, size_t ndefaults, bool expect_self);
/// Matches FASTCALL arguments to parameter slots (nullptr where omitted); TypeError as CPython.
void match(const MethodInfo& mi, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
           PyObject** slots);
/// The same for a tuple and a dict of keywords (constructors).
void match_tuple(const MethodInfo& mi, PyObject* args, PyObject* kwargs, PyObject** slots);

/// The class object of a ClassInfo, read without a lock once it is set.
struct TypeSlot {
  std::atomic<PyTypeObject*> p{nullptr};
  TypeSlot() = default;
  TypeSlot(const TypeSlot& o) : p(o.p.load(std::memory_order_acquire)) {}
  TypeSlot& operator=(PyTypeObject* t) {
    p.store(t, std::memory_order_release);
    return *this;
  }
  operator PyTypeObject*() const { return p.load(std::memory_order_acquire); }
  PyTypeObject* load(std::memory_order m) const { return p.load(m); }
};

/// One Python-facing class: filled by its definition function when its type is first created.
struct ClassInfo {
  const char* py_name = nullptr;
  const char* cpp_name = nullptr;
  size_t basicsize = 0;
  size_t payload_off = 0;
  void (*define)(ClassInfo&) = nullptr;
  void (*dealloc)(PyObject*) = nullptr;
  TypeSlot type;
  bool defined = false;
  bool creating = false;

  std::string doc;
  std::string ctor_sig;
  newfunc ctor = nullptr;
  reprfunc repr = nullptr;
  lenfunc mp_length = nullptr;
  binaryfunc mp_subscript = nullptr;
  bool unsendable = false;
  bool base_type = false;

  bool is_enum = false;
  std::vector<std::string> enum_names;
  std::vector<PyObject*> enum_values;

  ClassInfo* variant_base = nullptr;    // set on a variant subclass
  std::vector<ClassInfo*> variants;     // set on the base
  std::vector<std::string> match_args;  // variant subclasses

  std::vector<PyMethodDef> methods;
  std::vector<PyGetSetDef> getsets;
  std::deque<std::string> strings;  // stable storage for names and docs
  std::deque<MethodInfo> method_infos;

  const char* keep(std::string s) {
    strings.push_back(std::move(s));
    return strings.back().c_str();
  }
};

/// Serialises the once-only set-up of class objects and function records. With the interpreter
/// lock this costs nothing; a free-threaded interpreter runs without it, so a process-wide mutex
/// (re-entrant on its thread: a class's creation creates its variants) takes its place.
class InitLock {
 public:
  InitLock();
  ~InitLock();
  InitLock(const InitLock&) = delete;
  InitLock& operator=(const InitLock&) = delete;
};

/// The class object, created once per process on first use (definition joined at that point).
PyTypeObject* get_type(ClassInfo& info);
/// The same, for adding to a module: failures become RuntimeError "failed to initialise class X".
PyObject* class_object(ClassInfo& info);

/// Thread-bound classes: raises RuntimeError unless called on the creating thread.
void check_thread(PyObject* self, const ClassInfo& info);

/// Fills a fresh instance's header.
void init_head(PyObject* o);
/// Shared part of every dealloc after the payload is destroyed.
void free_instance(PyObject* o) noexcept;
/// Thread-bound classes: true when the drop happens on a foreign thread (already reported).
bool foreign_drop(PyObject* o, const ClassInfo& info) noexcept;

/// A module being filled; every name goes in through `add`, which appends it to `__all__`.
class Module {
 public:
  explicit Module(PyObject* m);  // borrowed
  Module(Module&& o) noexcept : m_(o.m_) { o.m_ = nullptr; }
  Module(const Module&) = delete;
  ~Module();
  /// A new module object whose `__name__` is the bare name.
  static Module create(const char* name);

  /// Adds `value` (a new reference, consumed) under `name`.
  void add(const char* name, PyObject* value);
  void add_class(ClassInfo& info) { add(info.py_name, class_object(info)); }
  /// Attaches a finished submodule under the part of its `__name__` after the last dot.
  void add_submodule(Module& sub);
  PyObject* ptr() const { return m_; }

  template <class T>
  void add_class();
  template <class F, class... D>
  void add_function(const char* sig, const char* doc, F f);
  template <class F, class... D>
  void add_function(const char* sig, const char* doc, F f, Defaults<D...> defaults);

 private:
  PyObject* m_;
};

}  // namespace kinetra::bind
