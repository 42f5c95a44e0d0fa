// SimulationTime, PhysicsStats and TelemetrySession: the Python face of the telemetry window.
#include "bind/bind.hpp"
#include "engine/monitoring/telemetry.hpp"

namespace kinetra::telemetry_api {
/// Carries a step number and a time step into a PhysicsStats.
struct SimulationTime {
  // Step number; PhysicsStats copies it, so one SimulationTime can serve several constructor
  // calls.
  uint64_t step = 0;
  // Time step, copied along with the step number. Neither value is exposed to Python as an
  // attribute.
  double dt = 0.0;
};
}  // namespace kinetra::telemetry_api

using kinetra::monitoring::telemetry::PhysicsStats;
using kinetra::monitoring::telemetry::TelemetrySession;
using kinetra::telemetry_api::SimulationTime;

// Declared ahead of the class bodies because the PhysicsStats constructor takes a SimulationTime
// and TelemetrySession.push takes a PhysicsStats.
KINETRA_BIND_DECLARE(SimulationTime)
KINETRA_BIND_DECLARE(PhysicsStats)

BIND_CLASS(SimulationTime, "SimulationTime") {
  c.doc("The step number and time step of one simulation step.");
  c.ctor("SimulationTime(step, dt)", [](uint64_t step, double dt) {
    return SimulationTime{step, dt};
  });
}

BIND_CLASS(PhysicsStats, "PhysicsStats") {
  c.doc("The physics statistics of one simulation step, for a TelemetrySession.");
  c.ctor(
      "PhysicsStats(time, body_count, sleeping_count, contact_count, island_count, "
      "solve_iterations, broad_phase_pairs, kinetic_energy, elapsed_ms)",
      [](const SimulationTime& time, uint64_t body_count, uint64_t sleeping_count,
         uint64_t contact_count, uint64_t island_count, uint64_t solve_iterations,
         uint64_t broad_phase_pairs, double kinetic_energy, double elapsed_ms) {
        // Positional initialization: the values must follow the member order of PhysicsStats.
        // Several neighbours are uint64_t, so exchanging two of them would compile and silently
        // mislabel the data. The two time values are unpacked into the first two places.
        return PhysicsStats{time.step,      time.dt,      body_count,       sleeping_count,
                            contact_count,  island_count, solve_iterations, broad_phase_pairs,
                            kinetic_energy, elapsed_ms};
      });
}

BIND_CLASS(TelemetrySession, "TelemetrySession") {
  c.doc(
      "A rolling window of per-step physics statistics: the newest entry and the averages as "
      "JSON, peaks, the kinetic-energy trend, CSV and NumPy series.");
  c.ctor("TelemetrySession(capacity)",
         [](uint64_t capacity) { return TelemetrySession(capacity); });
  // With a capacity of 3, a fourth push removes the first entry, and the averages, peaks and trend
  // then describe entries two to four.
  c.method("push($self, stats)",
           "Appends a copy of `stats`, dropping the oldest entry when the window is full.",
           [](TelemetrySession& s, const PhysicsStats& stats) { s.push(stats); });
  c.method("len($self)", "Number of entries in the window.",
           [](const TelemetrySession& s) { return s.len(); });
  c.method("is_empty($self)", "True when the window holds no entry.",
           [](const TelemetrySession& s) { return s.is_empty(); });
  c.method("clear($self)", "Removes every entry; the window size stays.",
           [](TelemetrySession& s) { s.clear(); });
  // The return type is spelled out because the lambda returns both nullopt and a string, from
  // which no single type could be deduced.
  c.method("latest_json($self)", "The newest entry as JSON, or None when empty.",
           [](const TelemetrySession& s) -> std::optional<std::string> {
             auto e = s.latest();
             // An empty window ends here, before the entry is dereferenced, and Python sees None.
             if (!e) return std::nullopt;
             return e->to_json();
           });
  c.method("average_json($self)",
           "The window's mean dt, kinetic energy and step time as JSON, or None when empty.",
           [](const TelemetrySession& s) -> std::optional<std::string> {
             auto a = s.average();
             // The same guard as in latest_json: without entries there is no mean to format.
             if (!a) return std::nullopt;
             return a->to_json();
           });
  // None keeps an empty window apart from a real peak of 0.0, so callers should test for None and
  // not for a false value.
  c.method("peak_kinetic_energy($self)",
           "The largest kinetic energy in the window, or None when empty.",
           [](const TelemetrySession& s) { return s.peak_kinetic_energy(); });
  c.method("peak_elapsed_ms($self)", "The largest step time in the window, or None when empty.",
           [](const TelemetrySession& s) { return s.peak_elapsed_ms(); });
  c.method("avg_elapsed_ms($self)", "The mean step time of the window, or None when empty.",
           [](const TelemetrySession& s) { return s.avg_elapsed_ms(); });
  // The horizontal axis is the entry's position, not time: energies 1, 3, 5 give 2.0 whatever dt
  // is. Divide by a constant dt to get a rate per unit of time.
  c.method("energy_trend($self)",
           "Least-squares slope of the kinetic energy over the window, per entry; 0.0 with fewer "
           "than two entries.",
           [](const TelemetrySession& s) { return s.energy_trend(); });
  c.method("to_csv($self)", "The window as CSV text, oldest entry first.",
           [](const TelemetrySession& s) { return s.to_csv(); });
  c.method("time_series_to_numpy($self, field)",
           "One field of every entry, oldest first, as a 1-D float64 NumPy array.",
           [](const TelemetrySession& s, const std::string& field) {
             std::vector<double> v = s.time_series(field);
             // The length must be taken before the vector is moved on the next line, since a
             // moved-from vector no longer reports it reliably.
             const auto n = static_cast<Py_ssize_t>(v.size());
             // Moving hands the buffer over without copying the samples; the shape has the single
             // dimension n.
             return kinetra::bind::NdF64{std::move(v), {n}};
           });
}
