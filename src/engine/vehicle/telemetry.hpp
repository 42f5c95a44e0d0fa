// Lap telemetry: time-stamped samples in a bounded log, and the summary of a lap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace kinetra::vehicle {

struct TelemetrySample {
  double time = 0.0;
  double speed = 0.0;
  double g_lon = 0.0;
  double g_lat = 0.0;
  uint32_t gear = 0;
  double rpm = 0.0;
  double throttle = 0.0;
  double brake = 0.0;
  double steer = 0.0;
  std::array<double, 4> tire_temps{};
  std::array<double, 4> slip_angles{};

  /// Stores four values; the shared wrong-length error otherwise, leaving `dst` unchanged.
  static void set_four(std::array<double, 4>& dst, const std::vector<double>& values);
};

struct LapStats {
  double lap_time = 0.0;
  double max_speed = 0.0;
  double avg_speed = 0.0;
  double max_g_lat = 0.0;
  double max_g_lon_brake = 0.0;
  double max_g_lon_accel = 0.0;
  size_t sample_count = 0;
};

struct PyTelemetry {
  std::deque<TelemetrySample> samples;
  size_t max_samples = 0;
  bool recording = true;

  /// Appends a copy, dropping the oldest sample once the log is full.
  void record(const TelemetrySample& s);
  std::optional<LapStats> lap_stats() const;
};

}  // namespace kinetra::vehicle
