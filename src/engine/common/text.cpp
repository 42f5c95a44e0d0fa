#include "engine/common/text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/common/errors.hpp"

namespace kinetra::text {
namespace {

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

template <class F, class... Extra>
std::string chars(F x, Extra... extra) {
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, x, extra...);
  return std::string(buf, r.ptr);
}

// Rewrites "1.5e-07" / "1e+16" into "1.5e-7" / "1e16" (plus_sign false) or "1e+16" (true).
std::string exponent_form(std::string s, bool plus_sign) {
  size_t e = s.find('e');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  char sign = s[e + 1];
  size_t i = e + 2;
  while (i + 1 < s.size() && s[i] == '0') ++i;
  std::string digits = s.substr(i);
  std::string out = mant + "e";
  if (sign == '-')
    out += '-';
  else if (plus_sign)
    out += '+';
  return out + digits;
}

// Shortest round-trip digits written positionally: "1e23" gives a 1 and 23 zeros. (to_chars with
// chars_format::fixed would write the exact integer value of a large float,
// "99999999999999991611392", which is no shorter in characters but has more significant digits.)
template <class F>
std::string positional(F x) {
  std::string s = chars(x, std::chars_format::scientific);
  size_t e = s.find('e');
  std::string sign = s[0] == '-' ? "-" : "";
  std::string digits;
  for (size_t i = sign.size(); i < e; ++i)
    if (s[i] != '.') digits += s[i];
  long point = std::strtol(s.c_str() + e + 1, nullptr, 10) + 1;  // digits before the point
  long n = static_cast<long>(digits.size());
  if (point <= 0) return sign + "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  if (point >= n) return sign + digits + std::string(static_cast<size_t>(point - n), '0');
  return sign + digits.substr(0, static_cast<size_t>(point)) + "." +
         digits.substr(static_cast<size_t>(point));
}

template <class F>
std::string json_impl(F x, F lo, F hi) {
  if (!std::isfinite(x)) return "null";
  F a = std::fabs(x);
  if (a == 0 || (a >= lo && a < hi)) {
    std::string s = positional(x);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
  }
  return exponent_form(chars(x, std::chars_format::scientific), true);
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
  if (a != 0 && (a < 1e-4 || a >= 1e16)) {
    return exponent_form(chars(x, std::chars_format::scientific), false);
  }
  s = positional(x);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string list(const double* v, size_t n) {
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    out += debug(v[i]);
  }
  return out + "]";
}

std::string json_number(double x) { return json_impl<double>(x, 1e-5, 1e16); }
std::string json_number(float x) { return json_impl<float>(x, 1e-5f, 1e16f); }

size_t code_points(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string pad(std::string_view s, size_t width, Align align) {
  size_t len = code_points(s);
  if (len >= width) return std::string(s);
  size_t fill = width - len;
  size_t left = align == Align::Right ? fill : align == Align::Center ? fill / 2 : 0;
  return std::string(left, ' ') + std::string(s) + std::string(fill - left, ' ');
}

std::string vformat(std::string_view fmt, const Arg* args, size_t n) {
  std::string out;
  out.reserve(fmt.size() + 16 * n);
  size_t next = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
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
    i = close;
    if (next >= n) throw ValueError("format: too few arguments");
    const Arg& a = args[next++];
    bool dbg = false, has_align = false;
    int prec = -1;
    size_t width = 0;
    Align align = Align::Left;
    if (!spec.empty()) {
      if (spec[0] != ':') throw ValueError("format: bad placeholder");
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
        piece = prec >= 0 ? fixed(a.f64, prec) : dbg ? debug(a.f64) : display(a.f64);
        break;
      case Arg::Kind::F32:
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
    if (width) piece = pad(piece, width, has_align ? align : numeric ? Align::Right : Align::Left);
    out += piece;
  }
  return out;
}

}  // namespace kinetra::text
