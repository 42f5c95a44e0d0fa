// Reader of the animation clip document.
//
// A reader of our own rather than the SAX interface of the JSON library: its messages must name
// the line and column of semantic faults (a missing field is reported at the closing brace of its
// object, a wrong type at the value), and the library's callbacks report a position only for
// syntax errors. Records nest to a fixed depth; values of unknown keys are skipped recursively
// under a depth bound, so no input can exhaust the stack.
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "engine/common/errors.hpp"
#include "engine/common/text.hpp"
#include "engine/utilities/animation.hpp"

namespace kinetra::utilities {
namespace {

constexpr int kMaxDepth = 128;

struct FieldSpec {
  const char* name;
  bool required;
};

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  AnimationClip document() {
    AnimationClip clip = read_clip();
    ws();
    // A NUL character is a character like any other here, not the end of the text.
    if (!at_end()) peek_fail("trailing characters");
    return clip;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  int depth_ = 0;

  // ---- positions and failures ------------------------------------------------------------
  [[noreturn]] void fail_at(size_t end, const std::string& desc) const {
    size_t line = 1, col = 0;
    for (size_t k = 0; k < end && k < s_.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(s_[k]);
      if (c == '\n') {
        ++line;
        col = 0;
      } else if ((c & 0xC0) != 0x80) {
        ++col;  // characters, not bytes
      }
    }
    throw ValueError(text::format("{} at line {} column {}", desc, line, col));
  }
  /// Fault at the last character read.
  [[noreturn]] void fail(const std::string& desc) const { fail_at(i_, desc); }
  /// Fault at the next, unread character.
  [[noreturn]] void peek_fail(const std::string& desc) const {
    fail_at(std::min(s_.size(), i_ + 1), desc);
  }

  // ---- tokens ---------------------------------------------------------------------------
  /// Skips whitespace; the next character, or 0 at the end.
  char ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
        ++i_;
      else
        return c;
    }
    return 0;
  }
  bool at_end() const { return i_ >= s_.size(); }

  void ident(const char* rest) {
    for (const char* p = rest; *p; ++p) {
      if (at_end()) fail("EOF while parsing a value");
      if (s_[i_++] != *p) fail("expected ident");
    }
  }

  void enter() {
    if (++depth_ > kMaxDepth) peek_fail("recursion limit exceeded");
  }
  void leave() { --depth_; }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  unsigned read_hex4() {
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) fail("EOF while parsing a string");
      int h = hex(s_[i_++]);
      if (h < 0) fail("invalid escape");
      v = v * 16 + static_cast<unsigned>(h);
    }
    return v;
  }

  static void put_utf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  /// The string whose opening quote is the next character.
  std::string string_token() {
    ++i_;
    std::string out;
    for (;;) {
      if (at_end()) fail("EOF while parsing a string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20)
        fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) fail("EOF while parsing a string");
      char e = s_[i_++];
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
          unsigned cp = read_hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u')
              fail("unexpected end of hex escape");
            i_ += 2;
            unsigned lo = read_hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default:
          fail("invalid escape");
      }
    }
  }

  struct Number {
    double value;
    bool integer;  // written without fraction or exponent
  };

  /// The number that starts at the next character ('-' or a digit).
  Number number_token() {
    size_t start = i_;
    bool integer = true;
    if (s_[i_] == '-') ++i_;
    auto digit = [&] { return !at_end() && s_[i_] >= '0' && s_[i_] <= '9'; };
    if (!digit()) peek_fail("invalid number");
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (digit()) ++i_;
    }
    if (!at_end() && s_[i_] == '.') {
      integer = false;
      ++i_;
      if (!digit()) peek_fail("invalid number");
      while (digit()) ++i_;
    }
    if (!at_end() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integer = false;
      ++i_;
      if (!at_end() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digit()) peek_fail("invalid number");
      while (digit()) ++i_;
    }
    std::string tok(s_.substr(start, i_ - start));
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    double v = strtod_l(tok.c_str(), nullptr, c_locale);
    if (std::isinf(v)) fail("number out of range");
    return {v, integer};
  }

  static std::string debug_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20 || c == 0x7F) {
            const char* d = "0123456789abcdef";
            out += "\\u{";
            if (c >= 16) out += d[c >> 4];
            out += d[c & 15];
            out += '}';
          } else {
            out += static_cast<char>(c);
          }
      }
    }
    return out + "\"";
  }

  static std::string describe_number(const Number& n, const std::string& tok) {
    if (n.integer) {
      // Integers that fit 64 bits are shown as integers, larger ones as floats.
      bool neg = !tok.empty() && tok[0] == '-';
      errno = 0;
      char* end = nullptr;
      if (neg) {
        long long v = std::strtoll(tok.c_str(), &end, 10);
        if (errno == 0) return "integer `" + std::to_string(v) + "`";
      } else {
        unsigned long long v = std::strtoull(tok.c_str(), &end, 10);
        if (errno == 0) return "integer `" + std::to_string(v) + "`";
      }
    }
    std::string d = text::display(n.value);
    if (d.find('.') == std::string::npos) d += ".0";
    return "floating point `" + d + "`";
  }

  /// Reports the value at the next character as of the wrong type.
  [[noreturn]] void invalid_type(const char* expected) {
    char c = ws();
    std::string found;
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c == 'n') {
      ++i_;
      ident("ull");
      found = "null";
    } else if (c == 't') {
      ++i_;
      ident("rue");
      found = "boolean `true`";
    } else if (c == 'f') {
      ++i_;
      ident("alse");
      found = "boolean `false`";
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t start = i_;
      Number n = number_token();
      found = describe_number(n, std::string(s_.substr(start, i_ - start)));
    } else if (c == '"') {
      found = "string " + debug_string(string_token());
    } else if (c == '[') {
      found = "sequence";
    } else if (c == '{') {
      found = "map";
    } else {
      peek_fail("expected value");
    }
    fail(std::string("invalid type: ") + found + ", expected " + expected);
  }

  // ---- skipped values -------------------------------------------------------------------
  void skip_value() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    switch (c) {
      case 'n':
        ++i_;
        ident("ull");
        return;
      case 't':
        ++i_;
        ident("rue");
        return;
      case 'f':
        ++i_;
        ident("alse");
        return;
      case '"':
        string_token();
        return;
      case '[': {
        enter();
        ++i_;
        bool first = true;
        while (next_element(first)) skip_value();
        ++i_;  // the ']' that next_element saw
        leave();
        return;
      }
      case '{': {
        enter();
        ++i_;
        bool first = true;
        while (next_key(first)) {
          string_token();
          colon();
          skip_value();
        }
        ++i_;  // '}'
        leave();
        return;
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          number_token();
          return;
        }
        peek_fail("expected value");
    }
  }

  // ---- separators -----------------------------------------------------------------------
  /// Whether another array element follows (the ']' is left unread when not).
  bool next_element(bool& first) {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a list");
    if (c == ']') return false;
    if (!first) {
      if (c != ',') peek_fail("expected `,` or `]`");
      ++i_;
      c = ws();
      if (at_end()) peek_fail("EOF while parsing a value");
      if (c == ']') peek_fail("trailing comma");
    }
    first = false;
    return true;
  }
  /// After the elements a fixed-size array reads: its ']' or a fault.
  void end_array() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a list");
    if (c == ']') {
      ++i_;
      return;
    }
    if (c == ',') {
      ++i_;
      c = ws();
      if (c == ']') peek_fail("trailing comma");
    }
    peek_fail("trailing characters");
  }
  /// Whether another key follows (positioned at its quote); the '}' is left unread when not.
  bool next_key(bool& first) {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing an object");
    if (c == '}') return false;
    if (!first) {
      if (c != ',') peek_fail("expected `,` or `}`");
      ++i_;
      c = ws();
      if (at_end()) peek_fail("EOF while parsing a value");
      if (c == '}') peek_fail("trailing comma");
    }
    first = false;
    if (c != '"') peek_fail("key must be a string");
    return true;
  }
  void colon() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing an object");
    if (c != ':') peek_fail("expected `:`");
    ++i_;
  }

  // ---- typed values ---------------------------------------------------------------------
  double read_f64() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c == '-' || (c >= '0' && c <= '9')) return number_token().value;
    invalid_type("f64");
  }
  bool read_bool() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c == 't') {
      ++i_;
      ident("rue");
      return true;
    }
    if (c == 'f') {
      ++i_;
      ident("alse");
      return false;
    }
    invalid_type("a boolean");
  }
  std::string read_string() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c == '"') return string_token();
    invalid_type("a string");
  }
  /// True (and the null read) when the next value is null.
  bool read_null() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c != 'n') return false;
    ++i_;
    ident("ull");
    return true;
  }

  template <size_t N>
  std::array<double, N> read_fixed() {
    static const std::string expected = "an array of length " + std::to_string(N);
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c != '[') invalid_type(expected.c_str());
    enter();
    ++i_;
    std::array<double, N> a{};
    bool first = true;
    for (size_t k = 0; k < N; ++k) {
      if (!next_element(first)) {
        ++i_;
        fail("invalid length " + std::to_string(k) + ", expected " + expected);
      }
      a[k] = read_f64();
    }
    end_array();
    leave();
    return a;
  }

  template <class F>
  void read_seq(F element) {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c != '[') invalid_type("a sequence");
    enter();
    ++i_;
    bool first = true;
    while (next_element(first)) element();
    ++i_;
    leave();
  }

  EaseKind read_ease() {
    static const FieldSpec kNames[] = {{"linear", true},
                                       {"ease_in", true},
                                       {"ease_out", true},
                                       {"ease_in_out", true},
                                       {"step", true}};
    auto variant = [&](const std::string& name) {
      for (size_t k = 0; k < 5; ++k)
        if (name == kNames[k].name) return static_cast<EaseKind>(k);
      fail("unknown variant `" + name +
           "`, expected one of `linear`, `ease_in`, `ease_out`, `ease_in_out`, `step`");
    };
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c == '"') return variant(string_token());
    if (c != '{') peek_fail("expected value");
    enter();
    ++i_;
    char k = ws();
    if (k != '"') invalid_type("variant identifier");
    EaseKind e = variant(string_token());
    colon();
    if (!read_null()) invalid_type("unit variant");
    char end = ws();
    if (at_end()) peek_fail("EOF while parsing an object");
    if (end != '}') fail("expected value");
    ++i_;
    leave();
    return e;
  }

  /// A record given as an object (keys in any order, unknown ones skipped) or as an array of
  /// all its fields in order; `field(k)` reads the value of field k.
  template <size_t N, class F>
  void read_record(const char* name, const FieldSpec (&fields)[N], F field) {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    std::string expected = std::string("struct ") + name;
    if (c == '[') {
      enter();
      ++i_;
      bool first = true;
      for (size_t k = 0; k < N; ++k) {
        if (!next_element(first)) {
          ++i_;
          fail("invalid length " + std::to_string(k) + ", expected " + expected + " with " +
               std::to_string(N) + " elements");
        }
        field(k);
      }
      end_array();
      leave();
      return;
    }
    if (c != '{') invalid_type(expected.c_str());
    enter();
    ++i_;
    bool seen[N] = {};
    bool first = true;
    while (next_key(first)) {
      std::string key = string_token();
      size_t k = N;
      for (size_t f = 0; f < N; ++f)
        if (key == fields[f].name) k = f;
      if (k < N && seen[k]) fail(std::string("duplicate field `") + fields[k].name + "`");
      colon();
      if (k < N) {
        field(k);
        seen[k] = true;
      } else {
        skip_value();
      }
    }
    ++i_;  // '}'
    for (size_t f = 0; f < N; ++f)
      if (fields[f].required && !seen[f])
        fail(std::string("missing field `") + fields[f].name + "`");
    leave();
  }

  // ---- records --------------------------------------------------------------------------
  template <size_t N, class K>
  K read_keyframe(const char* name) {
    static const FieldSpec kFields[] = {{"time", true}, {"value", true}, {"ease", true}};
    K kf{0.0, {}, EaseKind::Linear};
    read_record(name, kFields, [&](size_t k) {
      if (k == 0)
        kf.time = read_f64();
      else if (k == 1)
        kf.value = read_fixed<N>();
      else
        kf.ease = read_ease();
    });
    return kf;
  }

  template <size_t N, class Track, class K>
  Track read_track(const char* name, const char* keyframe_name) {
    static const FieldSpec kFields[] = {{"keyframes", true}, {"looping", true}};
    Track t;
    read_record(name, kFields, [&](size_t k) {
      if (k == 0) {
        std::vector<K> ks;
        read_seq([&] { ks.push_back(read_keyframe<N, K>(keyframe_name)); });
        t.keyframes = std::move(ks);
      } else {
        t.looping = read_bool();
      }
    });
    return t;
  }

  std::optional<Vec3Track> read_vec3_track() {
    if (read_null()) return std::nullopt;
    return read_track<3, Vec3Track, Vec3Keyframe>("Vec3Track", "Vec3Keyframe");
  }
  std::optional<QuatTrack> read_quat_track() {
    if (read_null()) return std::nullopt;
    return read_track<4, QuatTrack, QuatKeyframe>("QuatTrack", "QuatKeyframe");
  }

  BodyAnimation read_body() {
    static const FieldSpec kFields[] = {
        {"body_id", true}, {"position", false}, {"rotation", false}, {"scale", false}};
    BodyAnimation b;
    read_record("BodyAnimation", kFields, [&](size_t k) {
      switch (k) {
        case 0:
          b.body_id = read_string();
          break;
        case 1:
          b.position = read_vec3_track();
          break;
        case 2:
          b.rotation = read_quat_track();
          break;
        default:
          b.scale = read_vec3_track();
      }
    });
    return b;
  }

  AnimationClip read_clip() {
    static const FieldSpec kFields[] = {{"name", true}, {"body_animations", true}};
    AnimationClip clip;
    read_record("AnimationClip", kFields, [&](size_t k) {
      if (k == 0) {
        clip.name = read_string();
      } else {
        std::vector<BodyAnimation> bodies;
        read_seq([&] { bodies.push_back(read_body()); });
        clip.body_animations = std::move(bodies);
      }
    });
    return clip;
  }
};

}  // namespace

AnimationClip parse_animation_clip(std::string_view text) { return Reader(text).document(); }

}  // namespace kinetra::utilities
