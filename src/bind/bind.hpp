// The declaration DSL of the binding layer: classes, methods, attributes, enumerations, functions.
// The machinery behind it (argument packs, receivers, thunks) is in bind/detail.hpp.
//
// clang-format off
//   BIND_CLASS(kinetra::python::Thing, "Thing") {
//     c.doc("What a Thing is for.");
//     c.ctor("Thing(a, b=0.0)", [](double a, double b) { return Thing{a, b}; }, bind::defaults(0.0));
//     c.method("step($self, dt)", "Advance.", [](Thing& t, double dt) { t.step(dt); });  // exclusive
//     c.method("size($self)", "Size.", [](const Thing& t) { return t.size(); });        // shared
//     c.static_method("unit()", "A unit Thing.", [] { return Thing{1.0, 0.0}; });
//     c.field("a", &Thing::a, "The a.");
//     c.prop("b", "The b.", [](const Thing& t) { return t.b; },
//            bind::setter("v", [](Thing& t, double v) { t.b = v; }));
//     c.repr([](const Thing& t) { return kinetra::text::format("Thing(a={})", t.a); });
//   }
//   BIND_ENUM(kinetra::python::Kind, "Kind", "What kind of Thing.", "Small", "Large")
//
//   KINETRA_BIND_FORWARD(struct, kinetra::python, Thing)  // where a module lists it:
//   m.add_class<kinetra::python::Thing>();                // in registration order
// clang-format on
//
// Callables are captureless lambdas; each lambda expression registers one callable. A receiver or
// an own-class argument taken as T& is borrowed exclusively for the call, as const T& shared; one
// taken by value is a copy.
#pragma once

#include "bind/convert.hpp"
#include "bind/detail.hpp"
#include "engine/common/text.hpp"

namespace kinetra::bind {

using text::format;

// ---- defaults
template <class... D>
struct Defaults {
  std::tuple<D...> values;
};
template <class... D>
Defaults<std::decay_t<D>...> defaults(D&&... d) {
  return {std::tuple<std::decay_t<D>...>(std::forward<D>(d)...)};
}
inline Defaults<> no_defaults() { return {}; }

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

// ---- the class builder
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
    MethodInfo& mi = detail::record<false>(f, sig, nullptr, d, nullptr);
    info_.ctor_sig = sig;
    (void)mi;
    info_.ctor = &detail::ctor_thunk<T, F>;
  }

  template <class F, class... D>
  void method(const char* sig, const char* doc, F f, Defaults<D...> d = {}) {
    MethodInfo& mi = detail::record<true>(f, sig, doc, d, &info_);
    info_.methods.push_back(detail::method_def<true>(f, mi, false));
  }

  template <class F, class... D>
  void static_method(const char* sig, const char* doc, F f, Defaults<D...> d = {}) {
    MethodInfo& mi = detail::record<false>(f, sig, doc, d, &info_);
    info_.methods.push_back(detail::method_def<false>(f, mi, true));
  }

  /// Read-only attribute.
  template <class G>
  void prop(const char* name, const char* doc, G g) {
    detail::Callable<G>::fn = +g;
    detail::PropInfo* pi = new_prop(name, nullptr, true);
    add_getset(name, doc, &detail::getter_thunk<G>, &detail::no_setter, pi);
  }
  /// Read-write attribute; the setter converts its value, then borrows for writing.
  template <class G, class S>
  void prop(const char* name, const char* doc, G g, Setter<S> s) {
    detail::Callable<G>::fn = +g;
    detail::Callable<S>::fn = +s.fn;
    detail::PropInfo* pi = new_prop(name, s.name, false);
    add_getset(name, doc, &detail::getter_thunk<G>, &detail::setter_thunk<S>, pi);
  }

  /// Attribute over a plain member (read-write unless `bind::readonly`).
  template <class M>
  void field(const char* name, M T::*member, const char* doc, FieldOptions opt = {}) {
    auto* fi = new detail::FieldInfo<T, M>();  // lives as long as the class object
    fi->name = name;
    fi->set_name = opt.set_name ? opt.set_name : name;
    fi->owner = &info_;
    fi->readonly = opt.readonly;
    fi->member = member;
    add_getset(name, doc, &detail::field_getter<T, M>, &detail::field_setter<T, M>, fi);
  }

  template <class F>
  void repr(F f) {
    detail::Callable<F>::fn = +f;
    detail::Callable<F>::info.owner = &info_;
    info_.repr = &detail::repr_thunk<F>;
  }

  /// Length and item access (`len(x)`, `x[i]` with an unsigned index).
  template <class L, class I>
  void sequence_like(L len, I item) {
    detail::Callable<L>::fn = +len;
    detail::Callable<I>::fn = +item;
    info_.mp_length = &detail::len_thunk<L>;
    info_.mp_subscript = &detail::item_thunk<I>;
  }

  /// A variant subclass of this class (the base of a data-carrying enumeration, whose payload
  /// is a std::variant): its constructor, the attributes that `body(Class<T>&)` defines, and its
  /// `__match_args__`. Its docstring is the signature alone.
  template <class F, class B, class... D>
  void variant(const char* name, const char* sig, F ctor_fn, B body,
               std::initializer_list<const char*> match_args, Defaults<D...> d = {}) {
    auto* sub =
        new ClassInfo(detail::make_info<T>(name, info_.cpp_name, nullptr));  // lives forever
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
  detail::PropInfo* new_prop(const char* name, const char* set_name, bool readonly) {
    auto* pi = new detail::PropInfo();  // lives as long as the class object
    pi->name = name;
    pi->set_name = set_name ? set_name : name;
    pi->owner = &info_;
    pi->readonly = readonly;
    return pi;
  }
  void add_getset(const char* name, const char* doc, getter g, ::setter s, detail::PropInfo* pi) {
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

// ---- modules
template <class T>
void Module::add_class() {
  add_class(info_of<T>());
}

template <class F, class... D>
void Module::add_function(const char* sig, const char* doc, F f, Defaults<D...> d) {
  // Recorded once per process: function objects of an earlier import keep pointing at the
  // name and docstring stored here.
  PyMethodDef& def = detail::Callable<F>::def;
  {
    InitLock lock;
    if (!def.ml_name)
      detail::method_def<false>(f, detail::record<false>(f, sig, doc, d, nullptr), false);
  }
  add(def.ml_name, detail::new_function(def, m_));
}
template <class F, class... D>
void Module::add_function(const char* sig, const char* doc, F f) {
  add_function(sig, doc, f, Defaults<>{});
}

/// What `PyInit_<name>` returns for a module filled by `Body` at its execution step (multi-phase
/// initialisation; the definition lives in static storage, as CPython requires).
template <void (*Body)(Module&)>
PyObject* init_module(const char* name, const char* doc) {
  static PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&detail::exec_slot<Body>)},
#if PY_VERSION_HEX >= 0x030D0000
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
  };
  static PyModuleDef def = {
      PyModuleDef_HEAD_INIT, name, doc, 0, nullptr, slots, nullptr, nullptr, nullptr,
  };
  return PyModuleDef_Init(&def);
}

}  // namespace kinetra::bind

#define KINETRA_BIND_CAT2(a, b) a##b
#define KINETRA_BIND_CAT(a, b) KINETRA_BIND_CAT2(a, b)

/// Declares that T is bound (use in a header, at global scope, for classes used across files).
#define KINETRA_BIND_DECLARE(T) \
  namespace kinetra::bind {     \
  ClassInfo& bind_info(Tag<T>); \
  }

/// Declares the bound record NS::NAME (KEY is struct or class) without its definition, so that a
/// module's list can add it while only its own _api.cpp file sees the record (at global scope).
#define KINETRA_BIND_FORWARD(KEY, NS, NAME) \
  namespace NS {                            \
  KEY NAME;                                 \
  }                                         \
  KINETRA_BIND_DECLARE(NS::NAME)

/// The same for a bound enumeration (an `enum class NAME : int`).
#define KINETRA_BIND_FORWARD_ENUM(NS, NAME) \
  namespace NS {                            \
  enum class NAME : int;                    \
  }                                         \
  KINETRA_BIND_DECLARE(NS::NAME)

#define KINETRA_BIND_CLASS_IMPL(T, NAME, FN)                                  \
  static void FN(::kinetra::bind::Class<T>& c);                               \
  namespace kinetra::bind {                                                   \
  ClassInfo& bind_info(Tag<T>) {                                              \
    static ClassInfo info = detail::make_info<T>(NAME, #T, [](ClassInfo& i) { \
      Class<T> c(i);                                                          \
      FN(c);                                                                  \
    });                                                                       \
    return info;                                                              \
  }                                                                           \
  }                                                                           \
  static void FN([[maybe_unused]] ::kinetra::bind::Class<T>& c)

/// Defines the Python class NAME over the C++ record T (at global scope); the body fills `c`.
#define BIND_CLASS(T, NAME) \
  KINETRA_BIND_CLASS_IMPL(T, NAME, KINETRA_BIND_CAT(kinetra_define_, __LINE__))

/// Defines a simple enumeration over the C++ `enum class` E whose values are 0, 1, ... in order.
#define BIND_ENUM(E, NAME, DOC, ...)                                             \
  namespace kinetra::bind {                                                      \
  ClassInfo& bind_info(Tag<E>) {                                                 \
    static ClassInfo info = detail::make_enum_info<E>(                           \
        NAME, [](ClassInfo& i) { detail::define_enum(i, DOC, {__VA_ARGS__}); }); \
    return info;                                                                 \
  }                                                                              \
  }
