/*
 * Turns one HDR value into an output value in a fixed order: exposure scales it, the chosen curve
 * compresses or clamps it, then the power 1 / gamma is applied.
 */
#include "engine/viz/post_process.hpp"

#include <cmath>

namespace kinetra::viz {
namespace {
// NaN fails both comparisons and comes back as NaN.
double clamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }
}  // namespace

double tone_map(ToneMapping op, double x) {
  switch (op) {
    case ToneMapping::Reinhard:
      return x / (1.0 + x);
    case ToneMapping::Aces:
      return clamp01(x * (2.51 * x + 0.03) / ((2.43 * x + 0.59) * x + 0.14));
    case ToneMapping::Filmic: {
      const double d = x - 0.004;
      const double u = d > 0.0 ? d : 0.0;  // a NaN difference also gives 0
      const double c = 6.2 * u;
      return (c + 0.5) * u / ((c + 1.7) * u + 0.06);
    }
    case ToneMapping::Linear:
      return clamp01(x);
  }
  // Reached only when op holds none of the four enumerators.
  return x;
}

double PyPostProcessor::apply_tone_mapping(double hdr) const {
  return std::pow(tone_map(tone_mapping, hdr * exposure), 1.0 / gamma);
}

}  // namespace kinetra::viz
