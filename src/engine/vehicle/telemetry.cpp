/*
 * Keeps a bounded first-in, first-out log of samples and reduces it to lap figures on demand.
 */
#include "engine/vehicle/telemetry.hpp"

#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/vehicle/fmath.hpp"

namespace kinetra::vehicle {

void TelemetrySample::set_four(std::array<double, 4>& dst, const std::vector<double>& v) {
  if (v.size() != 4) throw Error::wrong_array_length(4, v.size());
  for (size_t i = 0; i < 4; ++i) dst[i] = v[i];
}

void PyTelemetry::record(const TelemetrySample& s) {
  // While recording is off, samples are silently ignored.
  if (!recording) return;
  if (samples.size() >= max_samples) {
    // A zero capacity leaves nothing to drop from an empty log.
    if (samples.empty()) throw ValueError("max_samples must be at least 1 to record a sample");
    samples.pop_front();
  }
  samples.push_back(s);
}

std::optional<LapStats> PyTelemetry::lap_stats() const {
  if (samples.empty()) return std::nullopt;
  LapStats st;
  st.lap_time = samples.back().time - samples.front().time;
  // Negative zero is the exact identity of addition, so a log of only -0.0 speeds keeps its sign.
  double sum = -0.0;
  for (const TelemetrySample& s : samples) {
    st.max_speed = max_num(st.max_speed, s.speed);
    sum += s.speed;
    st.max_g_lat = max_num(st.max_g_lat, std::fabs(s.g_lat));
    // Braking is reported as a positive number: g_lon -1.2 gives 1.2 here and 0 for acceleration.
    st.max_g_lon_brake = max_num(st.max_g_lon_brake, max_num(-s.g_lon, 0.0));
    st.max_g_lon_accel = max_num(st.max_g_lon_accel, max_num(s.g_lon, 0.0));
  }
  // A mean per sample, not weighted by the time between samples.
  st.avg_speed = sum / static_cast<double>(samples.size());
  st.sample_count = samples.size();
  return st;
}

}  // namespace kinetra::vehicle
