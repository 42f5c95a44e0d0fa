/*
 * Turns numbers into text and fills format strings with the results. Shortest-form output takes
 * two stages: std::to_chars yields round-trip digits and an exponent, then a writer lays them out
 * positionally or in exponent form. The callers differ in the thresholds for that choice and in
 * how they spell non-finite values. Fixed precision skips these stages and lets std::to_chars
 * round directly. vformat sits on top, choosing a text by argument kind and padding it by code
 * points. The writers check no bounds, so each caller supplies a large enough buffer.
 */
#include "engine/common/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/common/errors.hpp"

namespace kinetra::text {
namespace {

// Callers return early on true, because shortest() can only parse the digits of a finite value.
// The sign of a NaN is dropped.
template <class F>
bool non_finite(F x, std::string& out) {
  if (std::isnan(x)) {
    out = "NaN";
    return true;
  }
  if (std::isinf(x)) {
    out = x < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// The shortest round-trip digits of a finite value: value = 0.d1 d2 ... dn * 10^point.
struct Digits {
  bool negative = false;
  char d[40];
  int n = 0;
  int point = 0;  // digits before the decimal point (may be <= 0 or > n)
};

// Splits the scientific text into digits and exponent: -12.5 prints as "-1.25e+01", giving
// negative, digits 125, n = 3 and point = 2. F must stay the caller's type, since 0.1f widened to
// double would need many more digits to round-trip.
template <class F>
Digits shortest(F x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  Digits g;
  const char* p = buf;
  if (*p == '-') {
    g.negative = true;
    ++p;
  }
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') g.d[g.n++] = *p;
  int exp = 0;
  bool neg_exp = false;
  if (p < r.ptr) {
    ++p;  // 'e'
    if (*p == '-' || *p == '+') neg_exp = *p++ == '-';
    for (; p < r.ptr; ++p) exp = exp * 10 + (*p - '0');
  }
  // Scientific form has one digit before its point while Digits has none, hence the + 1. Zero
  // prints as "0e+00" and becomes digit 0 with point 1.
  g.point = (neg_exp ? -exp : exp) + 1;
  return g;
}

// Positional digits: "1e23" gives a 1 and 23 zeros. (to_chars with chars_format::fixed would write
// the exact integer value of a large float, "99999999999999991611392", which has more significant
// digits.) `min_fraction` adds ".0" to whole values. Returns the length written into `out`
// (at most 330 characters for a double).
size_t write_positional(const Digits& g, char* out, bool min_fraction) {
  char* o = out;
  if (g.negative) *o++ = '-';
  // Digits 125 with point -2 become "0." then two zeros then 125, so 0.00125.
  if (g.point <= 0) {
    *o++ = '0';
    *o++ = '.';
    for (int i = 0; i < -g.point; ++i) *o++ = '0';
    std::memcpy(o, g.d, static_cast<size_t>(g.n));
    o += g.n;
  } else if (g.point >= g.n) {
    std::memcpy(o, g.d, static_cast<size_t>(g.n));
    o += g.n;
    // The digits run out before the decimal point, so zeros fill the remaining places.
    for (int i = g.n; i < g.point; ++i) *o++ = '0';
    if (min_fraction) {
      *o++ = '.';
      *o++ = '0';
    }
  } else {
    // The point falls inside the digits: 125 with point 2 splits into "12" and "5". A fraction is
    // already present, so min_fraction has no effect here.
    std::memcpy(o, g.d, static_cast<size_t>(g.point));
    o += g.point;
    *o++ = '.';
    std::memcpy(o, g.d + g.point, static_cast<size_t>(g.n - g.point));
    o += g.n - g.point;
  }
  return static_cast<size_t>(o - out);
}

// "1.5e-7" / "1e16" (plus_sign false) or "1e+16" (true).
size_t write_exponent(const Digits& g, char* out, bool plus_sign) {
  char* o = out;
  if (g.negative) *o++ = '-';
  *o++ = g.d[0];
  if (g.n > 1) {
    *o++ = '.';
    std::memcpy(o, g.d + 1, static_cast<size_t>(g.n - 1));
    o += g.n - 1;
  }
  *o++ = 'e';
  // Undoes the + 1 from shortest(): 1.5e-7 has digits 15 and point -6, so e is -7.
  int e = g.point - 1;
  if (e < 0) {
    *o++ = '-';
    e = -e;
  } else if (plus_sign) {
    *o++ = '+';
  }
  // Writing the exponent as a plain integer avoids the two-digit padding of scientific format,
  // giving "1e-7" rather than "1e-07".
  auto r = std::to_chars(o, o + 8, e);
  return static_cast<size_t>(r.ptr - out);
}

// Returns the length written; `out` gets no terminator. The bounds have type F, so the float
// version compares against limits rounded to float.
template <class F>
size_t json_into(F x, F lo, F hi, char* out) {
  if (!std::isfinite(x)) {
    std::memcpy(out, "null", 4);
    return 4;
  }
  F a = std::fabs(x);
  Digits g = shortest(x);
  // Zero lies below `lo` and needs its own test to come out as "0.0" instead of in exponent form.
  if (a == 0 || (a >= lo && a < hi)) return write_positional(g, out, true);
  return write_exponent(g, out, true);
}

template <class F>
std::string positional(F x) {
  char buf[400];
  return std::string(buf, write_positional(shortest(x), buf, false));
}

}  // namespace

std::string display(double x) {
  std::string s;
  if (non_finite(x, s)) return s;
  return positional(x);
}

std::string display(float x) {
  std::string s;
  if (non_finite(x, s)) return s;
  return positional(x);
}

std::string fixed(double x, int decimals) {
  std::string s;
  if (non_finite(x, s)) return s;
  if (decimals < 0) decimals = 0;
  // Enough room for 1e308 with any precision the formats use.
  std::string buf(400 + static_cast<size_t>(decimals), '\0');
  auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
  buf.resize(static_cast<size_t>(r.ptr - buf.data()));
  return buf;
}

std::string debug(double x) {
  std::string s;
  if (non_finite(x, s)) return s;
  double a = std::fabs(x);
  char buf[400];
  Digits g = shortest(x);
  // Without the zero test, 0.0 would count as below 1e-4 and print as "0e0".
  bool exponent = a != 0 && (a < 1e-4 || a >= 1e16);
  return std::string(buf,
                     exponent ? write_exponent(g, buf, false) : write_positional(g, buf, true));
}

std::string list(const double* v, size_t n) {
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += debug(v[i]);
  }
  return out + "]";
}

void append_json_number(std::string& out, double x) {
  char buf[400];
  out.append(buf, json_into<double>(x, 1e-5, 1e16, buf));
}
void append_json_number(std::string& out, float x) {
  char buf[400];
  out.append(buf, json_into<float>(x, 1e-5f, 1e16f, buf));
}
std::string json_number(double x) {
  std::string s;
  append_json_number(s, x);
  return s;
}
std::string json_number(float x) {
  std::string s;
  append_json_number(s, x);
  return s;
}

size_t code_points(std::string_view s) {
  size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts one lead byte
  // per character.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The lead byte marks the sequence length and each following byte carries six bits. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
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

std::string pad(std::string_view s, size_t width, Align align) {
  size_t len = code_points(s);
  if (len >= width) return std::string(s);
  size_t fill = width - len;
  // Centring rounds the left side down, so an odd blank goes right: "abc" in width 6 gets one
  // blank before and two after.
  size_t left = align == Align::Right ? fill : align == Align::Center ? fill / 2 : 0;
  return std::string(left, ' ') + std::string(s) + std::string(fill - left, ' ');
}

std::string vformat(std::string_view fmt, const Arg* args, size_t n) {
  std::string out;
  out.reserve(fmt.size() + 16 * n);
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    // Only a doubled brace is collapsed; a lone '}' outside a placeholder is copied as it is.
    if (c == '}' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
      out += '}';
      ++i;
      continue;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < fmt.size() && fmt[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    size_t close = fmt.find('}', i);
    if (close == std::string_view::npos) throw ValueError("format: unclosed placeholder");
    std::string_view spec = fmt.substr(i + 1, close - i - 1);
    // Resumes at the closing brace, which the loop's ++i then steps over.
    i = close;
    // Arguments are consumed strictly in order. Too few throws, while surplus ones are ignored.
    if (next >= n) throw ValueError("format: too few arguments");
    const Arg& a = args[next++];
    bool dbg = false, has_align = false;
    // -1 means no precision was given, which differs from an explicit 0.
    int prec = -1;
    size_t width = 0;
    Align align = Align::Left;
    if (!spec.empty()) {
      if (spec[0] != ':') throw ValueError("format: bad placeholder");
      // The parts are read in a fixed order: alignment, width, precision, '?'. Anything left over
      // fails the end check below. "{:>6.0}" gives right alignment, width 6 and precision 0, so
      // 2.5 becomes "2" after five blanks.
      size_t p = 1;
      if (p < spec.size() && (spec[p] == '<' || spec[p] == '>' || spec[p] == '^')) {
        align = spec[p] == '<' ? Align::Left : spec[p] == '>' ? Align::Right : Align::Center;
        has_align = true;
        ++p;
      }
      while (p < spec.size() && spec[p] >= '0' && spec[p] <= '9')
        width = width * 10 + (spec[p++] - '0');
      if (p < spec.size() && spec[p] == '.') {
        ++p;
        prec = 0;
        while (p < spec.size() && spec[p] >= '0' && spec[p] <= '9')
          prec = prec * 10 + (spec[p++] - '0');
      }
      if (p < spec.size() && spec[p] == '?') {
        dbg = true;
        ++p;
      }
      if (p != spec.size()) throw ValueError("format: bad placeholder");
    }
    std::string piece;
    bool numeric = true;
    switch (a.kind) {
      case Arg::Kind::F64:
        // A precision wins over '?' when both are given.
        piece = prec >= 0 ? fixed(a.f64, prec) : dbg ? debug(a.f64) : display(a.f64);
        break;
      case Arg::Kind::F32:
        // Widening to double is exact, so the decimals shown are those of the float's true value.
        piece = prec >= 0 ? fixed(static_cast<double>(a.f32), prec) : display(a.f32);
        break;
      case Arg::Kind::I64:
        piece = std::to_string(a.i64);
        break;
      case Arg::Kind::U64:
        piece = std::to_string(a.u64);
        break;
      case Arg::Kind::Bool:
        piece = a.b ? "true" : "false";
        numeric = false;
        break;
      case Arg::Kind::Str:
        piece = std::string(a.str);
        numeric = false;
        break;
      case Arg::Kind::ListF64:
        piece = list(a.data, a.len);
        numeric = false;
        break;
    }
    // Width 0 means no padding, and text longer than the width is not cut.
    if (width) piece = pad(piece, width, has_align ? align : numeric ? Align::Right : Align::Left);
    out += piece;
  }
  return out;
}

}  // namespace kinetra::text
