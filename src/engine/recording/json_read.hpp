// A small JSON reader for the recording documents: a tree whose every value knows its line and
// column, so that type errors, missing or duplicate fields and unknown kinds can say where they
// are. Nesting is bounded; numbers keep their literal text, so integers are read exactly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kinetra::recording::jread {

struct Pos {
  uint32_t line = 1;
  uint32_t column = 0;
};

struct Value {
  enum class Type { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  Pos pos;  // where the value starts
  Pos end;  // objects and arrays: their closing bracket
  bool boolean = false;
  bool integer = false;     // a number without fraction or exponent
  std::string_view digits;  // a number's literal text (points into the document)
  std::string str;          // a string's decoded text
  std::vector<Value> items;
  std::vector<std::pair<std::string, Value>> members;
  std::vector<Pos> key_pos;  // parallel to members
};

/// Parses one JSON value filling the whole text (whitespace around it allowed). Throws
/// kinetra::ValueError "<what> at line L column C".
Value parse(std::string_view text, int max_depth = 128);

/// Throws kinetra::ValueError with the position appended.
[[noreturn]] void fail(const std::string& message, Pos p);

/// A short description of a value for messages: "string \"x\"", "integer `3`", "null", ...
std::string describe(const Value& v);

uint64_t as_u64(const Value& v);
uint32_t as_u32(const Value& v);
double as_f64(const Value& v);
bool as_bool(const Value& v);
const std::string& as_string(const Value& v);
const std::vector<Value>& as_array(const Value& v, const char* expected);
template <size_t N>
std::array<double, N> as_floats(const Value& v) {
  static const char* const kWhat[] = {"", "", "an array of 2 numbers", "an array of 3 numbers",
                                      "an array of 4 numbers"};
  const std::vector<Value>& a = as_array(v, kWhat[N]);
  if (a.size() != N)
    fail("invalid length " + std::to_string(a.size()) + ", expected " + kWhat[N], v.pos);
  std::array<double, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = as_f64(a[i]);
  return out;
}

/// The fields of one record given as an object (keys in any order; unknown keys skipped; a field
/// given twice refused) or as an array of its values in field order (at least `min_array`
/// values, at most one per field).
class Record {
 public:
  /// In the array form the first `skip` elements are not fields (a kind's name).
  Record(const Value& v, const char* what, std::initializer_list<const char*> fields,
         size_t min_array, size_t skip = 0);
  /// The value of field i, or null when it is absent.
  const Value* get(size_t i) const { return slots_[i]; }
  /// The value of field i; a missing field is refused by name.
  const Value& need(size_t i) const;
  /// Absent or null.
  bool absent(size_t i) const { return !slots_[i] || slots_[i]->type == Value::Type::Null; }

 private:
  const Value& v_;
  std::vector<const char*> names_;
  std::vector<const Value*> slots_;
};

}  // namespace kinetra::recording::jread
