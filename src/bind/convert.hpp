// Conversions between Python objects and C++ values. Scalar and common container conversions are
// compiled once in convert.cpp; templates cover the rest.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "bind/core.hpp"

namespace kinetra::bind {

template <class T>
struct Tag {};

// ---- own classes -------------------------------------------------------------------------------
// A type is bound when a `ClassInfo& bind_info(Tag<T>)` is declared (found by ADL).
template <class T, class = void>
struct is_bound : std::false_type {};
template <class T>
struct is_bound<T, std::void_t<decltype(bind_info(Tag<T>{}))>> : std::true_type {};
template <class T>
constexpr bool is_bound_v = is_bound<T>::value;

template <class T>
ClassInfo& info_of() {
  return bind_info(Tag<T>{});
}
template <class T>
PyTypeObject* type_of() {
  return get_type(info_of<T>());
}

/// Checks that `o` is an instance of T's class (TypeError "expected X, got Y" otherwise).
void check_instance(PyObject* o, ClassInfo& info);

// ---- marker types
// --------------------------------------------------------------------------------
/// A parameter that must be a `tuple` (any other sequence is refused).
template <class... A>
struct Tuple {
  std::tuple<A...> items;
  template <size_t I>
  const auto& get() const {
    return std::get<I>(items);
  }
  /// For homogeneous tuples: the items as an array.
  auto array() const {
    using First = std::tuple_element_t<0, std::tuple<A...>>;
    return std::apply([](const auto&... x) { return std::array<First, sizeof...(A)>{x...}; },
                      items);
  }
};

/// A result returned as a tuple (fixed arrays are lists by default).
template <class T>
struct AsTuple {
  T value;
};
template <class T>
AsTuple<T> as_tuple(T v) {
  return {std::move(v)};
}
template <class T>
std::optional<AsTuple<T>> as_tuple_opt(const std::optional<T>& v) {
  if (!v) return std::nullopt;
  return AsTuple<T>{*v};
}

/// A result returned as `bytes`.
struct Bytes {
  std::vector<uint8_t> data;
};

/// A result returned as a NumPy float64 array of the given shape (C order).
struct NdF64 {
  std::vector<double> data;
  std::vector<Py_ssize_t> shape;
};
PyObject* make_ndarray(const NdF64& a);

/// A result that is already a Python object (new reference, consumed).
struct Obj {
  PyObject* ptr = nullptr;
};

/// A new one-dimensional float64 array of `count` elements; `*data` is set to its buffer.
PyObject* new_float64_array(size_t count, double** data);
/// `arr` (consumed) reshaped to `shape`, a view on it; a failure raises ValueError with its text.
PyObject* reshape_array(PyObject* arr, const Py_ssize_t* shape, size_t ndim);

/// A float64 array of `shape` (C order) whose elements fill(double* out) writes in place: the
/// values go straight into the array's own buffer. The caller has checked that the element
/// count fits in memory.
template <size_t N, class Fill>
Obj ndarray_f64(const std::array<Py_ssize_t, N>& shape, Fill&& fill) {
  size_t count = 1;
  for (Py_ssize_t d : shape) count *= static_cast<size_t>(d);
  double* out = nullptr;
  PyObject* arr = new_float64_array(count, &out);
  try {
    fill(out);
  } catch (...) {
    Py_DECREF(arr);
    throw;
  }
  if (N == 1) return Obj{arr};
  return Obj{reshape_array(arr, shape.data(), N)};
}

// ---- loading (Python -> C++)
// ---------------------------------------------------------------------
void load(PyObject* o, double& out);
void load(PyObject* o, float& out);
void load(PyObject* o, bool& out);
void load(PyObject* o, uint8_t& out);
void load(PyObject* o, uint16_t& out);
void load(PyObject* o, uint32_t& out);
void load(PyObject* o, unsigned long& out);
void load(PyObject* o, unsigned long long& out);
void load(PyObject* o, int32_t& out);
void load(PyObject* o, long& out);
void load(PyObject* o, long long& out);
void load(PyObject* o, std::string& out);
void load(PyObject* o, std::vector<uint8_t>& out);  // bytes, bytearray or a sequence of 0..255
void load(PyObject* o, std::unordered_map<uint64_t, std::vector<uint8_t>>& out);
void load(PyObject* o, std::vector<double>& out);
void load(PyObject* o, std::vector<std::vector<double>>& out);
void load(PyObject* o, std::vector<std::array<double, 3>>& out);
void load(PyObject* o, std::vector<uint32_t>& out);
void load(PyObject* o, std::vector<std::string>& out);

/// Refuses str, then anything that is not a sequence (TypeError).
void check_sequence(PyObject* o);
/// Sequence length, as the object reports it.
size_t sequence_size(PyObject* o);
/// For fixed-length sequences: ValueError "expected a sequence of length N (got M)".
void check_length(size_t expected, size_t got);
void check_tuple(PyObject* o, size_t n);

/// Calls `f(item)` for each element in order (lists re-checked each step: conversion may run
/// Python code that changes them).
template <class F>
void for_each_item(PyObject* o, F&& f) {
  if (PyList_Check(o)) {
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
      PyObject* item = PyList_GET_ITEM(o, i);
      Py_INCREF(item);
      struct Ref {
        PyObject* p;
        ~Ref() { Py_DECREF(p); }
      } ref{item};
      f(item);
    }
  } else if (PyTuple_Check(o)) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(o); ++i) f(PyTuple_GET_ITEM(o, i));
  } else {
    Py_ssize_t n = PySequence_Size(o);
    if (n < 0) throw PyErrSet{};
    for (Py_ssize_t i = 0; i < n; ++i) {
      PyObject* item = PySequence_GetItem(o, i);
      if (!item) throw PyErrSet{};
      struct Ref {
        PyObject* p;
        ~Ref() { Py_DECREF(p); }
      } ref{item};
      f(item);
    }
  }
}

template <class T>
void load(PyObject* o, T& out);

/// Loads into an optional (works for records without a default constructor).
template <class T>
void load_into(PyObject* o, std::optional<T>& out) {
  if constexpr (is_bound_v<T> && !std::is_enum_v<T>) {
    ClassInfo& info = info_of<T>();
    check_instance(o, info);
    Guard g(o, Access::Shared);  // copied under a short shared borrow
    out.emplace(*payload<T>(o));
  } else {
    T v{};
    load(o, v);
    out.emplace(std::move(v));
  }
}

template <class T>
void load_vector(PyObject* o, std::vector<T>& out) {
  check_sequence(o);
  std::vector<T> v;
  // Only lists and tuples report a length backed by real storage.
  if (PyList_Check(o) || PyTuple_Check(o)) v.reserve(static_cast<size_t>(Py_SIZE(o)));
  for_each_item(o, [&](PyObject* item) {
    std::optional<T> x;
    load_into(item, x);
    v.push_back(std::move(*x));
  });
  out = std::move(v);
}

template <class T, size_t N>
void load_array(PyObject* o, std::array<T, N>& out) {
  check_sequence(o);
  check_length(N, sequence_size(o));
  std::array<T, N> a{};
  size_t i = 0;
  for_each_item(o, [&](PyObject* item) {
    if (i >= N) check_length(N, i + 1);  // a list grown while converting
    load(item, a[i++]);
  });
  if (i != N) check_length(N, i);
  out = a;
}

template <class... A, size_t... I>
void load_tuple(PyObject* o, Tuple<A...>& out, std::index_sequence<I...>) {
  check_tuple(o, sizeof...(A));
  (load(PyTuple_GET_ITEM(o, I), std::get<I>(out.items)), ...);
}

template <class T>
struct Loader {
  static void load(PyObject* o, T& out) {
    if constexpr (is_bound_v<T>) {
      ClassInfo& info = info_of<T>();
      check_instance(o, info);
      if (info.is_enum) {
        out = *payload<T>(o);
      } else {
        Guard g(o, Access::Shared);  // copied under a short shared borrow
        out = *payload<T>(o);
      }
    } else {
      static_assert(sizeof(T) == 0, "no conversion from Python for this type");
    }
  }
};
template <class T>
struct Loader<std::vector<T>> {
  static void load(PyObject* o, std::vector<T>& out) { load_vector(o, out); }
};
template <class T, size_t N>
struct Loader<std::array<T, N>> {
  static void load(PyObject* o, std::array<T, N>& out) { load_array(o, out); }
};
template <class T>
struct Loader<std::optional<T>> {
  static void load(PyObject* o, std::optional<T>& out) {
    if (o == Py_None) {
      out.reset();
      return;
    }
    load_into(o, out);
  }
};
template <class... A>
struct Loader<Tuple<A...>> {
  static void load(PyObject* o, Tuple<A...>& out) {
    load_tuple(o, out, std::index_sequence_for<A...>{});
  }
};

template <class T>
void load(PyObject* o, T& out) {
  Loader<T>::load(o, out);
}

// ---- casting (C++ -> Python) --------------------------------------------------------------------
PyObject* cast(double v);
PyObject* cast(float v);
PyObject* cast(bool v);
PyObject* cast(uint8_t v);
PyObject* cast(uint16_t v);
PyObject* cast(uint32_t v);
PyObject* cast(unsigned long v);
PyObject* cast(unsigned long long v);
PyObject* cast(int32_t v);
PyObject* cast(long v);
PyObject* cast(long long v);
PyObject* cast(const std::string& v);
PyObject* cast(const char* v);
PyObject* cast(const Bytes& v);
PyObject* cast(const NdF64& v);
PyObject* cast(Obj v);
PyObject* cast(const std::vector<double>& v);
/// What the list that cast() makes of a vector of doubles holds per value: the item pointer and
/// the float object (for checking a caller-sized result before it is computed).
inline constexpr size_t kFloatListItemBytes = sizeof(PyObject*) + sizeof(PyFloatObject);
PyObject* cast(const std::vector<bool>& v);
PyObject* cast(const std::vector<uint32_t>& v);
PyObject* cast(const std::vector<std::array<double, 3>>& v);
PyObject* cast(const std::vector<std::string>& v);
/// An enumeration value: the shared object of its variant.
PyObject* enum_value(ClassInfo& info, size_t index);
/// A new instance of a bound class; `fill` moves or copies the payload into place.
PyObject* new_instance(ClassInfo& info, PyTypeObject* type, void (*fill)(void* dst, void* src),
                       void* src);

template <class T>
PyObject* cast(T&& v);

/// Owns a new reference until released; frees it on unwinding.
struct Ref {
  PyObject* p = nullptr;
  explicit Ref(PyObject* o) : p(o) {
    if (!p) throw PyErrSet{};
  }
  Ref(const Ref&) = delete;
  ~Ref() { Py_XDECREF(p); }
  PyObject* release() {
    PyObject* r = p;
    p = nullptr;
    return r;
  }
};

template <class Seq>
PyObject* cast_list(const Seq& v) {
  Ref list(PyList_New(static_cast<Py_ssize_t>(v.size())));
  Py_ssize_t i = 0;
  for (const auto& x : v) PyList_SET_ITEM(list.p, i++, cast(x));
  return list.release();
}

template <class Tup, size_t... I>
PyObject* cast_tuple(const Tup& t, std::index_sequence<I...>) {
  Ref tup(PyTuple_New(sizeof...(I)));
  (PyTuple_SET_ITEM(tup.p, I, cast(std::get<I>(t))), ...);
  return tup.release();
}

template <class T>
struct Caster {
  static PyObject* cast(T&& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_enum_v<D> && is_bound_v<D>) {
      return enum_value(info_of<D>(), static_cast<size_t>(v));
    } else if constexpr (is_bound_v<D>) {
      ClassInfo& info = info_of<D>();
      PyTypeObject* type = get_type(info);
      if constexpr (std::is_rvalue_reference_v<T&&> &&
                    !std::is_const_v<std::remove_reference_t<T>>) {
        return new_instance(
            info, type, [](void* dst, void* src) { new (dst) D(std::move(*static_cast<D*>(src))); },
            const_cast<D*>(&v));
      } else {
        return new_instance(
            info, type, [](void* dst, void* src) { new (dst) D(*static_cast<const D*>(src)); },
            const_cast<D*>(&v));
      }
    } else {
      static_assert(sizeof(D) == 0, "no conversion to Python for this type");
    }
  }
};
template <class T>
struct Caster<std::vector<T>> {
  static PyObject* cast(const std::vector<T>& v) { return cast_list(v); }
  // A vector result is a temporary: its items are moved into their Python objects.
  static PyObject* cast(std::vector<T>&& v) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(v.size())));
    Py_ssize_t i = 0;
    for (auto& x : v) PyList_SET_ITEM(list.p, i++, bind::cast(std::move(x)));
    return list.release();
  }
};
template <class T, size_t N>
struct Caster<std::array<T, N>> {
  static PyObject* cast(const std::array<T, N>& v) { return cast_list(v); }
};
template <class T, size_t N>
struct Caster<AsTuple<std::array<T, N>>> {
  static PyObject* cast(const AsTuple<std::array<T, N>>& v) {
    return cast_tuple(v.value, std::make_index_sequence<N>{});
  }
};
template <class... A>
struct Caster<std::tuple<A...>> {
  static PyObject* cast(const std::tuple<A...>& v) {
    return cast_tuple(v, std::index_sequence_for<A...>{});
  }
};
template <class A, class B>
struct Caster<std::pair<A, B>> {
  static PyObject* cast(const std::pair<A, B>& v) {
    return cast_tuple(v, std::make_index_sequence<2>{});
  }
};
template <class T>
struct Caster<std::optional<T>> {
  static PyObject* cast(const std::optional<T>& v) {
    if (!v) Py_RETURN_NONE;
    return bind::cast(*v);
  }
  static PyObject* cast(std::optional<T>&& v) {
    if (!v) Py_RETURN_NONE;
    return bind::cast(std::move(*v));
  }
};

template <class D>
constexpr bool plain_cast_v =
    std::is_same_v<D, std::vector<double>> || std::is_same_v<D, std::vector<uint32_t>> ||
    std::is_same_v<D, std::vector<bool>> || std::is_same_v<D, std::vector<std::string>> ||
    std::is_same_v<D, std::vector<std::array<double, 3>>> || std::is_same_v<D, std::string> ||
    std::is_same_v<D, Bytes> || std::is_same_v<D, NdF64> || std::is_same_v<D, Obj> ||
    std::is_same_v<D, const char*> || std::is_arithmetic_v<D>;

template <class T>
PyObject* cast(T&& v) {
  using D = std::decay_t<T>;
  if constexpr (plain_cast_v<D>) {
    return cast(static_cast<const D&>(v));
  } else if constexpr (is_bound_v<D> && !std::is_enum_v<D>) {
    return Caster<T>::cast(std::forward<T>(v));
  } else if constexpr (is_bound_v<D>) {
    return Caster<D>::cast(D(v));
  } else {
    return Caster<D>::cast(std::forward<T>(v));
  }
}

}  // namespace kinetra::bind
