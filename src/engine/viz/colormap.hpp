// Closed-form colour maps, the range normalisation that feeds them, and the six-sector HSV
// conversion that two of them share.
#pragma once

#include <array>
#include <cstdint>

namespace kinetra::viz {

enum class ColormapKind : int {
  Viridis,
  Plasma,
  Magma,
  Inferno,
  Turbo,
  Greys,
  RdBu,
  Spectral,
  Coolwarm,
  Hot,
  Jet,
};

using Rgba = std::array<double, 4>;

/// Colour of the already-normalised t (clamped to [0, 1]) under `kind`; the fourth channel is
/// alpha.
Rgba map_value(ColormapKind kind, double alpha, double t);
/// (value - vmin) / (vmax - vmin) clamped to [0, 1]; 0.5 for a range narrower than 1e-15.
double normalize(double vmin, double vmax, double value);
/// Six-sector HSV conversion with x = 6 h already formed by the caller; no clamping.
std::array<double, 3> hsv_sector(double x, double s, double v);
/// floor(x) as a signed integer, saturating, NaN giving 0.
int64_t floor_to_i64(double x);

/// A colour map over a value range; fixed once created.
struct PyColormap {
  ColormapKind kind = ColormapKind::Viridis;
  double vmin = 0.0;
  double vmax = 1.0;
  double alpha = 1.0;

  static PyColormap make(ColormapKind kind, double vmin, double vmax) {
    return PyColormap{kind, vmin, vmax, 1.0};
  }
  Rgba map(double t) const { return map_value(kind, alpha, t); }
  double norm(double value) const { return normalize(vmin, vmax, value); }
  Rgba map_scalar(double value) const { return map(norm(value)); }
};

}  // namespace kinetra::viz
