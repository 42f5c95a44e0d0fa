/*
 * Turns numbers into RGBA colours by formula, without lookup tables. normalize brings a value into
 * [0, 1], and map_value evaluates the chosen map there and appends alpha unchanged. The hue-based
 * maps go through hsv_sector, which relies on floor_to_i64 to pick a sector for any input.
 */
#include "engine/viz/colormap.hpp"

#include <cmath>

namespace kinetra::viz {
namespace {

// NaN fails both tests and passes through.
double clamp01(double x) {
  if (x < 0.0) return 0.0;
  if (x > 1.0) return 1.0;
  return x;
}
double at_most1(double x) { return x > 1.0 ? 1.0 : x; }

}  // namespace

int64_t floor_to_i64(double x) {
  if (!(x == x)) return 0;
  const double f = std::floor(x);
  // 2^63 is the first double above the int64_t range, while -2^63 is itself representable, hence
  // >= here and < below.
  if (f >= 9.2233720368547758e18) return INT64_MAX;
  if (f < -9.2233720368547758e18) return INT64_MIN;
  return static_cast<int64_t>(f);
}

std::array<double, 3> hsv_sector(double x, double s, double v) {
  const int64_t i = floor_to_i64(x);
  // For x = 1.25 with s and v at 1, f is 0.25 and sector 1 returns {0.75, 1, 0}.
  const double f = x - std::floor(x);
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double w = v * (1.0 - s * (1.0 - f));
  // The remainder of a negative number is negative or zero, so 6 is added: i = -1 lands in sector
  // 5.
  switch (((i % 6) + 6) % 6) {
    case 0:
      return {v, w, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, w};
    case 3:
      return {p, q, v};
    case 4:
      return {w, p, v};
    default:
      return {v, p, q};
  }
}

double normalize(double vmin, double vmax, double value) {
  const double d = vmax - vmin;
  if (std::fabs(d) < 1e-15) return 0.5;
  // A reversed range works too: vmin 10, vmax 0 and value 2 give -8 / -10 = 0.8.
  return clamp01((value - vmin) / d);
}

Rgba map_value(ColormapKind kind, double alpha, double t) {
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  double r = 0, g = 0, b = 0;
  switch (kind) {
    case ColormapKind::Viridis: {
      const double t2 = t * t, t3 = t * t2;
      r = clamp01(((0.2777 * t3 + (-0.8673) * t2) + 0.4756 * t) + 0.2665);
      g = clamp01(((0.5925 * t2 + (-0.0955) * t3) + 0.2843 * t) + 0.0038);
      b = clamp01(((-0.6424) * t + (1.1215 * t2 + (-1.0803) * t3)) + 0.5305);
      break;
    }
    case ColormapKind::Plasma:
      r = clamp01(0.05 + 0.9 * t);
      // A parabola that is zero at both ends and peaks at 1 for t = 0.5.
      g = clamp01((1.0 - t) * (4.0 * t));
      b = clamp01(1.0 - 1.2 * t);
      break;
    case ColormapKind::Magma:
      r = clamp01(1.1 * t);
      g = at_most1((t * t) * 0.9);
      b = t < 0.5 ? clamp01(1.5 * t) : clamp01(1.5 - 1.5 * t);
      break;
    case ColormapKind::Inferno:
      r = clamp01(1.2 * t);
      g = at_most1((t * t) * 0.8);
      b = clamp01(0.4 * (1.0 - t));
      break;
    case ColormapKind::Turbo:
    case ColormapKind::Jet: {
      // Hue runs backwards, from blue at t = 0 to red at t = 1.
      const auto c = hsv_sector(((1.0 - t) * 0.667) * 6.0, 1.0, 1.0);
      r = c[0], g = c[1], b = c[2];
      break;
    }
    case ColormapKind::Greys:
      r = g = b = t;
      break;
    case ColormapKind::RdBu:
      if (t < 0.5) {
        // Rises from 0.3 towards 1, so both halves meet in white at the middle.
        const double f = (2.0 * t) * 0.7 + 0.3;
        r = f, g = f, b = 1.0;
      } else {
        const double f = (1.0 - 2.0 * (t - 0.5)) * 0.7 + 0.3;
        r = 1.0, g = f, b = f;
      }
      break;
    case ColormapKind::Spectral: {
      // The factor 0.833 keeps x below 5, so the hue ends at magenta and does not wrap back to
      // red.
      const auto c = hsv_sector((t * 0.833) * 6.0, 0.9, 0.9);
      r = c[0], g = c[1], b = c[2];
      break;
    }
    case ColormapKind::Coolwarm:
      if (t < 0.5) {
        const double f = (2.0 * (0.5 - t)) * 0.4 + 0.3;
        r = f, g = f, b = 0.9;
      } else {
        const double f = (1.0 - 2.0 * (t - 0.5)) * 0.4 + 0.3;
        r = 0.9, g = f, b = f;
      }
      break;
    case ColormapKind::Hot:
      // The channels fill in turn, red, green, then blue: t = 0.5 gives {1, 0.5, 0}.
      r = clamp01(3.0 * t);
      g = clamp01(3.0 * t - 1.0);
      b = clamp01(3.0 * t - 2.0);
      break;
  }
  return {r, g, b, alpha};
}

}  // namespace kinetra::viz
