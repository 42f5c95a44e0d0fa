// The one JSON reader. `Scanner` reads tokens (strings with their escapes, numbers, literal
// words) and knows the line and column of every character it consumed; readers that check a
// document while they read it stream over it directly. `Document` builds on it a tree whose
// every value knows its position, so that type errors, missing or duplicate fields and unknown
// kinds can say where they are. Nesting is bounded; numbers keep their literal text, so integers
// are read exactly. The tree lives in a few flat arrays of the document, and texts without
// escapes point into the source, so reading allocates per document rather than per value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetra::json {

/// A line counted from 1 and a column counted from 1 on it (0 before its first character).
struct Pos {
  uint32_t line = 1;
  uint32_t column = 0;
};

/// Throws kinetra::ValueError "<message> at line L column C".
[[noreturn]] void fail(const std::string& message, Pos p);

/// The double nearest to a JSON number's text. False when the number lies beyond the largest
/// double; a number below the smallest reads as a zero of its sign.
bool to_double(std::string_view number, double& x);

class Scanner {
 public:
  struct Options {
    /// Columns count characters (UTF-8 lead bytes) rather than bytes.
    bool count_characters = false;
    /// A high surrogate escape that no "\u" follows is reported at its last hex digit, rather
    /// than at the column after the character that should have been the '\' or the 'u'.
    bool pair_fault_at_digit = false;
  };
  struct Number {
    std::string_view text;
    bool integer = true;  // without fraction or exponent
  };

  Scanner(std::string_view text, Options options)
      : s_(text),
        mask_(options.count_characters ? 0xC0 : 0),
        pair_at_digit_(options.pair_fault_at_digit) {}

  bool at_end() const { return i_ >= s_.size(); }
  /// The next character; only when not at the end.
  char peek() const { return s_[i_]; }
  char next() {
    char c = s_[i_++];
    if (c == '\n') {
      ++line_;
      col_ = 0;
    } else {
      col_ += (static_cast<unsigned char>(c) & mask_) != 0x80;
    }
    return c;
  }
  /// Skips whitespace; the next character, or 0 at the end.
  char skip_ws() {
    for (; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '\n') {
        ++line_;
        col_ = 0;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++col_;
      } else {
        return c;
      }
    }
    return 0;
  }

  /// The last character consumed.
  Pos here() const { return {line_, col_}; }
  /// The column after the last character consumed, on its line, even past the line or the text.
  Pos after() const { return {line_, col_ + 1}; }
  /// Where reading stops when it consumes one more character: the next one, or the last one at
  /// the end of the text.
  Pos ahead() const;

  /// The rest of a literal word whose first letter was consumed ("ull" of null).
  void word(const char* rest);
  /// Reads the number whose first character ('-' or a digit) was consumed. False, with the
  /// character that does not fit the grammar unread, when the text is not a number.
  bool number(Number& out);
  /// Reads a string whose opening quote was consumed, through its closing quote. Without an
  /// escape the text is a view of the source and `decoded` is left empty; otherwise the decoded
  /// text is in `decoded` (never empty then) and the view shows it.
  std::string_view string_body(std::string& decoded);

 private:
  unsigned hex4();
  void pair_escape();

  std::string_view s_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  uint32_t col_ = 0;
  unsigned char mask_;  // 0xC0: continuation bytes (10xxxxxx) take no column
  bool pair_at_digit_;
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

/// Parses one JSON value filling the whole text (whitespace around it allowed); columns count
/// bytes. Throws kinetra::ValueError "<what> at line L column C". `text` must outlive the
/// document.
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

/// Null stands for an absent optional value.
inline bool is_null(const Value& v) { return v.type == Value::Type::Null; }

/// Reads a value into a variable by the variable's type: the as_ function of its type, null as an
/// absent optional, an array as a sequence of elements. Readers of records add overloads for
/// their own types, found by argument-dependent lookup (so not in an unnamed namespace).
inline void read(const Value& v, uint64_t& out) { out = as_u64(v); }
inline void read(const Value& v, uint32_t& out) { out = as_u32(v); }
inline void read(const Value& v, double& out) { out = as_f64(v); }
inline void read(const Value& v, bool& out) { out = as_bool(v); }
inline void read(const Value& v, std::string& out) { out = as_string(v); }
template <size_t N>
void read(const Value& v, std::array<double, N>& out) {
  out = as_floats<N>(v);
}
template <class T>
void read(const Value& v, std::optional<T>& out) {
  if (is_null(v)) {
    out.reset();
  } else {
    T x{};
    read(v, x);
    out = std::move(x);
  }
}
template <class T>
void read(const Value& v, std::vector<T>& out) {
  Items items = as_array(v, "a sequence");
  out.clear();
  out.reserve(items.size());
  for (const Value& x : items) {
    out.emplace_back();
    read(x, out.back());
  }
}

namespace detail {
// Out of Record, whose member `read` would hide the free ones and the lookup by argument type.
template <class T>
void read_field(const Value& x, T& out) {
  read(x, out);
}
}  // namespace detail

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
  /// The same, reading field i into the i-th of `out` by `read` of its type.
  template <class... T>
  void fields(uint32_t required, T&... out) const {
    read(required, [&](size_t i, const Value& x) {
      size_t k = 0;
      ((k++ == i ? detail::read_field(x, out) : void()), ...);
      (void)k;
    });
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

}  // namespace kinetra::json
