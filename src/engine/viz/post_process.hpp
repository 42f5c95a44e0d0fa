// Exposure, tone-mapping operator and gamma applied to single HDR values.
#pragma once

namespace kinetra::viz {

enum class ToneMapping : int { Reinhard, Aces, Filmic, Linear };

/// Tone-mapping operator without exposure or gamma.
double tone_map(ToneMapping op, double x);

/// A post-processing configuration, fixed once created.
struct PyPostProcessor {
  ToneMapping tone_mapping = ToneMapping::Aces;
  double exposure = 1.0;
  double gamma = 2.2;

  static PyPostProcessor passthrough() { return {ToneMapping::Linear, 1.0, 1.0}; }
  double apply_tone_mapping(double hdr) const;
};

}  // namespace kinetra::viz
