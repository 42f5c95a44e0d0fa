// Streaming JSON writer over the shared number texts, compact or two-space indented.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kinetra::json {

/// Writes one document. Compact has no whitespace; pretty puts each member and element on its own
/// line, indents two spaces per level, writes ": " after keys, "[]"/"{}" when empty, and has no
/// final line break.
class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);

  Writer& value(double x);
  Writer& value_f32(float x);
  Writer& value(bool b);
  Writer& value(std::string_view s);
  Writer& value(const char* s) { return value(std::string_view(s)); }
  Writer& value(const std::string& s) { return value(std::string_view(s)); }
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  Writer& value(I v) {
    before_value();
    out_ += std::to_string(v);
    return *this;
  }
  Writer& null();
  /// Inserts already-formed JSON text as one value.
  Writer& raw(std::string_view json);

  /// Convenience: an array of numbers.
  Writer& array(const std::vector<double>& v) { return numbers(v.data(), v.size()); }
  template <class T, size_t N>
  Writer& array(const T (&v)[N]) {
    return numbers(v, N);
  }
  template <class T, size_t N>
  Writer& array(const std::array<T, N>& v) {
    return numbers(v.data(), N);
  }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  template <class T>
  Writer& numbers(const T* v, size_t n) {
    begin_array();
    for (size_t i = 0; i < n; ++i) value(v[i]);
    return end_array();
  }
  void before_value();
  void newline();
  struct Level {
    bool object;
    bool empty;
  };
  bool pretty_;
  bool after_key_ = false;
  std::vector<Level> stack_;
  std::string out_;
};

/// JSON string literal of `s` (quotes included), escaping as a standard JSON writer does.
std::string quote(std::string_view s);

}  // namespace kinetra::json
