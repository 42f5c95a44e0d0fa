// A small JSON reader for the recording documents: a tree whose every value knows its line and
// column, so that type errors, missing or duplicate fields and unknown kinds can say where they
// are. Nesting is bounded; numbers keep their literal text, so integers are read exactly. The
// tree lives in a few flat arrays of the document, and texts without escapes point into the
// source, so reading allocates per document rather than per value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kinetra::recording::jread {

struct Pos {
  uint32_t line = 1;
  uint32_t column = 0;
};

class Document;
class Value;

/// The elements of an array, in order.
class Items {
 public:
  class iterator {
   public:
    iterator(const Document* d, const uint32_t* p) : d_(d), p_(p) {}
    const Value& operator*() const;
    iterator& operator++() {
      ++p_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return p_ != o.p_; }

   private:
    const Document* d_;
    const uint32_t* p_;
  };
  Items(const Document* d, const uint32_t* first, size_t n) : d_(d), first_(first), n_(n) {}
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  const Value& operator[](size_t i) const { return *iterator(d_, first_ + i); }
  iterator begin() const { return {d_, first_}; }
  iterator end() const { return {d_, first_ + n_}; }

 private:
  const Document* d_;
  const uint32_t* first_;
  size_t n_;
};

class Value {
 public:
  enum class Type : uint8_t { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  bool integer = false;   // a number without fraction or exponent
  Pos pos;                // where the value starts
  Pos end;                // objects and arrays: their closing bracket
  std::string_view text;  // a number's literal, or a string's decoded text

  /// Number of array elements or object members.
  size_t size() const { return count_; }
  Items items() const;
  std::string_view key(size_t m) const;
  Pos key_pos(size_t m) const;
  const Value& member(size_t m) const;

 private:
  friend class Document;
  friend class Parser;
  const Document* doc_ = nullptr;
  uint32_t first_ = 0;  // into the document's child or member arrays
  uint32_t count_ = 0;
};

/// Parses one JSON value filling the whole text (whitespace around it allowed). Throws
/// kinetra::ValueError "<what> at line L column C". `text` must outlive the document.
class Document {
 public:
  explicit Document(std::string_view text, int max_depth = 128);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  const Value& root() const { return nodes_[root_]; }

 private:
  friend class Value;
  friend class Items;
  friend class Parser;
  struct Member {
    std::string_view key;
    Pos pos;
    uint32_t value;
  };
  std::vector<Value> nodes_;
  std::vector<uint32_t> kids_;
  std::vector<Member> members_;
  std::deque<std::string> decoded_;  // texts that held escapes
  uint32_t root_ = 0;
};

/// Throws kinetra::ValueError with the position appended.
[[noreturn]] void fail(const std::string& message, Pos p);

/// A short description of a value for messages: "string \"x\"", "integer `3`", "null", ...
std::string describe(const Value& v);

uint64_t as_u64(const Value& v);
uint32_t as_u32(const Value& v);
double as_f64(const Value& v);
bool as_bool(const Value& v);
std::string as_string(const Value& v);
Items as_array(const Value& v, const char* expected);
template <size_t N>
std::array<double, N> as_floats(const Value& v) {
  static const char* const kWhat[] = {"", "", "an array of 2 numbers", "an array of 3 numbers",
                                      "an array of 4 numbers"};
  Items a = as_array(v, kWhat[N]);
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
  /// Calls f(i, value) for every field given, in the order of the document, so that the first
  /// problem in the text is the one reported; then refuses the first missing field (in field
  /// order) whose bit is set in `required`.
  template <class F>
  void read(uint32_t required, F&& f) const {
    for (size_t k = 0; k < count_; ++k) f(order_[k], *slots_[order_[k]]);
    for (size_t i = 0; i < nf_; ++i)
      if (((required >> i) & 1u) && !slots_[i]) missing(i);
  }

 private:
  static constexpr size_t kMaxFields = 10;
  [[noreturn]] void missing(size_t i) const;
  const Value& v_;
  size_t nf_ = 0;
  size_t count_ = 0;  // fields given
  std::array<const char*, kMaxFields> names_{};
  std::array<const Value*, kMaxFields> slots_{};
  std::array<uint8_t, kMaxFields> order_{};  // field indices in document order
};

/// Null stands for an absent optional value.
inline bool is_null(const Value& v) { return v.type == Value::Type::Null; }

}  // namespace kinetra::recording::jread
