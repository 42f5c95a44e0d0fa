// Lap telemetry and the racing line.
#include "python/vehicle/types.hpp"

namespace bind = kinetra::bind;
using kinetra::vehicle::LapStats;
using kinetra::vehicle::PyRacingLine;
using kinetra::vehicle::PyTelemetry;
using kinetra::vehicle::TelemetrySample;
using kinetra::vehicle::TrackPoint;

namespace {
// Binds two separate tools: a telemetry log and a racing-line smoother. A caller fills a
// TelemetrySample, hands it to PyTelemetry, and later reads samples back or reduces them to a
// LapStats. PyRacingLine is built from TrackPoints and improves its line in place through repeated
// passes, after which its curvature can be queried. The template here serves the two per-wheel
// arrays of a sample, which need a setter that accepts a Python list.
template <std::array<double, 4> TelemetrySample::*M>
void four_prop(bind::Class<TelemetrySample>& c, const char* name, const char* doc) {
  // The getter returns the array by value, so assigning to one element in Python does not reach
  // the sample; all four values are set together. The setter takes a vector of any length and
  // leaves the transfer into the fixed array to set_four.
  c.prop(
      name, doc, [](const TelemetrySample& s) { return s.*M; },
      bind::setter("values", [](TelemetrySample& s, std::vector<double> v) {
        TelemetrySample::set_four(s.*M, v);
      }));
}
}  // namespace

BIND_CLASS(kinetra::vehicle::TelemetrySample, "TelemetrySample") {
  c.doc(
      "One time-stamped record of a car's speed, accelerations, engine and driver inputs and "
      "per-wheel tyre temperatures and slip angles, filled in by the caller.");
  // Only the time is set here. The caller fills in the remaining fields before passing the sample
  // to record, which stores a copy that later edits do not reach.
  c.ctor("TelemetrySample(time)", [](double t) {
    TelemetrySample s;
    s.time = t;
    return s;
  });
  c.field("time", &TelemetrySample::time, "Simulation time (s).");
  c.field("speed", &TelemetrySample::speed, "Vehicle speed (m/s).");
  c.field("g_lon", &TelemetrySample::g_lon, "Longitudinal acceleration in g (+ accelerating).");
  c.field("g_lat", &TelemetrySample::g_lat, "Lateral acceleration in g.");
  c.field("gear", &TelemetrySample::gear, "Current gear.");
  c.field("rpm", &TelemetrySample::rpm, "Engine speed (rpm).");
  c.field("throttle", &TelemetrySample::throttle, "Throttle, 0 to 1.");
  c.field("brake", &TelemetrySample::brake, "Brake, 0 to 1.");
  c.field("steer", &TelemetrySample::steer, "Steering angle (rad).");
  // The member pointer is a template argument, which lets the lambdas in four_prop use it without
  // capturing anything.
  four_prop<&TelemetrySample::tire_temps>(c, "tire_temps",
                                          "Surface temperature of each tyre (4 values).");
  four_prop<&TelemetrySample::slip_angles>(c, "slip_angles",
                                           "Slip angle of each tyre in rad (4 values).");
}

// No constructor is registered; instances come from PyTelemetry.lap_stats.
BIND_CLASS(kinetra::vehicle::LapStats, "LapStats") {
  c.doc("Summary of a telemetry log: lap time, speeds and the largest loads.");
  c.field("lap_time", &LapStats::lap_time, "Time span of the log (s).");
  c.field("max_speed", &LapStats::max_speed, "Largest speed (m/s), at least 0.");
  // The mean is taken per sample, not weighted by time: speeds 10, 10 and 40 average 20 even when
  // the samples are unevenly spaced.
  c.field("avg_speed", &LapStats::avg_speed, "Mean speed over the samples (m/s).");
  // Left and right turns count alike: lateral values of -1.5 and 1.1 give 1.5.
  c.field("max_g_lat", &LapStats::max_g_lat, "Largest lateral load, as a magnitude.");
  // Braking has a negative g_lon in the samples, so -1.2 is reported here as 1.2.
  c.field("max_g_lon_brake", &LapStats::max_g_lon_brake, "Largest braking load, positive.");
  c.field("max_g_lon_accel", &LapStats::max_g_lon_accel, "Largest accelerating load.");
  c.field("sample_count", &LapStats::sample_count, "Number of samples summarised.");
}

BIND_CLASS(kinetra::vehicle::PyTelemetry, "PyTelemetry") {
  c.doc("A bounded log of telemetry samples that drops the oldest when full and can be paused.");
  // The log is default-constructed first, so settings other than the capacity keep their defaults.
  c.ctor("PyTelemetry(max_samples)", [](size_t n) {
    PyTelemetry t;
    t.max_samples = n;
    return t;
  });
  // With a capacity of 3, recording A, B, C and D leaves B, C and D. Indices shift when a sample
  // is dropped, so sample(0) then returns B.
  c.method("record($self, sample)", "Stores a copy of a sample while recording.",
           [](PyTelemetry& t, const TelemetrySample& s) { t.record(s); });
  // The return type is spelled out because the two return statements have different types,
  // std::nullopt and a sample, from which a lambda cannot deduce one.
  c.method("sample($self, i)", "A copy of sample i (0 is the oldest held), or None.",
           [](const PyTelemetry& t, size_t i) -> std::optional<TelemetrySample> {
             if (i >= t.samples.size()) return std::nullopt;
             return t.samples[i];
           });
  // Copies the entire log on each call; sample(i) is cheaper when a single record is wanted.
  c.method("samples($self)", "Copies of all samples, oldest first.", [](const PyTelemetry& t) {
    return std::vector<TelemetrySample>(t.samples.begin(), t.samples.end());
  });
  c.method("sample_count($self)", "Number of samples held.",
           [](const PyTelemetry& t) { return t.samples.size(); });
  // Empties the log but leaves its capacity and the recording flag as they were.
  c.method("clear($self)", "Removes all samples.", [](PyTelemetry& t) { t.samples.clear(); });
  c.method("lap_stats($self)", "Summary over all samples held, or None when the log is empty.",
           [](const PyTelemetry& t) { return t.lap_stats(); });
  c.field("max_samples", &PyTelemetry::max_samples, "Capacity of the log (at least 1 to record).");
  c.field("recording", &PyTelemetry::recording, "Whether record stores samples.");
}

BIND_CLASS(kinetra::vehicle::TrackPoint, "TrackPoint") {
  c.doc("A centre-line point of a track and the half-width of the track there (m).");
  c.ctor("TrackPoint(x, y, half_width)", [](double x, double y, double w) {
    return TrackPoint{x, y, w};
  });
  c.field("x", &TrackPoint::x, "X coordinate (m).");
  c.field("y", &TrackPoint::y, "Y coordinate (m).");
  c.field("half_width", &TrackPoint::half_width, "Half-width of the track here (m).");
}

// The centre line is the fixed reference and the racing line is the part that moves. Points
// correspond by index, which is how a line point finds its half-width.
BIND_CLASS(kinetra::vehicle::PyRacingLine, "PyRacingLine") {
  c.doc(
      "A track's centre line and a racing line, one point per centre-line point, smoothed "
      "while each point stays within the track's half-width of its centre-line point.");
  c.ctor("PyRacingLine(centerline)",
         [](std::vector<TrackPoint> pts) { return PyRacingLine(std::move(pts)); });
  // Neither this property nor racing_line has a setter, and both getters return copies, so Python
  // moves the line through the optimise methods alone.
  c.prop("centerline", "Copies of the centre-line points.",
         [](const PyRacingLine& r) { return r.centerline; });
  c.prop("racing_line", "The racing line as [x, y] lists.",
         [](const PyRacingLine& r) { return r.racing_line; });
  c.field("sector_boundaries", &PyRacingLine::sector_boundaries,
          "Indices of the points that bound the sectors.", bind::set_name("boundaries"));
  c.field("sector_times", &PyRacingLine::sector_times, "Sector times of the last lap (s).",
          bind::set_name("times"));
  c.field("track_length", &PyRacingLine::track_length, "Total track length (m).");
  // With neighbours at (-1, 0) and (1, 0), a point at (0, 2) and alpha 0.5 moves to (0, 1). If its
  // centre-line point is (0, 2) with half-width 0.5, it is held at (0, 1.5).
  c.method("optimize_step($self, alpha)",
           "One smoothing pass: each interior point moves the fraction alpha toward its "
           "neighbours' midpoint, held within its corridor.",
           [](PyRacingLine& r, double a) { r.optimize_step(a); });
  c.method("optimize($self, n_iter, alpha)", "n_iter smoothing passes with the same alpha.",
           [](PyRacingLine& r, uint32_t n, double a) { r.optimize(n, a); });
  // An end point lacks one of the two neighbours that curvature needs, hence the 0.0. For five
  // points, total_curvature sums indices 1 to 3.
  c.method("curvature_at($self, i)",
           "Curvature of the racing line at point i (0.0 at the ends and beyond them).",
           [](const PyRacingLine& r, size_t i) { return r.curvature_at(i); });
  c.method("total_curvature($self)", "Sum of the curvatures of all interior points.",
           [](const PyRacingLine& r) { return r.total_curvature(); });
}
