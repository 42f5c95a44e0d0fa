// The declaration DSL of the binding layer: classes, methods, attributes, enumerations, functions.
//
//   BIND_CLASS(kinetra::python::Thing, "Thing") {
//     c.doc("What a Thing is for.");
//     c.ctor("Thing(a, b=0.0)", [](double a, double b) { return Thing{a, b}; },
//     bind::defaults(0.0)); c.method("step($self, dt)", "Advance.", [](Thing& t, double dt) {
//     t.step(dt); });  // T& = exclusive c.method("size($self)", "Size.", [](const Thing& t) {
//     return t.size(); });         // const T& = shared c.field("a", &Thing::a, "The a.");
//     c.prop("b", "The b.", [](const Thing& t) { return t.b; }, bind::setter("v", [](Thing& t,
//     double v) { t.b = v; })); c.repr([](const Thing& t) { return
//     kinetra::text::format("Thing(a={})", t.a); });
//   }
//
// Callables are captureless lambdas; each lambda expression registers one callable.
#pragma once

#include <new>

#include "bind/convert.hpp"
#include "engine/common/text.hpp"

namespace kinetra::bind {

using text::format;

// ---- defaults
// ------------------------------------------------------------------------------------
template <class... D>
struct Defaults {
  std::tuple<D...> values;
};
template <class... D>
Defaults<std::decay_t<D>...> defaults(D&&... d) {
  return {std::tuple<std::decay_t<D>...>(std::forward<D>(d)...)};
}
inline Defaults<> no_defaults() { return {}; }

// ---- callable traits
// -----------------------------------------------------------------------------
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
// ----------------------------------------------------------------------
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

// Own-class parameters by reference hold a borrow for the whole call.
template <class P>
struct Arg<P, std::enable_if_t<std::is_reference_v<P> && is_bound_v<param_t<P>> &&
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
// -----------------------------------------------------------------------------------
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
    return call_and_cast<R>(C::fn, *recv.ptr, pack_get<I>(pack)...);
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
      return call_and_cast<R>(C::fn, pack_get<I>(pack)...);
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
// --------------------------------------------------------------------------------
template <class T, class F, class... P, size_t... I>
T ctor_run(PyObject** slots, std::tuple<P...>*, std::index_sequence<I...>) {
  using C = Callable<F>;
  Pack<P...> pack(slots, C::info, 0, &C::defaults);
  if constexpr (sizeof...(P) == 0) {
    (void)pack;
    return C::fn();
  } else {
    return C::fn(pack_get<I>(pack)...);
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
// ----------------------------------------------------------------------------------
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
    using V = param_t<std::tuple_element_t<1, A>>;
    using T = param_t<S>;
    if (pi->owner->unsendable) check_thread(self, *pi->owner);
    // The value is converted first, then the object is borrowed for writing.
    Arg<std::tuple_element_t<1, A>> arg(value, pi->set_name.c_str(), std::optional<V>{});
    Guard g(self, Access::Exclusive);
    Callable<Set>::fn(*payload<T>(self), arg.get());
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

/// A setter for `c.prop`: its conversion-message parameter name and its callable.
template <class F>
struct Setter {
  const char* name;
  F fn;
};
template <class F>
Setter<F> setter(const char* param_name, F f) {
  return {param_name, f};
}

struct FieldOptions {
  bool readonly = false;
  const char* set_name = nullptr;
};
inline constexpr FieldOptions readonly{true, nullptr};
inline FieldOptions set_name(const char* n) { return {false, n}; }

// ---- repr, length and item access
// ----------------------------------------------------------------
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
ClassInfo make_info(const char* py_name, const char* cpp_name, void (*define)(ClassInfo&));

// ---- the class builder
// ---------------------------------------------------------------------------
template <class T>
class Class {
 public:
  explicit Class(ClassInfo& info) : info_(info) {}

  void doc(const char* d) { info_.doc = d; }
  /// Thread-bound class: every call from another thread is refused; `cpp_name` names it in
  /// messages.
  void unsendable(const char* cpp_name) {
    info_.unsendable = true;
    info_.cpp_name = cpp_name;
  }
  /// Allows subclasses (the base of a data-carrying enumeration).
  void base_type() { info_.base_type = true; }

  template <class F, class... D>
  void ctor(const char* sig, F f, Defaults<D...> d = {}) {
    MethodInfo& mi = record<false>(f, sig, nullptr, d, nullptr);
    info_.ctor_sig = sig;
    (void)mi;
    info_.ctor = &ctor_thunk<T, F>;
  }

  template <class F, class... D>
  void method(const char* sig, const char* doc, F f, Defaults<D...> d = {}) {
    MethodInfo& mi = record<true>(f, sig, doc, d, &info_);
    info_.methods.push_back(method_def<true>(f, mi, false));
  }

  template <class F, class... D>
  void static_method(const char* sig, const char* doc, F f, Defaults<D...> d = {}) {
    MethodInfo& mi = record<false>(f, sig, doc, d, &info_);
    info_.methods.push_back(method_def<false>(f, mi, true));
  }

  /// Read-only attribute.
  template <class G>
  void prop(const char* name, const char* doc, G g) {
    Callable<G>::fn = +g;
    PropInfo* pi = new_prop(name, nullptr, true);
    add_getset(name, doc, &getter_thunk<G>, &no_setter, pi);
  }
  /// Read-write attribute; the setter converts its value, then borrows for writing.
  template <class G, class S>
  void prop(const char* name, const char* doc, G g, Setter<S> s) {
    Callable<G>::fn = +g;
    Callable<S>::fn = +s.fn;
    PropInfo* pi = new_prop(name, s.name, false);
    add_getset(name, doc, &getter_thunk<G>, &setter_thunk<S>, pi);
  }

  /// Attribute over a plain member (read-write unless `bind::readonly`).
  template <class M>
  void field(const char* name, M T::*member, const char* doc, FieldOptions opt = {}) {
    auto* fi = new FieldInfo<T, M>();  // lives as long as the class object
    fi->name = name;
    fi->set_name = opt.set_name ? opt.set_name : name;
    fi->owner = &info_;
    fi->readonly = opt.readonly;
    fi->member = member;
    add_getset(name, doc, &field_getter<T, M>, &field_setter<T, M>, fi);
  }

  template <class F>
  void repr(F f) {
    Callable<F>::fn = +f;
    Callable<F>::info.owner = &info_;
    info_.repr = &repr_thunk<F>;
  }

  /// Length and item access (`len(x)`, `x[i]` with an unsigned index).
  template <class L, class I>
  void sequence_like(L len, I item) {
    Callable<L>::fn = +len;
    Callable<I>::fn = +item;
    info_.mp_length = &len_thunk<L>;
    info_.mp_subscript = &item_thunk<I>;
  }

  /// A variant subclass of this class (the base of a data-carrying enumeration, whose payload
  /// is a std::variant): its constructor, the attributes that `body(Class<T>&)` defines, and its
  /// `__match_args__`. Its docstring is the signature alone.
  template <class F, class B, class... D>
  void variant(const char* name, const char* sig, F ctor_fn, B body,
               std::initializer_list<const char*> match_args, Defaults<D...> d = {}) {
    auto* sub = new ClassInfo(make_info<T>(name, info_.cpp_name, nullptr));  // lives forever
    sub->defined = true;
    sub->variant_base = &info_;
    info_.variants.push_back(sub);
    Class<T> vc(*sub);
    vc.ctor(sig, ctor_fn, d);
    body(vc);
    for (const char* m : match_args) sub->match_args.push_back(m);
  }

  ClassInfo& info() { return info_; }

 private:
  PropInfo* new_prop(const char* name, const char* set_name, bool readonly) {
    auto* pi = new PropInfo();  // lives as long as the class object
    pi->name = name;
    pi->set_name = set_name ? set_name : name;
    pi->owner = &info_;
    pi->readonly = readonly;
    return pi;
  }
  void add_getset(const char* name, const char* doc, getter g, ::setter s, PropInfo* pi) {
    PyGetSetDef d{};
    d.name = info_.keep(name);
    d.get = g;
    d.set = s;
    d.doc = doc ? info_.keep(doc) : nullptr;
    d.closure = pi;
    info_.getsets.push_back(d);
  }
  ClassInfo& info_;
};

template <class T>
void dealloc_thunk(PyObject* o);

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
// --------------------------------------------------------------------------------
void define_enum(ClassInfo& info, const char* doc, std::initializer_list<const char*> names);

template <class E>
ClassInfo make_enum_info(const char* py_name, void (*define)(ClassInfo&)) {
  static_assert(std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, int>,
                "bound enumerations are `enum class X : int` with values 0, 1, ...");
  ClassInfo ci = make_info<E>(py_name, py_name, define);
  ci.is_enum = true;
  return ci;
}

// ---- modules
// -------------------------------------------------------------------------------------
template <class T>
void Module::add_class() {
  add_class(info_of<T>());
}

PyObject* new_function(PyMethodDef& def, PyObject* module);

template <class F, class... D>
void Module::add_function(const char* sig, const char* doc, F f, Defaults<D...> d) {
  // Recorded once per process: function objects of an earlier import keep pointing at the
  // name and docstring stored here.
  PyMethodDef& def = Callable<F>::def;
  {
    InitLock lock;
    if (!def.ml_name) method_def<false>(f, record<false>(f, sig, doc, d, nullptr), false);
  }
  add(def.ml_name, new_function(def, m_));
}
template <class F, class... D>
void Module::add_function(const char* sig, const char* doc, F f) {
  add_function(sig, doc, f, Defaults<>{});
}

}  // namespace kinetra::bind

#define KINETRA_BIND_CAT2(a, b) a##b
#define KINETRA_BIND_CAT(a, b) KINETRA_BIND_CAT2(a, b)

/// Declares that T is bound (use in a header, at global scope, for classes used across files).
#define KINETRA_BIND_DECLARE(T) \
  namespace kinetra::bind {     \
  ClassInfo& bind_info(Tag<T>); \
  }

#define KINETRA_BIND_CLASS_IMPL(T, NAME, FN)                          \
  static void FN(::kinetra::bind::Class<T>& c);                       \
  namespace kinetra::bind {                                           \
  ClassInfo& bind_info(Tag<T>) {                                      \
    static ClassInfo info = make_info<T>(NAME, #T, [](ClassInfo& i) { \
      Class<T> c(i);                                                  \
      FN(c);                                                          \
    });                                                               \
    return info;                                                      \
  }                                                                   \
  }                                                                   \
  static void FN([[maybe_unused]] ::kinetra::bind::Class<T>& c)

/// Defines the Python class NAME over the C++ record T (at global scope); the body fills `c`.
#define BIND_CLASS(T, NAME) \
  KINETRA_BIND_CLASS_IMPL(T, NAME, KINETRA_BIND_CAT(kinetra_define_, __LINE__))

/// Defines a simple enumeration over the C++ `enum class` E whose values are 0, 1, ... in order.
#define BIND_ENUM(E, NAME, DOC, ...)                                                       \
  namespace kinetra::bind {                                                                \
  ClassInfo& bind_info(Tag<E>) {                                                           \
    static ClassInfo info =                                                                \
        make_enum_info<E>(NAME, [](ClassInfo& i) { define_enum(i, DOC, {__VA_ARGS__}); }); \
    return info;                                                                           \
  }                                                                                        \
  }
