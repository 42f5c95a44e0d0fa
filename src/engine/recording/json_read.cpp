/*
 * Parses JSON text into a tree of nodes held in flat arrays, then converts those nodes to C++
 * values, reporting bad input as ValueError with a line and column. Constructing a Document runs
 * one Parser over the text; it appends nodes, child indices and members to the Document and is
 * then discarded. Afterwards a Value finds its children through first_, count_ and its pointer
 * back to the Document. The as_ functions check and convert single values, while Record matches an
 * object or array against a list of field names. Texts may be views into the source, so source and
 * Document must outlive the values.
 */
#include "engine/recording/json_read.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/common/errors.hpp"
#include "engine/recording/text_util.hpp"

namespace kinetra::recording::jread {

void fail(const std::string& message, Pos p) {
  throw ValueError(message + " at line " + std::to_string(p.line) + " column " +
                   std::to_string(p.column));
}

// Recursive descent in one pass: value picks a routine from the first character, and the parsing
// routines return the index of their node. Indices are passed around instead of references because
// nodes_ may reallocate whenever a node is added.
class Parser {
 public:
  Parser(Document& d, std::string_view s, int max_depth) : d_(d), s_(s), max_depth_(max_depth) {}

  uint32_t document() {
    skip_ws();
    if (at_end()) fail("EOF while parsing a value", here());
    uint32_t v = value(0);
    skip_ws();
    if (!at_end()) fail("trailing characters", here_next());
    return v;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  // Position of the last character consumed (columns count bytes from 1).
  Pos here() const { return {line_, col_}; }
  // Position of the next unread character, for errors found by peeking rather than by consuming.
  Pos here_next() const { return {line_, col_ + 1}; }
  // A newline resets the column to 0, so the first character of the next line becomes column 1
  // once consumed. There is no bounds check here: callers test at_end first.
  char next() {
    char c = s_[i_++];
    if (c == '\n') {
      ++line_;
      col_ = 0;
    } else {
      ++col_;
    }
    return c;
  }
  void skip_ws() {
    while (!at_end()) {
      char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      next();
    }
  }
  // Matches the rest of a literal whose first letter value has consumed. The character after it is
  // not examined, so `nullx` is refused later, by whoever expects a separator or the end.
  void expect_word(const char* w) {
    for (const char* p = w; *p; ++p) {
      if (at_end()) fail("EOF while parsing a value", here());
      if (next() != *p) fail("expected ident", here());
    }
  }
  Value& node(uint32_t i) { return d_.nodes_[i]; }
  // Call this right after consuming the value's first character and before reading further,
  // because pos is taken from the last character consumed.
  uint32_t new_node(Value::Type t) {
    Value v;
    v.type = t;
    v.pos = here();
    v.doc_ = &d_;
    // Children and members are indexed in 32 bits; each of them is a node too.
    if (d_.nodes_.size() >= UINT32_MAX) fail("document too large", here());
    d_.nodes_.push_back(v);
    return static_cast<uint32_t>(d_.nodes_.size() - 1);
  }

  // Requires at least one unread character, with whitespace already skipped. depth is the number
  // of containers open around this value.
  uint32_t value(int depth) {
    char c = peek();
    next();
    switch (c) {
      case 'n': {
        uint32_t v = new_node(Value::Type::Null);
        expect_word("ull");
        return v;
      }
      case 't': {
        uint32_t v = new_node(Value::Type::Bool);
        node(v).boolean = true;
        expect_word("rue");
        return v;
      }
      case 'f': {
        uint32_t v = new_node(Value::Type::Bool);
        expect_word("alse");
        return v;
      }
      case '"': {
        uint32_t v = new_node(Value::Type::String);
        std::string_view t = string_body();
        node(v).text = t;
        return v;
      }
      case '[':
      case '{':
        // With max_depth 128, the 128th nested bracket arrives at depth 127 and is accepted; the
        // 129th arrives at depth 128 and is refused before recursing, which bounds stack use.
        if (depth >= max_depth_) fail("recursion limit exceeded", here());
        return c == '[' ? array(depth + 1) : object(depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(c);
        fail("expected value", here());
    }
  }

  // Checks the JSON grammar but computes no value: the literal is kept as text, sign included, for
  // unsigned_value or as_f64 to convert later. `1.0` and `1e3` are not integers here, even though
  // their values are whole.
  uint32_t number(char first) {
    uint32_t v = new_node(Value::Type::Number);
    size_t start = i_ - 1;
    bool integer = true;
    auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
    if (first == '-') {
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", here_next());
      first = next();
    }
    // A leading zero ends the integer part, so in `012` the number is `0` and the caller then
    // refuses the `1`.
    if (first != '0')
      while (digit()) next();
    if (!at_end() && peek() == '.') {
      integer = false;
      next();
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", here_next());
      while (digit()) next();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integer = false;
      next();
      if (!at_end() && (peek() == '+' || peek() == '-')) next();
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", here_next());
      while (digit()) next();
    }
    node(v).integer = integer;
    node(v).text = s_.substr(start, i_ - start);
    return v;
  }

  unsigned hex4() {
    unsigned u = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) fail("EOF while parsing a string", here());
      char c = next();
      u <<= 4;
      if (c >= '0' && c <= '9')
        u |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f')
        u |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        u |= unsigned(c - 'A' + 10);
      else
        fail("invalid escape", here());
    }
    return u;
  }

  // The text of a string whose opening quote was consumed: a view of the source when it holds
  // no escape, otherwise a decoded copy kept by the document.
  std::string_view string_body() {
    size_t start = i_;
    std::string* out = nullptr;
    for (;;) {
      if (at_end()) fail("EOF while parsing a string", here());
      size_t run = i_;
      // The cast keeps UTF-8 bytes of 0x80 and above from comparing as negative where char is
      // signed, which would refuse them as control characters.
      while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' &&
             static_cast<unsigned char>(s_[run]) >= 0x20)
        ++run;
      if (run > i_) {
        if (out) out->append(s_.data() + i_, run - i_);
        // The run stops at bytes below 0x20 and so contains no newline; the column can advance by
        // its length without calling next for each byte.
        col_ += static_cast<uint32_t>(run - i_);
        i_ = run;
        continue;
      }
      char c = next();
      if (c == '"') return out ? std::string_view(*out) : s_.substr(start, i_ - 1 - start);
      if (c != '\\')
        fail("control character (\\u0000-\\u001F) found while parsing a string", here());
      // On the first escape, the text before the backslash is copied and decoding continues in
      // that copy. A deque holds the copies because its emplace_back leaves existing strings in
      // place, so views handed out earlier stay valid.
      if (!out) {
        d_.decoded_.emplace_back(s_.substr(start, i_ - 1 - start));
        out = &d_.decoded_.back();
      }
      if (at_end()) fail("EOF while parsing a string", here());
      char e = next();
      switch (e) {
        case '"':
          *out += '"';
          break;
        case '\\':
          *out += '\\';
          break;
        case '/':
          *out += '/';
          break;
        case 'b':
          *out += '\b';
          break;
        case 'f':
          *out += '\f';
          break;
        case 'n':
          *out += '\n';
          break;
        case 'r':
          *out += '\r';
          break;
        case 't':
          *out += '\t';
          break;
        case 'u': {
          uint32_t u = hex4();
          if (u >= 0xDC00 && u <= 0xDFFF) fail("lone leading surrogate in hex escape", here());
          // Characters above U+FFFF come as two escapes, high surrogate first. For D83D followed
          // by DE00 the sum is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (u >= 0xD800 && u <= 0xDBFF) {
            if (at_end() || peek() != '\\') fail("unexpected end of hex escape", here_next());
            next();
            if (at_end() || peek() != 'u') fail("unexpected end of hex escape", here_next());
            next();
            uint32_t lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape", here());
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          }
          append_utf8(*out, u);
          break;
        }
        default:
          fail("invalid escape", here());
      }
    }
  }

  // Children are gathered on a scratch stack and copied to the document's flat arrays when the
  // container closes, so each container's children are contiguous.
  uint32_t array(int depth) {
    uint32_t v = new_node(Value::Type::Array);
    // Nested arrays share the scratch stack, and mark tells where this array's own children begin.
    // For [1,[2,3],4] the inner array closes first and takes kids_ 0 to 1; the outer one then
    // takes 2 to 4.
    size_t mark = kid_stack_.size();
    skip_ws();
    if (at_end()) fail("EOF while parsing a list", here());
    if (peek() == ']') {
      next();
    } else {
      for (;;) {
        skip_ws();
        if (at_end()) fail("EOF while parsing a list", here());
        uint32_t child = value(depth);
        kid_stack_.push_back(child);
        skip_ws();
        if (at_end()) fail("EOF while parsing a list", here());
        char c = next();
        if (c == ']') break;
        if (c != ',') fail("expected `,` or `]`", here());
        skip_ws();
        if (!at_end() && peek() == ']') fail("trailing comma", here_next());
      }
    }
    // Fetched only after the children are parsed, since adding their nodes could have moved this
    // one and left an earlier reference dangling.
    Value& n = node(v);
    n.end = here();
    n.first_ = static_cast<uint32_t>(d_.kids_.size());
    n.count_ = static_cast<uint32_t>(kid_stack_.size() - mark);
    d_.kids_.insert(d_.kids_.end(), kid_stack_.begin() + static_cast<std::ptrdiff_t>(mark),
                    kid_stack_.end());
    kid_stack_.resize(mark);
    return v;
  }

  // Works like array, but gathers key, key position and value index. Repeated keys are all kept at
  // this stage; Record later refuses a repeat of a field it knows.
  uint32_t object(int depth) {
    uint32_t v = new_node(Value::Type::Object);
    size_t mark = member_stack_.size();
    skip_ws();
    if (at_end()) fail("EOF while parsing an object", here());
    if (peek() == '}') {
      next();
    } else {
      for (;;) {
        skip_ws();
        if (at_end()) fail("EOF while parsing an object", here());
        if (peek() != '"') fail("key must be a string", here_next());
        next();
        // The opening quote was just consumed, so key errors point at it.
        Pos kp = here();
        std::string_view key = string_body();
        skip_ws();
        if (at_end()) fail("EOF while parsing an object", here());
        if (next() != ':') fail("expected `:`", here());
        skip_ws();
        if (at_end()) fail("EOF while parsing a value", here());
        uint32_t child = value(depth);
        member_stack_.push_back({key, kp, child});
        skip_ws();
        if (at_end()) fail("EOF while parsing an object", here());
        char c = next();
        if (c == '}') break;
        if (c != ',') fail("expected `,` or `}`", here());
        skip_ws();
        if (!at_end() && peek() == '}') fail("trailing comma", here_next());
      }
    }
    Value& n = node(v);
    n.end = here();
    n.first_ = static_cast<uint32_t>(d_.members_.size());
    n.count_ = static_cast<uint32_t>(member_stack_.size() - mark);
    d_.members_.insert(d_.members_.end(), member_stack_.begin() + static_cast<std::ptrdiff_t>(mark),
                       member_stack_.end());
    member_stack_.resize(mark);
    return v;
  }

  Document& d_;
  std::string_view s_;
  int max_depth_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  uint32_t col_ = 0;
  std::vector<uint32_t> kid_stack_;
  std::vector<Document::Member> member_stack_;
};

Document::Document(std::string_view text, int max_depth) {
  // A guess that saves most regrowth on documents of numbers.
  nodes_.reserve(std::min<size_t>(text.size() / 16, size_t(1) << 20) + 4);
  root_ = Parser(*this, text, max_depth).document();
}

// Goes through two arrays: kids_ gives a node index, and nodes_ gives the value. Elements of one
// array are adjacent in kids_ but need not be in nodes_.
const Value& Items::iterator::operator*() const { return d_->nodes_[*p_]; }

Items Value::items() const { return Items(doc_, doc_->kids_.data() + first_, count_); }
// For key, key_pos and member, the value must be an object and m below size(); neither is checked.
// On an array, first_ would index kids_ instead of members_.
std::string_view Value::key(size_t m) const { return doc_->members_[first_ + m].key; }
Pos Value::key_pos(size_t m) const { return doc_->members_[first_ + m].pos; }
const Value& Value::member(size_t m) const {
  return doc_->nodes_[doc_->members_[first_ + m].value];
}

std::string describe(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return v.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Type::Number:
      return (v.integer ? "integer `" : "floating point `") + std::string(v.text) + "`";
    case Value::Type::String:
      return "string \"" + std::string(v.text) + "\"";
    case Value::Type::Array:
      return "sequence";
    case Value::Type::Object:
      return "map";
  }
  return "value";
}

namespace {
[[noreturn]] void wrong(const Value& v, const char* expected) {
  fail("invalid type: " + describe(v) + ", expected " + expected, v.pos);
}

// Reads the literal digit by digit, so integers above 2^53 stay exact instead of passing through a
// double. A fraction or exponent counts as a wrong type, while a value above max is an invalid
// value.
uint64_t unsigned_value(const Value& v, uint64_t max, const char* expected) {
  if (v.type != Value::Type::Number || !v.integer) wrong(v, expected);
  std::string_view d = v.text;
  bool negative = d[0] == '-';
  if (negative) d.remove_prefix(1);
  uint64_t x = 0;
  bool overflow = false;
  for (char c : d) {
    unsigned digit = unsigned(c - '0');
    // Tests before multiplying, so x never wraps. At x = 1844674407370955161 the digit 5 still
    // fits, giving UINT64_MAX, and the digit 6 sets overflow. The flag then stays set and x stops
    // changing.
    if (x > (UINT64_MAX - digit) / 10) overflow = true;
    if (!overflow) x = x * 10 + digit;
  }
  // `-0` passes as 0; other negative integers are refused.
  if (negative && (overflow || x != 0))
    fail("invalid value: integer `" + std::string(v.text) + "`, expected " + expected, v.pos);
  if (overflow || x > max)
    fail("invalid value: integer `" + std::string(v.text) + "`, expected " + expected, v.pos);
  return x;
}
}  // namespace

uint64_t as_u64(const Value& v) { return unsigned_value(v, UINT64_MAX, "u64"); }
uint32_t as_u32(const Value& v) {
  return static_cast<uint32_t>(unsigned_value(v, UINT32_MAX, "u32"));
}

double as_f64(const Value& v) {
  if (v.type != Value::Type::Number) wrong(v, "f64");
  double x = 0;
  const char* b = v.text.data();
  const char* e = b + v.text.size();
  auto r = std::from_chars(b, e, x);
  if (r.ec == std::errc::result_out_of_range) {
    // Either beyond the largest double (refused) or below the smallest (read as zero).
    std::string copy(v.text);
    // from_chars reports the same error for too large and too small, so strtod tells them apart:
    // 1e400 gives infinity and is refused, 1e-400 gives a value near zero. strtod needs a
    // terminated string, hence the copy.
    double approx = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(approx) || std::fabs(approx) >= 1.0) fail("number out of range", v.pos);
    // Keeps the sign, so -1e-400 reads as -0.0.
    x = std::signbit(approx) || v.text[0] == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != e) {
    fail("invalid number", v.pos);
  }
  return x;
}

bool as_bool(const Value& v) {
  if (v.type != Value::Type::Bool) wrong(v, "a boolean");
  return v.boolean;
}

std::string as_string(const Value& v) {
  if (v.type != Value::Type::String) wrong(v, "a string");
  return std::string(v.text);
}

Items as_array(const Value& v, const char* expected) {
  if (v.type != Value::Type::Array) wrong(v, expected);
  return v.items();
}

// Fills slots_ with pointers to the values by field index and order_ with the indices in document
// order. Only pointers and a reference to v are stored, so the Document and the field names must
// outlive the Record.
Record::Record(const Value& v, const char* what, std::initializer_list<const char*> fields,
               size_t min_array, size_t skip)
    : v_(v), nf_(fields.size()) {
  if (nf_ > kMaxFields) throw std::logic_error("record with too many fields");
  std::copy(fields.begin(), fields.end(), names_.begin());
  if (v.type == Value::Type::Object) {
    for (size_t m = 0; m < v.size(); ++m) {
      std::string_view k = v.key(m);
      for (size_t i = 0; i < nf_; ++i) {
        if (k != names_[i]) continue;
        // Besides reporting the repeat, this keeps count_ at or below nf_, so order_ cannot
        // overflow.
        if (slots_[i]) fail(std::string("duplicate field `") + names_[i] + "`", v.key_pos(m));
        slots_[i] = &v.member(m);
        order_[count_++] = static_cast<uint8_t>(i);
        break;
      }
    }
  } else if (v.type == Value::Type::Array) {
    Items items = v.items();
    // The min keeps the subtraction from wrapping when the array is shorter than skip: an empty
    // array with skip 1 gives n = 0.
    size_t n = items.size() - std::min(skip, items.size());
    if (n < min_array || n > nf_) {
      std::string expected =
          min_array == nf_ ? std::string(what) + " with " + std::to_string(min_array) + " elements"
                           : std::string(what) + " with " + std::to_string(min_array) + " to " +
                                 std::to_string(nf_) + " elements";
      fail("invalid length " + std::to_string(n) + ", expected " + expected, v.pos);
    }
    for (size_t i = 0; i < n; ++i) {
      slots_[i] = &items[skip + i];
      order_[count_++] = static_cast<uint8_t>(i);
    }
  } else {
    wrong(v, what);
  }
}

// Points at the record's closing bracket, the place by which the field should have appeared.
void Record::missing(size_t i) const {
  fail(std::string("missing field `") + names_[i] + "`", v_.end);
}

}  // namespace kinetra::recording::jread
