// Reader of the animation clip document. It streams over the shared JSON scanner and checks the
// document while it reads, so that reading stops at the first fault of the text and reports it
// where it stands: a missing field at the closing brace of its object, a wrong type at the
// value. Records nest to a fixed depth; values of unknown keys are skipped recursively under a
// depth bound, so no input can exhaust the stack.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "engine/common/errors.hpp"
#include "engine/common/json_read.hpp"
#include "engine/common/text.hpp"
#include "engine/utilities/animation.hpp"

namespace kinetra::utilities {
namespace {

constexpr int kMaxDepth = 128;
// Columns count characters; a high surrogate escape without its pair is reported at its last
// digit.
constexpr json::Scanner::Options kScan{true, true};

struct FieldSpec {
  const char* name;
  bool required;
};

class Reader {
 public:
  explicit Reader(std::string_view s) : sc_(s, kScan) {}

  AnimationClip document() {
    AnimationClip clip = read_clip();
    ws();
    // A NUL character is a character like any other here, not the end of the text.
    if (!at_end()) peek_fail("trailing characters");
    return clip;
  }

 private:
  json::Scanner sc_;
  std::string scratch_;
  int depth_ = 0;

  // ---- positions and failures ------------------------------------------------------------
  /// Fault at the last character read.
  [[noreturn]] void fail(const std::string& desc) const { json::fail(desc, sc_.here()); }
  /// Fault at the next, unread character.
  [[noreturn]] void peek_fail(const std::string& desc) const { json::fail(desc, sc_.ahead()); }

  // ---- tokens ---------------------------------------------------------------------------
  /// Skips whitespace; the next character, or 0 at the end.
  char ws() { return sc_.skip_ws(); }
  bool at_end() const { return sc_.at_end(); }
  /// Consumes the character that ws() or a check has just seen.
  void take() { sc_.next(); }
  /// The rest of a literal word whose first letter is the next character.
  void ident(const char* rest) {
    take();
    sc_.word(rest);
  }

  void enter() {
    if (++depth_ > kMaxDepth) peek_fail("recursion limit exceeded");
  }
  void leave() { --depth_; }

  /// The string whose opening quote is the next character; valid until the next string.
  std::string_view string_token() {
    take();
    return sc_.string_body(scratch_);
  }

  struct Number {
    double value;
    json::Scanner::Number token;
  };

  /// The number that starts at the next character ('-' or a digit).
  Number number_token() {
    Number n{0.0, {}};
    take();
    if (!sc_.number(n.token)) peek_fail("invalid number");
    if (!json::to_double(n.token.text, n.value)) fail("number out of range");
    return n;
  }

  /// A string as it is shown in a message: quoted, with quotes, backslashes and control
  /// characters escaped.
  static std::string debug_string(std::string_view s) {
    static const char* const d = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : s) {
      const char* esc = c == '"'    ? "\\\""
                        : c == '\\' ? "\\\\"
                        : c == '\n' ? "\\n"
                        : c == '\r' ? "\\r"
                        : c == '\t' ? "\\t"
                                    : nullptr;
      if (esc) {
        out += esc;
      } else if (c < 0x20 || c == 0x7F) {
        out += "\\u{";
        if (c >= 16) out += d[c >> 4];
        out += d[c & 15];
        out += '}';
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  }

  static std::string describe_number(const Number& n) {
    if (n.token.integer) {
      // Integers that fit 64 bits are shown as integers, larger ones as floats.
      std::string tok(n.token.text);
      bool neg = tok[0] == '-';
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
      ident("ull");
      found = "null";
    } else if (c == 't') {
      ident("rue");
      found = "boolean `true`";
    } else if (c == 'f') {
      ident("alse");
      found = "boolean `false`";
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      found = describe_number(number_token());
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
        ident("ull");
        return;
      case 't':
        ident("rue");
        return;
      case 'f':
        ident("alse");
        return;
      case '"':
        string_token();
        return;
      case '[': {
        enter();
        take();
        bool first = true;
        while (next_element(first)) skip_value();
        take();  // the ']' that next_element saw
        leave();
        return;
      }
      case '{': {
        enter();
        take();
        bool first = true;
        while (next_key(first)) {
          string_token();
          colon();
          skip_value();
        }
        take();  // '}'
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
      take();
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
      take();
      return;
    }
    if (c == ',') {
      take();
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
      take();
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
    take();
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
      ident("rue");
      return true;
    }
    if (c == 'f') {
      ident("alse");
      return false;
    }
    invalid_type("a boolean");
  }
  std::string read_string() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c == '"') return std::string(string_token());
    invalid_type("a string");
  }
  /// True (and the null read) when the next value is null.
  bool read_null() {
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c != 'n') return false;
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
    take();
    std::array<double, N> a{};
    bool first = true;
    for (size_t k = 0; k < N; ++k) {
      if (!next_element(first)) {
        take();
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
    take();
    bool first = true;
    while (next_element(first)) element();
    take();
    leave();
  }

  EaseKind read_ease() {
    static const FieldSpec kNames[] = {{"linear", true},
                                       {"ease_in", true},
                                       {"ease_out", true},
                                       {"ease_in_out", true},
                                       {"step", true}};
    auto variant = [&](std::string_view name) {
      for (size_t k = 0; k < 5; ++k)
        if (name == kNames[k].name) return static_cast<EaseKind>(k);
      fail("unknown variant `" + std::string(name) +
           "`, expected one of `linear`, `ease_in`, `ease_out`, `ease_in_out`, `step`");
    };
    char c = ws();
    if (at_end()) peek_fail("EOF while parsing a value");
    if (c == '"') return variant(string_token());
    if (c != '{') peek_fail("expected value");
    enter();
    take();
    char k = ws();
    if (k != '"') invalid_type("variant identifier");
    EaseKind e = variant(string_token());
    colon();
    if (!read_null()) invalid_type("unit variant");
    char end = ws();
    if (at_end()) peek_fail("EOF while parsing an object");
    if (end != '}') fail("expected value");
    take();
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
      take();
      bool first = true;
      for (size_t k = 0; k < N; ++k) {
        if (!next_element(first)) {
          take();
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
    take();
    bool seen[N] = {};
    bool first = true;
    while (next_key(first)) {
      std::string_view key = string_token();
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
    take();  // '}'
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
