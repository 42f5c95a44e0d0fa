// Analytics records: step snapshots, conservation trackers, collision / constraint / sleep
// accumulators, step timings, the mock benchmark, the simulation report and the data exporter.
// Every value comes from the caller; nothing here reads a simulation.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kinetra::json {
class Writer;
}

namespace kinetra::monitoring::analytics {

/// Appends `v` to a bounded history: at the limit (0 = none) the oldest entry goes first, one
/// per call, so a history made longer than its limit keeps its length.
template <class T>
void push_bounded(std::deque<T>& history, uint64_t limit, T v) {
  if (limit != 0 && history.size() >= limit) history.pop_front();
  history.push_back(std::move(v));
}

// ---- snapshots and aggregate metrics ------------------------------------------------------------

/// The global state of a simulation at one step, filled in by the caller.
struct PySnapshot {
  double time = 0.0;
  double kinetic_energy = 0.0;
  double potential_energy = 0.0;
  double total_energy = 0.0;
  double linear_momentum = 0.0;
  double angular_momentum = 0.0;
  uint64_t contact_count = 0;
  uint64_t awake_count = 0;
  uint64_t sleeping_count = 0;
  double step_ms = 0.0;

  void compute_total() { total_energy = kinetic_energy + potential_energy; }
};

/// Means and extremes of a snapshot history.
struct PyAggregateMetrics {
  double mean_ke = 0.0;
  double mean_pe = 0.0;
  double max_ke = 0.0;
  double min_ke = 0.0;
  double mean_step_ms = 0.0;
  double max_step_ms = 0.0;
  uint64_t sample_count = 0;
};

/// A bounded history of snapshots with a step counter.
struct PyPhysicsAnalytics {
  std::deque<PySnapshot> snapshots;
  uint64_t max_snapshots = 0;
  uint64_t step = 0;

  explicit PyPhysicsAnalytics(uint64_t max = 0) : max_snapshots(max) {}
  void snapshot(const PySnapshot& snap);
  void advance_step();
  PyAggregateMetrics compute_metrics() const;
  std::optional<PySnapshot> latest() const;
  bool is_empty() const { return snapshots.empty(); }
};

// ---- energy and momentum ---------------------------------------------------------------------

/// Kinetic, potential and total energy per step; steps whose total jumps are flagged.
struct PyEnergyTracker {
  using Entry = std::tuple<double, double, double, double>;  // time, ke, pe, total
  using Anomaly = std::pair<uint64_t, double>;               // index, delta
  std::deque<Entry> history;
  uint64_t capacity = 0;
  double anomaly_threshold = 0.0;
  std::vector<Anomaly> anomalies;

  PyEnergyTracker(uint64_t cap, double threshold) : capacity(cap), anomaly_threshold(threshold) {}
  void record(double time, double ke, double pe);
  double mean_ke() const;
  double mean_total() const;
  double latest_total() const;
  bool has_anomalies() const { return !anomalies.empty(); }
};

/// Linear and angular momentum magnitudes, tested against the first recorded step.
struct PyMomentumTracker {
  using Entry = std::tuple<double, double, double>;  // time, linear, angular
  std::vector<Entry> history;
  double initial_linear = 0.0;
  double initial_angular = 0.0;
  double tolerance = 0.0;

  explicit PyMomentumTracker(double tol) : tolerance(tol) {}
  void record(double time, double linear_mag, double angular_mag);
  bool linear_conserved() const;
  bool angular_conserved() const;
  double max_linear_deviation() const;
};

// ---- collisions, constraints, sleep ------------------------------------------------------------

/// Collision events per unordered body pair, an impulse histogram and depth statistics.
struct PyCollisionStats {
  using Pair = std::tuple<uint32_t, uint32_t, uint64_t>;  // body_a, body_b, count
  uint64_t total_collisions = 0;
  std::vector<Pair> pair_counts;
  std::vector<uint64_t> impulse_histogram;
  double max_impulse = 0.0;
  double depth_min;
  double depth_max;
  double depth_mean = 0.0;
  double depth_sum = 0.0;
  uint64_t depth_count = 0;

  /// Refuses (std::bad_alloc) a histogram larger than the machine's memory.
  PyCollisionStats(uint64_t n_bins, double max_imp);
  void record_collision(uint32_t body_a, uint32_t body_b, double impulse, double depth);
  void reset();
  std::optional<Pair> most_collided_pair() const;

 private:
  // Position in pair_counts of each unordered pair; there is never more than one entry per pair,
  // so this finds the same entry as a scan from the front.
  std::unordered_map<uint64_t, size_t> pair_index_;
};

/// Running means of the solver's residual and iteration count.
struct PyConstraintStats {
  double mean_residual = 0.0;
  double max_residual = 0.0;
  double mean_iterations = 0.0;
  double warm_start_rate = 0.0;
  uint64_t sample_count = 0;
  double residual_sum = 0.0;
  double iterations_sum = 0.0;

  void record(double residual, uint32_t iterations, double warm_start_fraction);
  bool is_converging(double threshold) const { return threshold > mean_residual; }
};

/// Sleeping fraction per step and totals of wake and sleep events.
struct PySleepStats {
  using Entry = std::pair<double, double>;  // time, fraction
  uint64_t total_wake_events = 0;
  uint64_t total_sleep_events = 0;
  std::deque<Entry> sleeping_fraction_history;
  uint64_t capacity = 0;

  explicit PySleepStats(uint64_t cap) : capacity(cap) {}
  void record(double time, uint64_t sleeping, uint64_t total, uint64_t wakes, uint64_t sleeps);
  double mean_sleeping_fraction() const;
};

// ---- timings and benchmark ---------------------------------------------------------------------

/// Milliseconds that one step spent in each pipeline phase.
struct PyStepTimings {
  double broad_ms = 0.0;
  double narrow_ms = 0.0;
  double solver_ms = 0.0;
  double integration_ms = 0.0;
  double total_ms = 0.0;

  double phase_sum() const { return ((broad_ms + narrow_ms) + solver_ms) + integration_ms; }
  void compute_total() { total_ms = phase_sum(); }
};

/// A bounded history of step timings.
struct PyPerformanceTracker {
  std::deque<PyStepTimings> history;
  uint64_t capacity = 0;

  explicit PyPerformanceTracker(uint64_t cap) : capacity(cap) {}
  void record(const PyStepTimings& timings);
  double mean_total_ms() const;
  double peak_total_ms() const;
  std::string export_csv() const;
};

/// A mock benchmark: derives a total time and a throughput without simulating or timing.
struct PyBenchmark {
  uint64_t steps_run = 0;
  double total_ms = 0.0;
  double throughput = 0.0;
  uint64_t body_count = 0;
  uint64_t constraint_count = 0;

  PyBenchmark(uint64_t bodies, uint64_t constraints)
      : body_count(bodies), constraint_count(constraints) {}
  void run(uint64_t n_steps, double step_cost_ms);
  double steps_per_second() const { return throughput; }
};

// ---- report and exporter -----------------------------------------------------------------------

/// The quality statistics of one run and its anomaly messages.
struct PySimulationReport {
  uint64_t total_steps = 0;
  double total_time = 0.0;
  PyEnergyTracker energy{1000, 0.5};
  PyMomentumTracker momentum{0.01};
  PyCollisionStats collision{32, 1000.0};
  PySleepStats sleep{1000};
  PyConstraintStats constraint;
  PyPerformanceTracker performance{1000};
  std::vector<std::string> anomaly_list;

  /// The report document: pretty JSON.
  std::string as_json() const;
  void flag_anomaly(std::string msg) { anomaly_list.push_back(std::move(msg)); }
  void check_energy();
  void check_momentum();
};

/// Per-body state rows, exported as CSV or JSON.
struct PyDataExporter {
  struct Row {
    double time;
    uint32_t body_id;
    std::array<double, 3> position;
    std::array<double, 3> velocity;
    double ke;
  };
  std::vector<Row> rows;

  void record(double time, uint32_t body_id, const std::array<double, 3>& position,
              const std::array<double, 3>& velocity, double ke);
  std::string to_csv() const;
  std::string to_json() const;
  size_t row_count() const { return rows.size(); }
  void clear() { rows.clear(); }
};

// JSON objects of the statistics records, keys in field order (as in the report document).
void write_json(json::Writer& w, const PyEnergyTracker& t);
void write_json(json::Writer& w, const PyMomentumTracker& t);
void write_json(json::Writer& w, const PyCollisionStats& s);
void write_json(json::Writer& w, const PySleepStats& s);
void write_json(json::Writer& w, const PyConstraintStats& s);
void write_json(json::Writer& w, const PyPerformanceTracker& t);

}  // namespace kinetra::monitoring::analytics
