// Class objects, instances, borrow flags and modules.
#include <cstring>

#include "bind/bind.hpp"
#include "engine/common/cancel.hpp"
#include "pythread.h"

namespace kinetra::bind {

// ---- borrows
// -------------------------------------------------------------------------------------
Guard::Guard(PyObject* o, Access a) : access_(a) {
  // The borrow counter holds the number of shared borrows, or -1 while one exclusive borrow is
  // active. An access that is neither kind leaves the counter alone.
  Head* h = reinterpret_cast<Head*>(o);
  if (a == Access::Shared) {
    // A failed exchange reloads v, so the test for an exclusive borrow is repeated on each try.
    // With two readers v is 2 and becomes 3; at -1 it throws.
    intptr_t v = h->borrow.load(std::memory_order_acquire);
    do {
      if (v < 0) throw BorrowError("Already mutably borrowed");
    } while (!h->borrow.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel));
  } else if (a == Access::Exclusive) {
    // Succeeds only from 0, so a single reader, or another writer, is enough to refuse it. There
    // is no waiting: the caller gets BorrowError at once.
    intptr_t expected = 0;
    if (!h->borrow.compare_exchange_strong(expected, -1, std::memory_order_acq_rel))
      throw BorrowError("Already borrowed");
  }
  head_ = h;
}

// Undoes exactly what the constructor did. Clearing head_ makes a second call do nothing, so the
// counter cannot be lowered twice for one borrow.
void Guard::release() noexcept {
  if (!head_) return;
  if (access_ == Access::Shared)
    head_->borrow.fetch_sub(1, std::memory_order_release);
  else if (access_ == Access::Exclusive)
    head_->borrow.store(0, std::memory_order_release);
  head_ = nullptr;
}

// ---- instances
// -----------------------------------------------------------------------------------
void init_head(PyObject* o) {
  Head* h = reinterpret_cast<Head*>(o);
  // The allocator returns raw zeroed memory, so the atomic has to be constructed in place before a
  // Guard uses it.
  new (&h->borrow) std::atomic<intptr_t>(0);
  // Records the creating thread, which check_thread and foreign_drop later compare with the
  // current one.
  h->owner_thread = PyThread_get_thread_ident();
}

// Frees memory only; it runs no payload destructor. An instance of a heap type owns a reference to
// its type, so the type is read before the object goes and released after it.
void free_instance(PyObject* o) noexcept {
  PyTypeObject* type = Py_TYPE(o);
  type->tp_free(o);
  Py_DECREF(type);
}

// Throws RuntimeError unless called on the thread that created the object.
void check_thread(PyObject* self, const ClassInfo& info) {
  if (reinterpret_cast<Head*>(self)->owner_thread != PyThread_get_thread_ident())
    raise(PyExc_RuntimeError,
          std::string(info.cpp_name) + " is unsendable, but sent to another thread");
}

bool foreign_drop(PyObject* o, const ClassInfo& info) noexcept {
  // False tells the caller to go on with the normal deallocation. True means the object's memory
  // has already been released here and must not be touched again.
  if (reinterpret_cast<Head*>(o)->owner_thread == PyThread_get_thread_ident()) return false;
    // A dealloc must leave a pending exception alone, and must not hand the dying object to the
    // unraisable hook (which would take a new reference to it): report against its class.
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* pending = PyErr_GetRaisedException();
#else
  // Setting the new error below would overwrite a pending exception, so it is taken out first and
  // put back after the report.
  PyObject *ptype, *pvalue, *ptb;
  PyErr_Fetch(&ptype, &pvalue, &ptb);
#endif
  PyErr_SetString(PyExc_RuntimeError, (std::string(info.cpp_name) +
                                       " is unsendable, but is being dropped on another thread")
                                          .c_str());
  PyErr_WriteUnraisable(reinterpret_cast<PyObject*>(Py_TYPE(o)));
#if PY_VERSION_HEX >= 0x030C0000
  PyErr_SetRaisedException(pending);
#else
  PyErr_Restore(ptype, pvalue, ptb);
#endif
  // The contents leak: they may only be touched on their own thread.
  free_instance(o);
  return true;
}

// Allocates the object, prepares its head, then has fill build the payload from src at
// payload_off. The result is a new reference; an exception from fill is passed on after the memory
// is released.
PyObject* new_instance(ClassInfo& info, PyTypeObject* type, void (*fill)(void*, void*), void* src) {
  PyObject* o = type->tp_alloc(type, 0);
  if (!o) throw PyErrSet{};
  init_head(o);
  try {
    fill(reinterpret_cast<char*>(o) + info.payload_off, src);
  } catch (...) {
    // Frees the memory directly: dropping the reference instead would run the deallocator on a
    // payload that was never constructed. The second line gives back the type reference that the
    // allocation took.
    type->tp_free(o);
    Py_DECREF(type);
    throw;
  }
  return o;
}

// Instances of subclasses pass as well, so a variant is accepted where its base class is expected.
// The class itself is created here if this is its first use.
void check_instance(PyObject* o, ClassInfo& info) {
  PyTypeObject* t = get_type(info);
  if (!PyObject_TypeCheck(o, t)) {
    // Seven class names exist twice (in different submodules): say which one was meant.
    if (std::strcmp(info.py_name, type_name(o)) == 0)
      throw TypeError(std::string("expected ") + info.py_name +
                      ", got a different class of the same name");
    throw TypeError(std::string("expected ") + info.py_name + ", got " + type_name(o));
  }
}

// ---- attributes
// ----------------------------------------------------------------------------------
namespace detail {

void raise_no_deleter() { raise(PyExc_AttributeError, "property has no deleter"); }

// Python calls a setter with a null value for `del obj.attr`, hence the two messages. The closure
// must be the property's PropInfo, and -1 reports that an exception is set.
int no_setter(PyObject* self, PyObject* value, void* closure) {
  auto* pi = static_cast<PropInfo*>(closure);
  if (!value) {
    PyErr_SetString(PyExc_AttributeError, "property has no deleter");
    return -1;
  }
  PyErr_Format(PyExc_AttributeError, "attribute '%s' of '%s' objects is not writable",
               pi->name.c_str(), Py_TYPE(self)->tp_name);
  return -1;
}

}  // namespace detail

// ---- enumerations
// --------------------------------------------------------------------------------
namespace {

// The payload of an enumeration object is its position in enum_names, starting at 0.
int enum_index(PyObject* o) { return *payload<int>(o); }

// The enumerations' class records, looked up by class object (a handful, created once).
std::vector<ClassInfo*>& enum_infos() {
  // Built on first use, so it does not depend on the order in which static objects are
  // initialised.
  static std::vector<ClassInfo*> v;
  return v;
}

PyObject* enum_repr(PyObject* self) {
  for (ClassInfo* ci : enum_infos()) {
    // Compares the exact type. As an example, a class Axis with names X and Y shows index 1 as
    // "Axis.Y"; an index past the names would show "?".
    if (ci->type == Py_TYPE(self)) {
      size_t i = static_cast<size_t>(enum_index(self));
      std::string r =
          std::string(ci->py_name) + "." + (i < ci->enum_names.size() ? ci->enum_names[i] : "?");
      return PyUnicode_FromStringAndSize(r.data(), static_cast<Py_ssize_t>(r.size()));
    }
  }
  PyErr_SetString(PyExc_SystemError, "unknown enumeration");
  return nullptr;
}

PyObject* enum_int(PyObject* self) { return PyLong_FromLong(enum_index(self)); }

// Supports == and != against the same enumeration and against integers. For ordering, and for
// operands of other kinds, it returns NotImplemented and leaves the decision to Python.
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
  if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
  int mine = enum_index(self);
  bool eq;
  // A different enumeration does not get here, and it defines no __index__ either, so equal
  // positions in two enumerations do not compare equal.
  if (Py_TYPE(other) == Py_TYPE(self)) {
    eq = mine == enum_index(other);
  } else if (PyLong_Check(other) || PyIndex_Check(other)) {
    PyObject* idx = PyNumber_Index(other);
    if (!idx) return nullptr;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(idx, &overflow);
    Py_DECREF(idx);
    if (v == -1 && PyErr_Occurred()) return nullptr;
    // An integer beyond long long sets overflow and returns -1 without an exception; it can equal
    // no index.
    eq = !overflow && v == mine;
  } else {
    Py_RETURN_NOTIMPLEMENTED;
  }
  // Flips the answer for !=. With index 1 against 5, eq is false, so == gives False and != gives
  // True.
  return PyBool_FromLong((op == Py_EQ) == eq);
}

}  // namespace

// The order of names fixes the values: the first is 0, the next 1. make_type creates the objects
// in that order and enum_value looks them up by it.
void detail::define_enum(ClassInfo& info, const char* doc,
                         std::initializer_list<const char*> names) {
  info.doc = doc;
  info.is_enum = true;
  for (const char* n : names) info.enum_names.push_back(n);
}

PyObject* enum_value(ClassInfo& info, size_t index) {
  // The shared objects exist only once the class has been created, so this must precede the range
  // check, which would otherwise see an empty list.
  get_type(info);
  if (index >= info.enum_values.size()) throw kinetra::Panic("enumeration value out of range");
  PyObject* v = info.enum_values[index];
  // The table keeps its own reference; the caller receives an additional one.
  Py_INCREF(v);
  return v;
}

// ---- class objects
// -------------------------------------------------------------------------------
namespace {

// Builds the Python class from its ClassInfo: slots first, then the type, then its attributes, and
// finally the flag that freezes it. It sets info.type itself, and get_type calls it with the
// creation lock held.
PyObject* make_type(ClassInfo& info) {
  // Once defined, the record is not defined again if a later step fails and creation is retried.
  if (!info.defined) {
    info.define(info);
    info.defined = true;
  }
  std::vector<PyType_Slot> slots;
  // Python splits a docstring at "--" and a blank line: the part before it becomes
  // __text_signature__, the rest __doc__.
  std::string full_doc = info.ctor_sig.empty() ? info.doc : info.ctor_sig + "\n--\n\n" + info.doc;
  const char* doc = info.keep(full_doc);
  slots.push_back({Py_tp_doc, const_cast<char*>(doc)});
  // Python finds the end of the table by an entry with a null name. Testing the last entry avoids
  // adding a second terminator on a retry. The type goes on pointing into this vector, so it must
  // not grow or move afterwards.
  if (!info.methods.empty() && info.methods.back().ml_name) info.methods.push_back(PyMethodDef{});
  if (info.methods.size() > 1 || (info.methods.size() == 1 && info.methods[0].ml_name))
    slots.push_back({Py_tp_methods, info.methods.data()});
  if (!info.getsets.empty() && info.getsets.back().name) info.getsets.push_back(PyGetSetDef{});
  if (!info.getsets.empty()) slots.push_back({Py_tp_getset, info.getsets.data()});
  if (info.ctor) slots.push_back({Py_tp_new, reinterpret_cast<void*>(info.ctor)});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(info.dealloc)});
  if (info.is_enum) {
    slots.push_back({Py_tp_repr, reinterpret_cast<void*>(&enum_repr)});
    slots.push_back({Py_tp_richcompare, reinterpret_cast<void*>(&enum_richcompare)});
    // Makes the values unhashable: hash() raises TypeError, so they cannot be dict keys or set
    // members.
    slots.push_back({Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)});
    slots.push_back({Py_nb_int, reinterpret_cast<void*>(&enum_int)});
  } else if (info.repr) {
    slots.push_back({Py_tp_repr, reinterpret_cast<void*>(info.repr)});
  }
  if (info.mp_length) slots.push_back({Py_mp_length, reinterpret_cast<void*>(info.mp_length)});
  if (info.mp_subscript)
    slots.push_back({Py_mp_subscript, reinterpret_cast<void*>(info.mp_subscript)});
  slots.push_back({0, nullptr});

  // Python takes the part before the last dot as the module name; a name without one would draw a
  // deprecation warning.
  std::string spec_name = std::string("builtins.") + info.py_name;
  PyType_Spec spec{};
  spec.name = info.keep(spec_name);
  spec.basicsize = static_cast<int>(info.basicsize);
  spec.itemsize = 0;
  spec.flags = Py_TPFLAGS_DEFAULT;
  // Without a constructor, calling the class from Python raises TypeError. Instances then come
  // only from C++ code that allocates them directly.
  if (!info.ctor) spec.flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  if (info.base_type) spec.flags |= Py_TPFLAGS_BASETYPE;
  spec.slots = slots.data();

  PyObject* type;
  if (info.variant_base) {
    PyObject* base = reinterpret_cast<PyObject*>(get_type(*info.variant_base));
    type = PyType_FromSpecWithBases(&spec, base);
  } else {
    type = PyType_FromSpec(&spec);
  }
  if (!type) throw PyErrSet{};
  Ref holder(type);
  // A dotted spec name stores __module__ = "builtins"; the bare name reads better in messages.
  PyObject* name = PyUnicode_FromString(info.py_name);
  if (!name) throw PyErrSet{};
  int rc = PyObject_SetAttrString(type, "__name__", name);
  Py_DECREF(name);
  if (rc < 0) throw PyErrSet{};
  if (info.variant_base) {
    // A variant Circle of a class Shape gets the qualified name "Shape.Circle", which is how
    // Python code reaches it.
    std::string qual = std::string(info.variant_base->py_name) + "." + info.py_name;
    Ref q(PyUnicode_FromString(qual.c_str()));
    if (PyObject_SetAttrString(type, "__qualname__", q.p) < 0) throw PyErrSet{};
    // __match_args__ names the attributes that positional patterns in a match statement bind, in
    // order.
    Ref ma(PyTuple_New(static_cast<Py_ssize_t>(info.match_args.size())));
    for (size_t i = 0; i < info.match_args.size(); ++i)
      PyTuple_SET_ITEM(ma.p, static_cast<Py_ssize_t>(i),
                       PyUnicode_FromString(info.match_args[i].c_str()));
    if (PyObject_SetAttrString(type, "__match_args__", ma.p) < 0) throw PyErrSet{};
  }
  PyTypeObject* t = reinterpret_cast<PyTypeObject*>(type);
  if (info.is_enum) {
    for (size_t i = 0; i < info.enum_names.size(); ++i) {
      // Allocates directly, because an enumeration without a constructor cannot be instantiated by
      // calling it.
      PyObject* v = t->tp_alloc(t, 0);
      if (!v) throw PyErrSet{};
      init_head(v);
      *payload<int>(v) = static_cast<int>(i);
      // The table takes over the reference from the allocation; the class attribute set next holds
      // its own.
      info.enum_values.push_back(v);  // kept for the life of the process
      if (PyObject_SetAttrString(type, info.enum_names[i].c_str(), v) < 0) throw PyErrSet{};
    }
  }
  if (info.is_enum) enum_infos().push_back(&info);
  info.type = t;  // visible before the variants, which derive from it
  for (ClassInfo* sub : info.variants) {
    PyTypeObject* st = get_type(*sub);
    if (PyObject_SetAttrString(type, sub->py_name, reinterpret_cast<PyObject*>(st)) < 0) {
      info.type = nullptr;
      throw PyErrSet{};
    }
  }
  // Must come after the last attribute is set, since setting attributes on an immutable type
  // fails. The flag is changed behind Python's back, so PyType_Modified drops the cached lookups.
  t->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
  PyType_Modified(t);
  return holder.release();  // the class info keeps this reference forever
}

}  // namespace

#ifdef Py_GIL_DISABLED
namespace {
// One lock serves the creation of all classes. Creating a class can ask for its base or its
// variants on the same thread, and PyMutex is not recursive, so a per-thread depth lets only the
// outermost InitLock take it.
PyMutex init_mutex = {0};
thread_local int init_depth = 0;
}  // namespace
InitLock::InitLock() {
  if (init_depth++ == 0) PyMutex_Lock(&init_mutex);
}
InitLock::~InitLock() {
  // Mirrors the constructor: nested locks only lower the depth, and the outermost one unlocks.
  if (--init_depth == 0) PyMutex_Unlock(&init_mutex);
}
#else
// Builds with a global interpreter lock rely on that lock instead.
InitLock::InitLock() {}
InitLock::~InitLock() {}
#endif

// Returns a borrowed pointer to the class, creating it on first use. The usual case is a single
// atomic load without a lock.
PyTypeObject* get_type(ClassInfo& info) {
  if (PyTypeObject* t = info.type.load(std::memory_order_acquire)) return t;
  InitLock lock;
  // Another thread may have finished the class while this one waited for the lock.
  if (PyTypeObject* t = info.type.load(std::memory_order_acquire)) return t;
  // A re-entrant request on the creating thread would mean a cycle.
  if (info.creating)
    throw kinetra::RuntimeError(std::string("class ") + info.py_name + " depends on itself");
  info.creating = true;
  // Clears the mark on exceptions too; otherwise a later attempt would be reported as a cycle.
  struct Reset {
    ClassInfo& i;
    ~Reset() { i.creating = false; }
  } reset{info};
  make_type(info);
  return info.type;
}

// Returns a new reference. If creation fails, the original error becomes the cause of a
// RuntimeError that names the class, so the traceback shows both.
PyObject* class_object(ClassInfo& info) {
  try {
    PyObject* t = reinterpret_cast<PyObject*>(get_type(info));
    Py_INCREF(t);
    return t;
  } catch (...) {
    translate_current();
    PyObject* cause = nullptr;
#if PY_VERSION_HEX >= 0x030C0000
    // Takes the error out of the interpreter state, since PyErr_Format below would replace it.
    cause = PyErr_GetRaisedException();
#else
    PyObject *type, *tb;
    PyErr_Fetch(&type, &cause, &tb);
    // A fetched error may be just a class and a raw value. Normalising makes it an exception
    // instance, which attaching a traceback or using it as a cause requires.
    PyErr_NormalizeException(&type, &cause, &tb);
    if (cause && tb) PyException_SetTraceback(cause, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
#endif
    PyErr_Format(PyExc_RuntimeError, "failed to initialise class %s", info.py_name);
    if (cause) {
#if PY_VERSION_HEX >= 0x030C0000
      PyObject* exc = PyErr_GetRaisedException();
      // PyException_SetCause takes over the reference to cause, so it is not released here.
      PyException_SetCause(exc, cause);
      PyErr_SetRaisedException(exc);
#else
      PyObject *t2, *v2, *tb2;
      PyErr_Fetch(&t2, &v2, &tb2);
      PyErr_NormalizeException(&t2, &v2, &tb2);
      PyException_SetCause(v2, cause);
      PyErr_Restore(t2, v2, tb2);
#endif
    }
    throw PyErrSet{};
  }
}

// ---- modules
// -------------------------------------------------------------------------------------
namespace {
// Runs pending signal handlers; a handler that raised (Ctrl-C's KeyboardInterrupt) stops the loop.
// Engine loops poll it only on the calling thread, which holds the interpreter lock.
bool signal_raised() { return PyErr_CheckSignals() != 0; }
}  // namespace

// Every extension module built on this layer is filled through a Module, so from its import on
// the engine's long loops stop at Ctrl-C.
Module::Module(PyObject* m) : m_(m) {
  // Holds its own reference, which the destructor drops; callers keep theirs. That is why create
  // releases the one it got from PyModule_New.
  Py_XINCREF(m_);
  set_cancel_hook(&signal_raised);
}
Module::~Module() { Py_XDECREF(m_); }

Module Module::create(const char* name) {
  PyObject* m = PyModule_New(name);
  if (!m) throw PyErrSet{};
  Module mod(m);
  Py_DECREF(m);
  return mod;
}

// Consumes value whether or not the call succeeds. A null value throws PyErrSet at once, so the
// result of a failed Python call can be passed in directly.
void Module::add(const char* name, PyObject* value) {
  Ref v(value);
  PyObject* all = PyObject_GetAttrString(m_, "__all__");
  if (!all) {
    // Only a missing __all__ is made good with a new list; another error from the lookup is passed
    // on.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyErrSet{};
    PyErr_Clear();
    all = PyList_New(0);
    if (!all) throw PyErrSet{};
    if (PyObject_SetAttrString(m_, "__all__", all) < 0) {
      Py_DECREF(all);
      throw PyErrSet{};
    }
  }
  Ref all_ref(all);
  if (!PyList_Check(all)) raise(PyExc_TypeError, "'__all__' must be a list");
  Ref key(PyUnicode_FromString(name));
  // Adding a name twice lists it twice in __all__, while the attribute holds the later value.
  if (PyList_Append(all, key.p) < 0) throw PyErrSet{};
  if (PyObject_SetAttr(m_, key.p, v.p) < 0) throw PyErrSet{};
}

void Module::add_submodule(Module& sub) {
  Ref name(PyModule_GetNameObject(sub.m_));
  Py_ssize_t n = PyUnicode_GetLength(name.p);
  // Searches backwards for the last dot; -1 means none was found, -2 an error. For "pkg.geom" dot
  // is 3 and the substring 4..8 is "geom"; without a dot it starts at 0 and keeps the whole name.
  Py_ssize_t dot = PyUnicode_FindChar(name.p, '.', 0, n, -1);
  if (dot == -2) throw PyErrSet{};
  Ref attr(PyUnicode_Substring(name.p, dot + 1, n));
  const char* a = PyUnicode_AsUTF8(attr.p);
  if (!a) throw PyErrSet{};
  // add consumes a reference, and sub must keep its own.
  Py_INCREF(sub.m_);
  add(a, sub.m_);
}

// The boundary to Python's C code, which no C++ exception may cross. Whatever body throws becomes
// a Python error with -1 returned; 0 means success.
int detail::exec_module(PyObject* m, void (*body)(Module&)) noexcept {
  if (!PyModule_Check(m)) {
    PyErr_Format(PyExc_TypeError, "expected module, got %s", Py_TYPE(m)->tp_name);
    return -1;
  }
  try {
    Module mod(m);
    body(mod);
    return 0;
  } catch (...) {
    translate_current();
    return -1;
  }
}

PyObject* detail::new_function(PyMethodDef& def, PyObject* module) {
  PyObject* modname = PyModule_GetNameObject(module);
  if (!modname) throw PyErrSet{};
  // The function object keeps a pointer to def, so def must outlive it. It takes its own reference
  // to the module name, which becomes __module__, so ours is dropped even before the result is
  // checked.
  PyObject* f = PyCFunction_NewEx(&def, nullptr, modname);
  Py_DECREF(modname);
  if (!f) throw PyErrSet{};
  return f;
}

}  // namespace kinetra::bind
