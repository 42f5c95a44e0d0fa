#include "engine/recording/json_read.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/common/errors.hpp"

namespace kinetra::recording::jread {

void fail(const std::string& message, Pos p) {
  throw ValueError(message + " at line " + std::to_string(p.line) + " column " +
                   std::to_string(p.column));
}

namespace {

class Parser {
 public:
  Parser(std::string_view s, int max_depth) : s_(s), max_depth_(max_depth) {}

  Value document() {
    skip_ws();
    if (at_end()) fail("EOF while parsing a value", here());
    Value v = value(0);
    skip_ws();
    if (!at_end()) fail("trailing characters", here_next());
    return v;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return s_[i_]; }
  // Position of the last character consumed (columns count bytes from 1).
  Pos here() const { return {line_, col_}; }
  Pos here_next() const { return {line_, col_ + 1}; }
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
  void expect_word(const char* w) {
    for (const char* p = w; *p; ++p) {
      if (at_end()) fail("EOF while parsing a value", here());
      if (next() != *p) fail("expected ident", here());
    }
  }

  Value value(int depth) {
    Value v;
    char c = peek();
    next();
    v.pos = here();
    switch (c) {
      case 'n':
        expect_word("ull");
        return v;
      case 't':
        expect_word("rue");
        v.type = Value::Type::Bool;
        v.boolean = true;
        return v;
      case 'f':
        expect_word("alse");
        v.type = Value::Type::Bool;
        return v;
      case '"':
        v.type = Value::Type::String;
        v.str = string_body();
        return v;
      case '[':
      case '{':
        if (depth >= max_depth_) fail("recursion limit exceeded", here());
        return c == '[' ? array(std::move(v), depth + 1) : object(std::move(v), depth + 1);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(std::move(v), c);
        fail("expected value", here());
    }
  }

  Value number(Value v, char first) {
    size_t start = i_ - 1;
    v.type = Value::Type::Number;
    v.integer = true;
    auto digit = [&] { return !at_end() && peek() >= '0' && peek() <= '9'; };
    if (first == '-') {
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", here_next());
      first = next();
    }
    if (first != '0')
      while (digit()) next();
    if (!at_end() && peek() == '.') {
      v.integer = false;
      next();
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", here_next());
      while (digit()) next();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      v.integer = false;
      next();
      if (!at_end() && (peek() == '+' || peek() == '-')) next();
      if (!digit()) fail(at_end() ? "EOF while parsing a value" : "invalid number", here_next());
      while (digit()) next();
    }
    v.digits = s_.substr(start, i_ - start);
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

  static void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  std::string string_body() {
    std::string out;
    for (;;) {
      if (at_end()) fail("EOF while parsing a string", here());
      // Copy the plain run in one go.
      size_t run = i_;
      while (run < s_.size() && s_[run] != '"' && s_[run] != '\\' &&
             static_cast<unsigned char>(s_[run]) >= 0x20)
        ++run;
      if (run > i_) {
        out.append(s_.data() + i_, run - i_);
        col_ += static_cast<uint32_t>(run - i_);
        i_ = run;
        continue;
      }
      char c = next();
      if (c == '"') return out;
      if (c != '\\')
        fail("control character (\\u0000-\\u001F) found while parsing a string", here());
      if (at_end()) fail("EOF while parsing a string", here());
      char e = next();
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t u = hex4();
          if (u >= 0xDC00 && u <= 0xDFFF) fail("lone leading surrogate in hex escape", here());
          if (u >= 0xD800 && u <= 0xDBFF) {
            if (at_end() || peek() != '\\') fail("unexpected end of hex escape", here_next());
            next();
            if (at_end() || peek() != 'u') fail("unexpected end of hex escape", here_next());
            next();
            uint32_t lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape", here());
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, u);
          break;
        }
        default:
          fail("invalid escape", here());
      }
    }
  }

  Value array(Value v, int depth) {
    v.type = Value::Type::Array;
    skip_ws();
    if (at_end()) fail("EOF while parsing a list", here());
    if (peek() == ']') {
      next();
      v.end = here();
      return v;
    }
    for (;;) {
      skip_ws();
      if (at_end()) fail("EOF while parsing a list", here());
      v.items.push_back(value(depth));
      skip_ws();
      if (at_end()) fail("EOF while parsing a list", here());
      char c = next();
      if (c == ']') break;
      if (c != ',') fail("expected `,` or `]`", here());
      skip_ws();
      if (!at_end() && peek() == ']') fail("trailing comma", here_next());
    }
    v.end = here();
    return v;
  }

  Value object(Value v, int depth) {
    v.type = Value::Type::Object;
    skip_ws();
    if (at_end()) fail("EOF while parsing an object", here());
    if (peek() == '}') {
      next();
      v.end = here();
      return v;
    }
    for (;;) {
      skip_ws();
      if (at_end()) fail("EOF while parsing an object", here());
      if (peek() != '"') fail("key must be a string", here_next());
      next();
      Pos kp = here();
      std::string key = string_body();
      skip_ws();
      if (at_end()) fail("EOF while parsing an object", here());
      if (next() != ':') fail("expected `:`", here());
      skip_ws();
      if (at_end()) fail("EOF while parsing a value", here());
      v.members.emplace_back(std::move(key), value(depth));
      v.key_pos.push_back(kp);
      skip_ws();
      if (at_end()) fail("EOF while parsing an object", here());
      char c = next();
      if (c == '}') break;
      if (c != ',') fail("expected `,` or `}`", here());
      skip_ws();
      if (!at_end() && peek() == '}') fail("trailing comma", here_next());
    }
    v.end = here();
    return v;
  }

  std::string_view s_;
  int max_depth_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  uint32_t col_ = 0;
};

}  // namespace

Value parse(std::string_view text, int max_depth) { return Parser(text, max_depth).document(); }

std::string describe(const Value& v) {
  switch (v.type) {
    case Value::Type::Null:
      return "null";
    case Value::Type::Bool:
      return v.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Type::Number:
      return (v.integer ? "integer `" : "floating point `") + std::string(v.digits) + "`";
    case Value::Type::String:
      return "string \"" + v.str + "\"";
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

uint64_t unsigned_value(const Value& v, uint64_t max, const char* expected) {
  if (v.type != Value::Type::Number || !v.integer) wrong(v, expected);
  std::string_view d = v.digits;
  bool negative = d[0] == '-';
  if (negative) d.remove_prefix(1);
  uint64_t x = 0;
  bool overflow = false;
  for (char c : d) {
    unsigned digit = unsigned(c - '0');
    if (x > (UINT64_MAX - digit) / 10) overflow = true;
    if (!overflow) x = x * 10 + digit;
  }
  if (negative && (overflow || x != 0))
    fail("invalid value: integer `" + std::string(v.digits) + "`, expected " + expected, v.pos);
  if (overflow || x > max)
    fail("invalid value: integer `" + std::string(v.digits) + "`, expected " + expected, v.pos);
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
  const char* b = v.digits.data();
  const char* e = b + v.digits.size();
  auto r = std::from_chars(b, e, x);
  if (r.ec == std::errc::result_out_of_range) {
    // Either beyond the largest double (refused) or below the smallest (read as zero).
    std::string copy(v.digits);
    double approx = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(approx) || std::fabs(approx) >= 1.0) fail("number out of range", v.pos);
    x = std::signbit(approx) || v.digits[0] == '-' ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != e) {
    fail("invalid number", v.pos);
  }
  return x;
}

bool as_bool(const Value& v) {
  if (v.type != Value::Type::Bool) wrong(v, "a boolean");
  return v.boolean;
}

const std::string& as_string(const Value& v) {
  if (v.type != Value::Type::String) wrong(v, "a string");
  return v.str;
}

const std::vector<Value>& as_array(const Value& v, const char* expected) {
  if (v.type != Value::Type::Array) wrong(v, expected);
  return v.items;
}

Record::Record(const Value& v, const char* what, std::initializer_list<const char*> fields,
               size_t min_array, size_t skip)
    : v_(v), names_(fields), slots_(fields.size(), nullptr) {
  if (v.type == Value::Type::Object) {
    for (size_t m = 0; m < v.members.size(); ++m) {
      const std::string& k = v.members[m].first;
      for (size_t i = 0; i < names_.size(); ++i) {
        if (k != names_[i]) continue;
        if (slots_[i]) fail(std::string("duplicate field `") + names_[i] + "`", v.key_pos[m]);
        slots_[i] = &v.members[m].second;
        break;
      }
    }
  } else if (v.type == Value::Type::Array) {
    size_t n = v.items.size() - std::min(skip, v.items.size());
    if (n < min_array || n > names_.size()) {
      std::string expected =
          min_array == names_.size()
              ? std::string(what) + " with " + std::to_string(min_array) + " elements"
              : std::string(what) + " with " + std::to_string(min_array) + " to " +
                    std::to_string(names_.size()) + " elements";
      fail("invalid length " + std::to_string(n) + ", expected " + expected, v.pos);
    }
    for (size_t i = 0; i < n; ++i) slots_[i] = &v.items[skip + i];
  } else {
    wrong(v, what);
  }
}

const Value& Record::need(size_t i) const {
  if (!slots_[i]) fail(std::string("missing field `") + names_[i] + "`", v_.end);
  return *slots_[i];
}

}  // namespace kinetra::recording::jread
