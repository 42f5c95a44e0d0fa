// The one implementation of the number texts that reprs, summaries, CSV, JSON and messages use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kinetra::text {

/// "{}" of a 64-bit float: shortest round trip, never an exponent, "1" for 1.0, "-0", "NaN", "inf".
std::string display(double x);
/// "{}" of a 32-bit float: as `display`, with the shortest digits of the 32-bit value.
std::string display(float x);
/// "{:.n}": exactly n decimals, rounded from the exact value with ties to even, sign kept
/// ("-0.000").
std::string fixed(double x, int decimals);
/// One float of the list form: shortest round trip with at least one decimal ("0.0", "-9.81"),
/// exponent form below 1e-4 and from 1e16 in magnitude ("1e-5", "1.5e-7", "1e16").
std::string debug(double x);
/// The bracketed list form: "[0.0, -9.81, 0.0]".
std::string list(const double* v, size_t n);
inline std::string list(const std::vector<double>& v) { return list(v.data(), v.size()); }
template <size_t N>
std::string list(const double (&v)[N]) {
  return list(v, N);
}

/// JSON number form of a 64-bit float: positional with at least ".0" for 0 and 1e-5 <= |x| < 1e16,
/// otherwise "1e-7" / "1.5e+16"; "null" when not finite.
std::string json_number(double x);
/// JSON number form of a 32-bit float (shortest digits of the 32-bit value).
std::string json_number(float x);
/// The same, appended to `out` without a temporary string.
void append_json_number(std::string& out, double x);
void append_json_number(std::string& out, float x);

/// Number of Unicode code points in a UTF-8 string.
size_t code_points(std::string_view s);
/// Appends the UTF-8 bytes of code point `cp`.
void append_utf8(std::string& out, uint32_t cp);
enum class Align { Left, Right, Center };
/// Pads `s` with blanks to `width` code points.
std::string pad(std::string_view s, size_t width, Align align);

/// One formatting argument; built implicitly from numbers, bools, strings and float vectors.
struct Arg {
  enum class Kind { F64, F32, I64, U64, Bool, Str, ListF64 } kind;
  union {
    double f64;
    float f32;
    int64_t i64;
    uint64_t u64;
    bool b;
  };
  std::string_view str;
  const double* data = nullptr;
  size_t len = 0;

  Arg(double v) : kind(Kind::F64), f64(v) {}
  Arg(float v) : kind(Kind::F32), f32(v) {}
  Arg(bool v) : kind(Kind::Bool), b(v) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
  Arg(I v) : kind(std::is_signed_v<I> ? Kind::I64 : Kind::U64) {
    if constexpr (std::is_signed_v<I>)
      i64 = v;
    else
      u64 = v;
  }
  Arg(const std::string& s) : kind(Kind::Str), u64(0), str(s) {}
  Arg(std::string_view s) : kind(Kind::Str), u64(0), str(s) {}
  Arg(const char* s) : kind(Kind::Str), u64(0), str(s) {}
  Arg(const std::vector<double>& v) : kind(Kind::ListF64), u64(0), data(v.data()), len(v.size()) {}
  template <size_t N>
  Arg(const double (&v)[N]) : kind(Kind::ListF64), u64(0), data(v), len(N) {}
};

/// Placeholders: "{}" (display form; a float vector in list form; bool as true/false),
/// "{:?}" (a float in list-item form), "{:.N}" (fixed), and a fill-free width with optional
/// alignment: "{:6}", "{:<12}", "{:>6.0}" (numbers align right, strings left, by default).
/// "{{" and "}}" are literal braces.
std::string vformat(std::string_view fmt, const Arg* args, size_t n);

template <class... A>
std::string format(std::string_view fmt, const A&... a) {
  if constexpr (sizeof...(A) == 0) {
    return vformat(fmt, nullptr, 0);
  } else {
    const Arg args[] = {Arg(a)...};
    return vformat(fmt, args, sizeof...(A));
  }
}

}  // namespace kinetra::text
