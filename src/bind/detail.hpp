// The machinery behind the declaration DSL of bind.hpp: callable records, argument packs,
// receivers and the C entry points (thunks) that CPython calls. Include bind.hpp, not this.
#pragma once

#include <new>

#include "bind/convert.hpp"

namespace kinetra::bind::detail {

// ---- callable traits
template <class F>
struct fn_traits : fn_traits<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct fn_traits<R (C::*)(A...) const> {
  using ret = R;
  using args = std::tuple<A...>;
  using ptr = R (*)(A...);
  static constexpr size_t arity = sizeof...(A);
};

template <class T>
using param_t = std::decay_t<T>;

/// Per-lambda static storage: the function pointer, its call description and its defaults.
template <class F, class Args = typename fn_traits<F>::args>
struct Callable;
template <class F, class... A>
struct Callable<F, std::tuple<A...>> {
  using Fn = typename fn_traits<F>::ptr;
  static inline Fn fn = nullptr;
  static inline MethodInfo info;
  static inline std::tuple<std::optional<param_t<A>>...> defaults;
  static inline PyMethodDef def{};
};

// Stores trailing defaults into the last slots of `dst` (a tuple of optionals, possibly with a
// leading receiver slot that never takes a default).
template <size_t Off, class Dst, class... D, size_t... I>
void store_defaults(Dst& dst, const std::tuple<D...>& d, std::index_sequence<I...>) {
  ((std::get<Off + I>(dst) = std::get<I>(d)), ...);
}

// ---- one converted argument
template <class P, class = void>
struct Arg {
  using D = param_t<P>;
  std::optional<D> value;
  Arg(PyObject* o, const char* name, const std::optional<D>& def) {
    if (!o) {
      value = def;
      return;
    }
    try {
      load_into(o, value);
    } catch (const TypeError& e) {
      throw TypeError(std::string("argument '") + name + "': " + e.what());
    } catch (const PyErrSet&) {
      rethrow_named(name);
    }
  }
  D& get() { return *value; }
};

// Own-class parameters by lvalue reference hold a borrow for the whole call. One by rvalue
// reference takes a copy like one by value: the call may move from it, never from the record
// that the Python object holds.
template <class P>
struct Arg<P, std::enable_if_t<std::is_lvalue_reference_v<P> && is_bound_v<param_t<P>> &&
                               !std::is_enum_v<param_t<P>>>> {
  using D = param_t<P>;
  static constexpr Access kAccess =
      std::is_const_v<std::remove_reference_t<P>> ? Access::Shared : Access::Exclusive;
  D* ptr = nullptr;
  Guard guard;
  Arg(PyObject* o, const char* name, const std::optional<D>&) {
    if (!o) throw TypeError(std::string("argument '") + name + "': missing");
    try {
      check_instance(o, info_of<D>());
    } catch (const TypeError& e) {
      throw TypeError(std::string("argument '") + name + "': " + e.what());
    }
    guard = Guard(o, kAccess);
    ptr = payload<D>(o);
  }
  D& get() { return *ptr; }
};

template <class... A>
struct Pack;
template <>
struct Pack<> {
  Pack(PyObject**, const MethodInfo&, size_t, const void*) {}
};

// Arguments are converted strictly in parameter order (members initialise in declaration order).
template <class A, class... R>
struct Pack<A, R...> {
  Arg<A> head;
  Pack<R...> rest;
  template <class Defs>
  Pack(PyObject** slots, const MethodInfo& mi, size_t i, const Defs* defs)
      : head(slots[i], mi.params[i].c_str(),
             std::get<std::tuple_size_v<Defs> - 1 - sizeof...(R)>(*defs)),
        rest(slots, mi, i + 1, defs) {}
};

template <size_t I, class A, class... R>
auto& pack_get(Pack<A, R...>& p) {
  if constexpr (I == 0)
    return p.head.get();
  else
    return pack_get<I - 1>(p.rest);
}

// The converted argument as the callable's parameter P takes it: a parameter by value is moved
// out of its conversion (the one copy of a Python object's record was made by the conversion).
template <class P, size_t I, class Pk>
decltype(auto) pass(Pk& pack) {
  return std::forward<P>(pack_get<I>(pack));
}

template <class R, class Fn, class... Xs>
PyObject* call_and_cast(Fn fn, Xs&&... xs) {
  if constexpr (std::is_void_v<R>) {
    fn(std::forward<Xs>(xs)...);
    Py_RETURN_NONE;
  } else {
    return cast(fn(std::forward<Xs>(xs)...));
  }
}

// ---- receivers
template <class S>
struct Receiver {
  using T = param_t<S>;
  static constexpr Access kAccess =
      std::is_const_v<std::remove_reference_t<S>> ? Access::Shared : Access::Exclusive;
  Guard guard;
  T* ptr;
  Receiver(PyObject* self, const MethodInfo& mi) : ptr(payload<T>(self)) {
    if (mi.owner && mi.owner->unsendable) check_thread(self, *mi.owner);
    guard = Guard(self, kAccess);
  }
};

// Splits a lambda's parameter list into (receiver?, params...) and runs it.
template <class F, bool HasSelf, class Args = typename fn_traits<F>::args>
struct Invoker;

template <class F, class S, class... P>
struct Invoker<F, true, std::tuple<S, P...>> {
  template <size_t... I>
  static PyObject* run(PyObject* self, PyObject** slots, std::index_sequence<I...>) {
    using C = Callable<F>;
    using R = typename fn_traits<F>::ret;
    static_assert(std::is_reference_v<S>, "the receiver must be taken as T& or const T&");
    Receiver<S> recv(self, C::info);
    // Defaults are indexed from the end, so the receiver's slot in the tuple is never used.
    Pack<P...> pack(slots, C::info, 0, &C::defaults);
    return call_and_cast<R>(C::fn, *recv.ptr, pass<P, I>(pack)...);
  }
  static PyObject* call(PyObject* self, PyObject** slots) {
    return run(self, slots, std::index_sequence_for<P...>{});
  }
};

template <class F, class... P>
struct Invoker<F, false, std::tuple<P...>> {
  template <size_t... I>
  static PyObject* run(PyObject** slots, std::index_sequence<I...>) {
    using C = Callable<F>;
    using R = typename fn_traits<F>::ret;
    Pack<P...> pack(slots, C::info, 0, &C::defaults);
    if constexpr (sizeof...(P) == 0) {
      (void)pack;
      return call_and_cast<R>(C::fn);
    } else {
      return call_and_cast<R>(C::fn, pass<P, I>(pack)...);
    }
  }
  static PyObject* call(PyObject*, PyObject** slots) {
    return run(slots, std::index_sequence_for<P...>{});
  }
};

template <class F, bool HasSelf>
PyObject* fastcall_thunk(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  try {
    PyObject* slots[kMaxParams];
    match(Callable<F>::info, args, nargs, kwnames, slots);
    return Invoker<F, HasSelf>::call(self, slots);
  } catch (...) {
    return translate_current();
  }
}

// Records `f` under `sig`: parses the signature, stores the pointer and the defaults.
template <bool HasSelf, class F, class... D>
MethodInfo& record(F f, const char* sig, const char* doc, const Defaults<D...>& d,
                   ClassInfo* owner) {
  using C = Callable<F>;
  C::fn = +f;
  MethodInfo& mi = C::info;
  parse_signature(mi, sig, sizeof...(D), HasSelf);
  mi.owner = owner;
  mi.doc = std::string(sig) + "\n--\n\n" + (doc ? doc : "");
  constexpr size_t n = fn_traits<F>::arity;
  static_assert(sizeof...(D) <= n, "more defaults than parameters");
  store_defaults<n - sizeof...(D)>(C::defaults, d.values, std::index_sequence_for<D...>{});
  if (mi.params.size() != n - (HasSelf ? 1 : 0))
    throw kinetra::RuntimeError(std::string("signature ") + sig + " does not match its callable");
  return mi;
}

template <bool HasSelf, class F>
PyMethodDef& method_def(F, const MethodInfo& mi, bool is_static) {
  PyMethodDef& d = Callable<F>::def;
  d.ml_name = mi.name.c_str();
  d.ml_meth =
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(&fastcall_thunk<F, HasSelf>));
  d.ml_flags = METH_FASTCALL | METH_KEYWORDS | (is_static ? METH_STATIC : 0);
  d.ml_doc = mi.doc.c_str();
  return d;
}

// ---- constructors
template <class T, class F, class... P, size_t... I>
T ctor_run(PyObject** slots, std::tuple<P...>*, std::index_sequence<I...>) {
  using C = Callable<F>;
  Pack<P...> pack(slots, C::info, 0, &C::defaults);
  if constexpr (sizeof...(P) == 0) {
    (void)pack;
    return C::fn();
  } else {
    return C::fn(pass<P, I>(pack)...);
  }
}

template <class T, class F>
PyObject* ctor_thunk(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  try {
    PyObject* slots[kMaxParams];
    match_tuple(Callable<F>::info, args, kwargs, slots);
    using R = typename fn_traits<F>::ret;
    static_assert(std::is_same_v<std::decay_t<R>, T>, "a constructor returns its class's record");
    using Args = typename fn_traits<F>::args;
    // The record is built before any Python object, so a failing constructor creates nothing.
    T value = ctor_run<T, F>(slots, static_cast<Args*>(nullptr),
                             std::make_index_sequence<std::tuple_size_v<Args>>{});
    PyObject* o = type->tp_alloc(type, 0);
    if (!o) throw PyErrSet{};
    init_head(o);
    new (payload<T>(o)) T(std::move(value));
    return o;
  } catch (...) {
    return translate_current();
  }
}

// ---- attributes
struct PropInfo {
  std::string name;
  std::string set_name;  // parameter name in conversion messages
  const ClassInfo* owner = nullptr;
  bool readonly = true;
};

int no_setter(PyObject* self, PyObject* value, void* closure);
[[noreturn]] void raise_no_deleter();

template <class G>
PyObject* getter_thunk(PyObject* self, void* closure) {
  try {
    auto* pi = static_cast<PropInfo*>(closure);
    using S = std::tuple_element_t<0, typename fn_traits<G>::args>;
    using T = param_t<S>;
    static_assert(std::is_const_v<std::remove_reference_t<S>>, "getters take const T&");
    if (pi->owner->unsendable) check_thread(self, *pi->owner);
    Guard g(self, Access::Shared);
    return cast(Callable<G>::fn(*payload<T>(self)));
  } catch (...) {
    return translate_current();
  }
}

template <class Set>
int setter_thunk(PyObject* self, PyObject* value, void* closure) {
  try {
    auto* pi = static_cast<PropInfo*>(closure);
    if (!value) raise_no_deleter();
    using A = typename fn_traits<Set>::args;
    using S = std::tuple_element_t<0, A>;
    using P = std::tuple_element_t<1, A>;
    using V = param_t<P>;
    using T = param_t<S>;
    if (pi->owner->unsendable) check_thread(self, *pi->owner);
    // The value is converted first, then the object is borrowed for writing.
    Arg<P> arg(value, pi->set_name.c_str(), std::optional<V>{});
    Guard g(self, Access::Exclusive);
    Callable<Set>::fn(*payload<T>(self), std::forward<P>(arg.get()));
    return 0;
  } catch (...) {
    translate_current();
    return -1;
  }
}

template <class T, class M>
struct FieldInfo : PropInfo {
  M T::*member;
};

template <class T, class M>
PyObject* field_getter(PyObject* self, void* closure) {
  try {
    auto* fi = static_cast<FieldInfo<T, M>*>(closure);
    if (fi->owner->unsendable) check_thread(self, *fi->owner);
    Guard g(self, Access::Shared);
    return cast(static_cast<const M&>(payload<T>(self)->*(fi->member)));
  } catch (...) {
    return translate_current();
  }
}

template <class T, class M>
int field_setter(PyObject* self, PyObject* value, void* closure) {
  try {
    auto* fi = static_cast<FieldInfo<T, M>*>(closure);
    if (!value) raise_no_deleter();
    if (fi->readonly) return no_setter(self, value, closure);
    if (fi->owner->unsendable) check_thread(self, *fi->owner);
    Arg<M> arg(value, fi->set_name.c_str(), std::optional<M>{});
    Guard g(self, Access::Exclusive);
    payload<T>(self)->*(fi->member) = std::move(arg.get());
    return 0;
  } catch (...) {
    translate_current();
    return -1;
  }
}

// ---- repr, length and item access
template <class F>
PyObject* repr_thunk(PyObject* self) {
  try {
    using S = std::tuple_element_t<0, typename fn_traits<F>::args>;
    using T = param_t<S>;
    ClassInfo* owner = Callable<F>::info.owner;
    if (owner && owner->unsendable) check_thread(self, *owner);
    Guard g(self, Access::Shared);
    return cast(Callable<F>::fn(*payload<T>(self)));
  } catch (...) {
    return translate_current();
  }
}

template <class F>
Py_ssize_t len_thunk(PyObject* self) {
  try {
    using T = param_t<std::tuple_element_t<0, typename fn_traits<F>::args>>;
    Guard g(self, Access::Shared);
    return static_cast<Py_ssize_t>(Callable<F>::fn(*payload<T>(self)));
  } catch (...) {
    translate_current();
    return -1;
  }
}

template <class F>
PyObject* item_thunk(PyObject* self, PyObject* key) {
  try {
    using A = typename fn_traits<F>::args;
    using T = param_t<std::tuple_element_t<0, A>>;
    size_t index = 0;
    load(key, index);  // unsigned: a negative index is an OverflowError
    Guard g(self, Access::Shared);
    return cast(Callable<F>::fn(*payload<T>(self), index));
  } catch (...) {
    return translate_current();
  }
}

template <class T>
void dealloc_thunk(PyObject* o) {
  ClassInfo& info = info_of<T>();
  if (info.unsendable && foreign_drop(o, info)) return;  // leaked on purpose
  payload<T>(o)->~T();
  free_instance(o);
}

template <class T>
ClassInfo make_info(const char* py_name, const char* cpp_name, void (*define)(ClassInfo&)) {
  ClassInfo ci;
  ci.py_name = py_name;
  ci.cpp_name = cpp_name;
  ci.basicsize = payload_offset<T>() + sizeof(T);
  ci.payload_off = payload_offset<T>();
  ci.define = define;
  ci.dealloc = &dealloc_thunk<T>;
  return ci;
}

// ---- enumerations
void define_enum(ClassInfo& info, const char* doc, std::initializer_list<const char*> names);

template <class E>
ClassInfo make_enum_info(const char* py_name, void (*define)(ClassInfo&)) {
  static_assert(std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, int>,
                "bound enumerations are `enum class X : int` with values 0, 1, ...");
  ClassInfo ci = make_info<E>(py_name, py_name, define);
  ci.is_enum = true;
  return ci;
}

PyObject* new_function(PyMethodDef& def, PyObject* module);

// ---- extension modules
/// The execution step of a module: refuses a non-module (TypeError), runs `body` on it and turns
/// a C++ exception into the Python error and -1.
int exec_module(PyObject* m, void (*body)(Module&)) noexcept;

template <void (*Body)(Module&)>
int exec_slot(PyObject* m) {
  return exec_module(m, Body);
}

}  // namespace kinetra::bind::detail
