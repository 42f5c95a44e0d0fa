/*
 * Parses JSON text into a flat tree and converts its nodes to C++ values, reporting each failure
 * as a ValueError with a line and column. Scanner consumes characters and tracks the position;
 * Parser drives it by recursive descent and appends nodes, child indices and members to the
 * Document's arrays. Numbers stay as text until an as_ function converts them, so range errors
 * surface at that point and not during the parse. Record then matches an object or a positional
 * array against a list of field names. Nodes and keys may view the input text, which must
 * therefore outlive the Document.
 */
#include "engine/common/json_read.hpp"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"

namespace kinetra::json {

void fail(const std::string& message, Pos p) {
  throw ValueError(message + " at line " + std::to_string(p.line) + " column " +
                   std::to_string(p.column));
}

// Expects text that already follows the number grammar, since any outcome other than out of range
// counts as success. Returns false only for magnitudes that are too large: "1e400" is refused,
// while "1e-400" becomes 0.0 and "-1e-400" becomes -0.0.
bool to_double(std::string_view number, double& x) {
  auto r = std::from_chars(number.data(), number.data() + number.size(), x);
  if (r.ec != std::errc::result_out_of_range) return true;
  // Either beyond the largest double (refused) or below the smallest (read as zero); the C
  // locale, so that the decimal point is '.' whatever the process has set.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  // strtod_l needs a terminating NUL, which a view into the input doesn't have.
  std::string copy(number);
  double approx = strtod_l(copy.c_str(), nullptr, c_locale);
  // from_chars reports overflow and underflow with the same code; the size of the second result
  // tells them apart.
  if (std::isinf(approx) || std::fabs(approx) >= 1.0) return false;
  x = std::signbit(approx) || number[0] == '-' ? -0.0 : 0.0;
  return true;
}

// ---- scanner ------------------------------------------------------------------------------

Pos Scanner::ahead() const {
  // Computes where the position would be after the next byte without consuming it. With a mask of
  // 0xC0, UTF-8 continuation bytes add no column, so the two bytes C3 A9 count once; with a mask
  // of 0 each byte counts.
  if (at_end()) return here();
  unsigned char c = static_cast<unsigned char>(peek());
  if (c == '\n') return {line_ + 1, 0};
  return {line_, col_ + ((c & mask_) != 0x80)};
}

// The caller has consumed the first letter. Each character is taken before it is compared, so a
// mismatch is reported with the wrong character already counted.
void Scanner::word(const char* rest) {
  for (const char* p = rest; *p; ++p) {
    if (at_end()) fail("EOF while parsing a value", here());
    if (next() != *p) fail("expected ident", here());
  }
}

// The caller has consumed the first character, hence the start at i_ - 1. On failure the scanner
// still advances to the offending place, which lets the caller tell truncated input from a
// malformed number; out.text is then not set.
bool Scanner::number(Number& out) {
  const size_t start = i_ - 1, n = s_.size();
  size_t j = i_;
  auto digit = [&] { return j < n && s_[j] >= '0' && s_[j] <= '9'; };
  auto digits = [&] {
    while (digit()) ++j;
  };
  // A number's characters are ASCII and none is a line break: one column each.
  auto stop = [&](bool ok) {
    col_ += static_cast<uint32_t>(j - i_);
    i_ = j;
    return ok;
  };
  out.integer = true;
  char first = s_[start];
  if (first == '-') {
    if (!digit()) return stop(false);
    first = s_[j++];
  }
  // A leading zero ends the integer part: "012" yields the number "0", and the "12" left over is
  // rejected by whoever reads next.
  if (first != '0') digits();
  if (j < n && s_[j] == '.') {
    // A fraction or an exponent clears the flag whatever the value, so "1.0" and "1e2" don't count
    // as integers.
    out.integer = false;
    ++j;
    if (!digit()) return stop(false);
    digits();
  }
  if (j < n && (s_[j] == 'e' || s_[j] == 'E')) {
    out.integer = false;
    ++j;
    if (j < n && (s_[j] == '+' || s_[j] == '-')) ++j;
    if (!digit()) return stop(false);
    digits();
  }
  out.text = s_.substr(start, j - start);
  return stop(true);
}

unsigned Scanner::hex4() {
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

// The "\u" that must follow a high surrogate escape.
void Scanner::pair_escape() {
  // In this mode both characters are checked before either is consumed, so the error stays at the
  // current position. The other mode consumes the backslash first and reports the position after
  // the character that failed.
  if (pair_at_digit_) {
    if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u')
      fail("unexpected end of hex escape", here());
    next();
    next();
    return;
  }
  if (at_end() || peek() != '\\') fail("unexpected end of hex escape", after());
  next();
  if (at_end() || peek() != 'u') fail("unexpected end of hex escape", after());
  next();
}

// Starts just past the opening quote. Without escapes the result is a view of the input and
// decoded stays empty; with one it is a view of decoded, valid only until that string changes.
std::string_view Scanner::string_body(std::string& decoded) {
  size_t start = i_;
  decoded.clear();
  bool escaped = false;
  for (;;) {
    if (at_end()) fail("EOF while parsing a string", here());
    size_t run = i_;
    while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' &&
           static_cast<unsigned char>(s_[run]) >= 0x20)
      ++run;
    if (run > i_) {
      std::string_view part = s_.substr(i_, run - i_);
      if (escaped) decoded.append(part);
      // Runs bypass next(), so the column is advanced here by the same rule: characters when the
      // mask is set, bytes otherwise.
      col_ += static_cast<uint32_t>(mask_ ? text::code_points(part) : part.size());
      i_ = run;
      continue;
    }
    char c = next();
    if (c == '"') return escaped ? std::string_view(decoded) : s_.substr(start, i_ - 1 - start);
    if (c != '\\') fail("control character (\\u0000-\\u001F) found while parsing a string", here());
    if (!escaped) {
      // At the first escape, everything before the backslash is copied; from then on each run is
      // appended. The -1 leaves out the backslash itself.
      decoded.assign(s_.substr(start, i_ - 1 - start));
      escaped = true;
    }
    if (at_end()) fail("EOF while parsing a string", here());
    char e = next();
    switch (e) {
      case '"':
        decoded += '"';
        break;
      case '\\':
        decoded += '\\';
        break;
      case '/':
        decoded += '/';
        break;
      case 'b':
        decoded += '\b';
        break;
      case 'f':
        decoded += '\f';
        break;
      case 'n':
        decoded += '\n';
        break;
      case 'r':
        decoded += '\r';
        break;
      case 't':
        decoded += '\t';
        break;
      case 'u': {
        uint32_t u = hex4();
        // A low surrogate can't come first, and a high one must be followed by a low one, so no
        // unpaired surrogate gets into the decoded text.
        if (u >= 0xDC00 && u <= 0xDFFF) fail("lone leading surrogate in hex escape", here());
        if (u >= 0xD800 && u <= 0xDBFF) {
          pair_escape();
          uint32_t lo = hex4();
          if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape", here());
          u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
        }
        text::append_utf8(decoded, u);
        break;
      }
      default:
        fail("invalid escape", here());
    }
  }
}

// ---- document -----------------------------------------------------------------------------

class Parser {
 public:
  Parser(Document& d, std::string_view s, int max_depth)
      : d_(d), sc_(s, Scanner::Options{}), max_depth_(max_depth) {}

  // Accepts exactly one value with optional whitespace around it; anything after that is an error.
  uint32_t document() {
    sc_.skip_ws();
    if (sc_.at_end()) fail("EOF while parsing a value", sc_.here());
    uint32_t v = value(0);
    sc_.skip_ws();
    if (!sc_.at_end()) fail("trailing characters", sc_.after());
    return v;
  }

 private:
  // Nodes are passed around as indices because adding a node may move the array; take this
  // reference only after the children have been parsed.
  Value& node(uint32_t i) { return d_.nodes_[i]; }
  uint32_t new_node(Value::Type t) {
    Value v;
    v.type = t;
    v.pos = sc_.here();
    v.doc_ = &d_;
    // Children and members are indexed in 32 bits; each of them is a node too.
    if (d_.nodes_.size() >= UINT32_MAX) fail("document too large", sc_.here());
    d_.nodes_.push_back(v);
    return static_cast<uint32_t>(d_.nodes_.size() - 1);
  }

  // Consumes the first character and dispatches on it. Every branch creates its node before
  // reading further, so a container's index is lower than those of its children.
  uint32_t value(int depth) {
    char c = sc_.next();
    switch (c) {
      case 'n': {
        uint32_t v = new_node(Value::Type::Null);
        sc_.word("ull");
        return v;
      }
      case 't': {
        uint32_t v = new_node(Value::Type::Bool);
        node(v).boolean = true;
        sc_.word("rue");
        return v;
      }
      case 'f': {
        uint32_t v = new_node(Value::Type::Bool);
        sc_.word("alse");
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
        // The top value has depth 0, so a limit of 1 admits "[]" but refuses "[[]]". This also
        // bounds the parser's own recursion.
        if (depth >= max_depth_) fail("recursion limit exceeded", sc_.here());
        return c == '[' ? array(depth + 1) : object(depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("expected value", sc_.here());
    }
  }

  uint32_t number() {
    uint32_t v = new_node(Value::Type::Number);
    Scanner::Number n;
    if (!sc_.number(n))
      fail(sc_.at_end() ? "EOF while parsing a value" : "invalid number", sc_.after());
    node(v).integer = n.integer;
    node(v).text = n.text;
    return v;
  }

  // A decoded text is moved into the document, which keeps it as long as the tree.
  std::string_view string_body() {
    std::string_view t = sc_.string_body(scratch_);
    // Every escape adds at least one byte, so an empty scratch string means that the text views
    // the input and nothing needs storing.
    if (scratch_.empty()) return t;
    // Nodes and keys hold views into the stored strings, so this container has to keep its
    // elements in place as it grows.
    d_.decoded_.push_back(std::move(scratch_));
    scratch_.clear();
    return d_.decoded_.back();
  }

  // Children are gathered on a scratch stack and copied to the document's flat arrays when the
  // container closes, so each container's children are contiguous.
  uint32_t array(int depth) {
    uint32_t v = new_node(Value::Type::Array);
    // Entries below the mark belong to enclosing arrays that are still open. For "[1,[2,3]]" the
    // nodes are 0 to 4 in reading order; the inner array closes first and the flat list becomes 3,
    // 4, then 1, 2. The outer array's first_ is therefore 2.
    size_t mark = kid_stack_.size();
    sc_.skip_ws();
    if (sc_.at_end()) fail("EOF while parsing a list", sc_.here());
    if (sc_.peek() == ']') {
      sc_.next();
    } else {
      for (;;) {
        sc_.skip_ws();
        if (sc_.at_end()) fail("EOF while parsing a list", sc_.here());
        uint32_t child = value(depth);
        kid_stack_.push_back(child);
        sc_.skip_ws();
        if (sc_.at_end()) fail("EOF while parsing a list", sc_.here());
        char c = sc_.next();
        if (c == ']') break;
        if (c != ',') fail("expected `,` or `]`", sc_.here());
        // Caught here to give its own message; value() would reject the bracket as "expected
        // value".
        if (sc_.skip_ws() == ']') fail("trailing comma", sc_.after());
      }
    }
    Value& n = node(v);
    n.end = sc_.here();
    n.first_ = static_cast<uint32_t>(d_.kids_.size());
    n.count_ = static_cast<uint32_t>(kid_stack_.size() - mark);
    d_.kids_.insert(d_.kids_.end(), kid_stack_.begin() + static_cast<std::ptrdiff_t>(mark),
                    kid_stack_.end());
    kid_stack_.resize(mark);
    return v;
  }

  uint32_t object(int depth) {
    uint32_t v = new_node(Value::Type::Object);
    size_t mark = member_stack_.size();
    sc_.skip_ws();
    if (sc_.at_end()) fail("EOF while parsing an object", sc_.here());
    if (sc_.peek() == '}') {
      sc_.next();
    } else {
      for (;;) {
        sc_.skip_ws();
        if (sc_.at_end()) fail("EOF while parsing an object", sc_.here());
        if (sc_.peek() != '"') fail("key must be a string", sc_.after());
        sc_.next();
        Pos kp = sc_.here();
        // Any decoded key has already left the scratch string, so parsing the value below can't
        // overwrite it.
        std::string_view key = string_body();
        sc_.skip_ws();
        if (sc_.at_end()) fail("EOF while parsing an object", sc_.here());
        if (sc_.next() != ':') fail("expected `:`", sc_.here());
        sc_.skip_ws();
        if (sc_.at_end()) fail("EOF while parsing a value", sc_.here());
        uint32_t child = value(depth);
        // Members keep their input order and repeated keys are stored as they come; Record is what
        // rejects a repeated field.
        member_stack_.push_back({key, kp, child});
        sc_.skip_ws();
        if (sc_.at_end()) fail("EOF while parsing an object", sc_.here());
        char c = sc_.next();
        if (c == '}') break;
        if (c != ',') fail("expected `,` or `}`", sc_.here());
        if (sc_.skip_ws() == '}') fail("trailing comma", sc_.after());
      }
    }
    Value& n = node(v);
    // Taken after the closing brace is consumed; Record::missing reports an absent field at this
    // position.
    n.end = sc_.here();
    n.first_ = static_cast<uint32_t>(d_.members_.size());
    n.count_ = static_cast<uint32_t>(member_stack_.size() - mark);
    d_.members_.insert(d_.members_.end(), member_stack_.begin() + static_cast<std::ptrdiff_t>(mark),
                       member_stack_.end());
    member_stack_.resize(mark);
    return v;
  }

  Document& d_;
  Scanner sc_;
  int max_depth_;
  std::string scratch_;
  std::vector<uint32_t> kid_stack_;
  std::vector<Document::Member> member_stack_;
};

Document::Document(std::string_view text, int max_depth) {
  // A guess that saves most regrowth on documents of numbers.
  nodes_.reserve(std::min<size_t>(text.size() / 16, size_t(1) << 20) + 4);
  root_ = Parser(*this, text, max_depth).document();
}

const Value& Items::iterator::operator*() const { return d_->nodes_[*p_]; }

// first_ indexes the child list for an array but the member list for an object, so call this on
// arrays and the key and member accessors on objects. None of them checks the type or the index.
Items Value::items() const { return Items(doc_, doc_->kids_.data() + first_, count_); }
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
// The position is that of the value itself, so the message points at the offending item inside a
// larger document.
[[noreturn]] void wrong(const Value& v, const char* expected) {
  fail("invalid type: " + describe(v) + ", expected " + expected, v.pos);
}

// Accepts only integer text from 0 to max. "-0" passes as 0, "-5" and values above max are invalid
// values, and "1.0" is an invalid type.
uint64_t unsigned_value(const Value& v, uint64_t max, const char* expected) {
  if (v.type != Value::Type::Number || !v.integer) wrong(v, expected);
  std::string_view d = v.text;
  bool negative = d[0] == '-';
  if (negative) d.remove_prefix(1);
  uint64_t x = 0;
  bool overflow = false;
  for (char c : d) {
    unsigned digit = unsigned(c - '0');
    // Tests before multiplying, so x never wraps. After 1844674407370955161 a digit 5 still fits
    // and gives UINT64_MAX, while a 6 sets the flag, which then stays set.
    if (x > (UINT64_MAX - digit) / 10) overflow = true;
    if (!overflow) x = x * 10 + digit;
  }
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

// Integers are accepted too. Only a magnitude beyond double fails; one too small to represent
// reads as zero.
double as_f64(const Value& v) {
  if (v.type != Value::Type::Number) wrong(v, "f64");
  double x = 0;
  if (!to_double(v.text, x)) fail("number out of range", v.pos);
  return x;
}

bool as_bool(const Value& v) {
  if (v.type != Value::Type::Bool) wrong(v, "a boolean");
  return v.boolean;
}

// Returns a copy, which may outlive the document, unlike the view that as_array returns.
std::string as_string(const Value& v) {
  if (v.type != Value::Type::String) wrong(v, "a string");
  return std::string(v.text);
}

Items as_array(const Value& v, const char* expected) {
  if (v.type != Value::Type::Array) wrong(v, expected);
  return v.items();
}

// Fills one slot per field name, from an object by key or from an array by position, and notes the
// order in which the fields came. Absent object fields raise no error here and leave their slot
// unfilled; min_array applies to arrays alone.
Record::Record(const Value& v, const char* what, std::initializer_list<const char*> fields,
               size_t min_array, size_t skip)
    : v_(v), nf_(fields.size()) {
  // A mistake in the calling code and not in the input, hence no ValueError.
  if (nf_ > kMaxFields) throw std::logic_error("record with too many fields");
  std::copy(fields.begin(), fields.end(), names_.begin());
  if (v.type == Value::Type::Object) {
    for (size_t m = 0; m < v.size(); ++m) {
      std::string_view k = v.key(m);
      for (size_t i = 0; i < nf_; ++i) {
        // Keys that match no name are passed over silently, even when repeated.
        if (k != names_[i]) continue;
        if (slots_[i]) fail(std::string("duplicate field `") + names_[i] + "`", v.key_pos(m));
        slots_[i] = &v.member(m);
        order_[count_++] = static_cast<uint8_t>(i);
        break;
      }
    }
  } else if (v.type == Value::Type::Array) {
    Items items = v.items();
    // Clamping skip keeps the unsigned subtraction from wrapping on a short array. Five items with
    // skip 1 leave 4; with three fields and a minimum of 2 that fails as "invalid length 4",
    // expected "2 to 3 elements".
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

// Reported at the end of the container, since only there is it known that the field never came.
void Record::missing(size_t i) const {
  fail(std::string("missing field `") + names_[i] + "`", v_.end);
}

}  // namespace kinetra::json
