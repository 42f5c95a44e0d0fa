// The `analytics` submodule: snapshots, trackers, statistics, timings, report and exporter.
#include "bind/bind.hpp"
#include "engine/monitoring/analytics.hpp"
#include "python/registry.hpp"

namespace an = kinetra::monitoring::analytics;
using an::PyAggregateMetrics;
using an::PyBenchmark;
using an::PyCollisionStats;
using an::PyConstraintStats;
using an::PyDataExporter;
using an::PyEnergyTracker;
using an::PyMomentumTracker;
using an::PyPerformanceTracker;
using an::PyPhysicsAnalytics;
using an::PySimulationReport;
using an::PySleepStats;
using an::PySnapshot;
using an::PyStepTimings;
using kinetra::bind::readonly;

// Gives Python a set of recorders for simulation runs, gathered in one submodule. A caller feeds
// values in step by step through the record or snapshot methods, then reads back means, extremes,
// histories or exported text; the lambdas mostly forward to the engine types, which hold the
// state. The report type joins the trackers by holding its own copies of them and running checks
// on those. The declarations come before the class bodies because some bodies use types bound
// further down, such as the metrics that the analytics class returns. The register function at the
// end must name a class for it to appear in the submodule.
KINETRA_BIND_DECLARE(PySnapshot)
KINETRA_BIND_DECLARE(PyPhysicsAnalytics)
KINETRA_BIND_DECLARE(PyAggregateMetrics)
KINETRA_BIND_DECLARE(PyEnergyTracker)
KINETRA_BIND_DECLARE(PyMomentumTracker)
KINETRA_BIND_DECLARE(PyCollisionStats)
KINETRA_BIND_DECLARE(PySleepStats)
KINETRA_BIND_DECLARE(PyConstraintStats)
KINETRA_BIND_DECLARE(PyStepTimings)
KINETRA_BIND_DECLARE(PyPerformanceTracker)
KINETRA_BIND_DECLARE(PySimulationReport)
KINETRA_BIND_DECLARE(PyBenchmark)
KINETRA_BIND_DECLARE(PyDataExporter)

namespace {
// Copies a history kept in a deque into a vector, front to back, so oldest first stays oldest
// first. The result is detached: records made later do not show up in a list Python has already
// read.
template <class T>
std::vector<T> to_vector(const std::deque<T>& d) {
  return std::vector<T>(d.begin(), d.end());
}
// The reverse copy, used by the property setters. The first list element becomes the front of the
// deque, which is the oldest entry.
template <class T>
std::deque<T> to_deque(const std::vector<T>& v) {
  return std::deque<T>(v.begin(), v.end());
}
}  // namespace

// A plain record that the caller fills in. The fields are independent of one another: with kinetic
// 3 and potential 2, compute_total sets the total to 5, and changing kinetic to 4 afterwards
// leaves the total at 5 until compute_total runs again.
BIND_CLASS(PySnapshot, "PySnapshot") {
  c.doc("The global state of a simulation at one time step, filled in field by field.");
  c.ctor("PySnapshot()", [] { return PySnapshot{}; });
  // Call this after both energies are set and before the snapshot is handed to PyPhysicsAnalytics,
  // because the history stores a copy and later changes to this object do not reach it.
  c.method("compute_total($self)", "Sets `total_energy` to `kinetic_energy` + `potential_energy`.",
           [](PySnapshot& s) { s.compute_total(); });
  c.field("time", &PySnapshot::time, "Simulation time, seconds.");
  c.field("kinetic_energy", &PySnapshot::kinetic_energy, "Total kinetic energy.");
  c.field("potential_energy", &PySnapshot::potential_energy, "Total potential energy.");
  c.field("total_energy", &PySnapshot::total_energy, "Total energy.");
  c.field("linear_momentum", &PySnapshot::linear_momentum, "Magnitude of the linear momentum.");
  c.field("angular_momentum", &PySnapshot::angular_momentum, "Magnitude of the angular momentum.");
  c.field("contact_count", &PySnapshot::contact_count, "Number of active contacts.");
  c.field("awake_count", &PySnapshot::awake_count, "Number of awake bodies.");
  c.field("sleeping_count", &PySnapshot::sleeping_count, "Number of sleeping bodies.");
  c.field("step_ms", &PySnapshot::step_ms, "Wall-clock time of the step, milliseconds.");
}

// Pairs a bounded history with a counter that runs on its own. The counter is not the length of
// the history: with a limit of 2, five snapshots leave two entries and a step of 5.
BIND_CLASS(PyPhysicsAnalytics, "PyPhysicsAnalytics") {
  c.doc("A bounded history of snapshots with a step counter, reduced to aggregate metrics.");
  c.ctor("PyPhysicsAnalytics(max_snapshots)",
         [](uint64_t max_snapshots) { return PyPhysicsAnalytics(max_snapshots); });
  // Recording already counts the step, so calling advance_step for the same step as well would
  // move the counter by 2.
  c.method("snapshot($self, snap)",
           "Records a copy of `snap` (the oldest entry goes at the limit) and counts a step.",
           [](PyPhysicsAnalytics& a, const PySnapshot& snap) { a.snapshot(snap); });
  // Meant for steps that pass without a snapshot: the counter moves and the history stays as it
  // is.
  c.method("advance_step($self)", "Adds 1 to `step`.",
           [](PyPhysicsAnalytics& a) { a.advance_step(); });
  // The result is a separate object that reflects the history at the time of the call; call again
  // after recording more.
  c.method("compute_metrics($self)", "Means and extremes of the history.",
           [](const PyPhysicsAnalytics& a) { return a.compute_metrics(); });
  c.method("latest($self)", "A copy of the newest snapshot, or None when the history is empty.",
           [](const PyPhysicsAnalytics& a) { return a.latest(); });
  c.method("is_empty($self)", "True when the history holds no snapshot.",
           [](const PyPhysicsAnalytics& a) { return a.is_empty(); });
  // Reading builds a new list of copies, so appending to that list or editing an element leaves
  // the history alone. To change the history, read the list, edit it and assign it back.
  c.prop(
      "snapshots", "The history, oldest first (copies).",
      [](const PyPhysicsAnalytics& a) { return to_vector(a.snapshots); },
      kinetra::bind::setter("snapshots", [](PyPhysicsAnalytics& a, std::vector<PySnapshot> v) {
        // Replaces the whole history and nothing else. The step counter keeps its value and the
        // list is taken at the length given, whatever max_snapshots says.
        a.snapshots = to_deque(v);
      }));
  // Writable, unlike the capacity of the trackers below. Assigning only stores the number; entries
  // are dropped by `snapshot`, not at the moment of assignment.
  c.field("max_snapshots", &PyPhysicsAnalytics::max_snapshots,
          "History limit used by `snapshot`; 0 means no limit.");
  // Writable too, so a caller can continue counting from an earlier run.
  c.field("step", &PyPhysicsAnalytics::step, "Step counter.");
}

// A result holder with no link back to the history it came from. Its fields can be written, which
// alters this object alone.
BIND_CLASS(PyAggregateMetrics, "PyAggregateMetrics") {
  c.doc("Means and extremes of a snapshot history.");
  c.ctor("PyAggregateMetrics()", [] { return PyAggregateMetrics{}; });
  c.field("mean_ke", &PyAggregateMetrics::mean_ke, "Mean kinetic energy.");
  c.field("mean_pe", &PyAggregateMetrics::mean_pe, "Mean potential energy.");
  c.field("max_ke", &PyAggregateMetrics::max_ke, "Largest kinetic energy.");
  c.field("min_ke", &PyAggregateMetrics::min_ke, "Smallest kinetic energy.");
  c.field("mean_step_ms", &PyAggregateMetrics::mean_step_ms, "Mean step time.");
  c.field("max_step_ms", &PyAggregateMetrics::max_step_ms, "Largest step time.");
  c.field("sample_count", &PyAggregateMetrics::sample_count, "Number of snapshots reduced.");
}

// Keeps two records side by side: the bounded history, and the list of flagged steps. Python can
// read both but has no setter for either, so they change only through `record`.
BIND_CLASS(PyEnergyTracker, "PyEnergyTracker") {
  c.doc("Kinetic, potential and total energy per step; flags jumps of the total energy.");
  // The limit and the threshold are fixed here, since both are exposed as read-only; a different
  // threshold needs a new tracker.
  c.ctor("PyEnergyTracker(capacity, anomaly_threshold)",
         [](uint64_t capacity, double anomaly_threshold) {
           return PyEnergyTracker(capacity, anomaly_threshold);
         });
  // The caller passes no total. The tracker supplies the fourth value of a history row itself, and
  // that total is what the jump test looks at.
  c.method("record($self, time, ke, pe)", "Records one step.",
           [](PyEnergyTracker& t, double time, double ke, double pe) { t.record(time, ke, pe); });
  c.method("mean_ke($self)", "Mean kinetic energy of the history; 0.0 when empty.",
           [](const PyEnergyTracker& t) { return t.mean_ke(); });
  c.method("mean_total($self)", "Mean total energy of the history; 0.0 when empty.",
           [](const PyEnergyTracker& t) { return t.mean_total(); });
  c.method("latest_total($self)", "Total energy of the newest entry; 0.0 when empty.",
           [](const PyEnergyTracker& t) { return t.latest_total(); });
  c.method("has_anomalies($self)", "True when a step has been flagged.",
           [](const PyEnergyTracker& t) { return t.has_anomalies(); });
  // The history is a deque and goes through to_vector to become a list of tuples.
  c.prop("history", "(time, ke, pe, total) per step, oldest first.",
         [](const PyEnergyTracker& t) { return to_vector(t.history); });
  // The lambda returns by value, so Python gets a copy of the list and cannot clear the flags
  // through it.
  c.prop("anomalies", "(index, delta) per flagged step, in the order found.",
         [](const PyEnergyTracker& t) { return t.anomalies; });
  c.field("capacity", &PyEnergyTracker::capacity, "History limit; 0 means no limit.", readonly);
  // A ratio, not an energy: 0.05 stands for a jump of five percent, whatever units the energies
  // use.
  c.field("anomaly_threshold", &PyEnergyTracker::anomaly_threshold,
          "Relative jump of the total energy above which a step is flagged.", readonly);
}

// The first recorded step sets the reference for everything that follows. There is no method to
// reset it, so a new baseline calls for a new tracker.
BIND_CLASS(PyMomentumTracker, "PyMomentumTracker") {
  c.doc("Linear and angular momentum magnitudes, tested against the first recorded step.");
  c.ctor("PyMomentumTracker(tolerance)",
         [](double tolerance) { return PyMomentumTracker(tolerance); });
  // Expects magnitudes that the caller has already computed from the vectors. Linear comes before
  // angular; both are plain doubles, so swapped arguments go unnoticed.
  c.method("record($self, time, linear_mag, angular_mag)", "Records one step.",
           [](PyMomentumTracker& t, double time, double linear_mag, double angular_mag) {
             t.record(time, linear_mag, angular_mag);
           });
  // The allowance scales with the first value. With a tolerance of 0.01 and a first value of 200
  // it is 2, so 201 passes and 203 fails. A single value outside it makes the result False, even
  // if later ones come back.
  c.method("linear_conserved($self)",
           "True when every linear value lies within the relative tolerance of the first.",
           [](const PyMomentumTracker& t) { return t.linear_conserved(); });
  c.method("angular_conserved($self)",
           "True when every angular value lies within the relative tolerance of the first.",
           [](const PyMomentumTracker& t) { return t.angular_conserved(); });
  // An absolute distance in the units of the recorded values, unlike the relative test above: a
  // first value of 200 and a later 203 give 3, not 0.015. It therefore cannot be compared directly
  // with `tolerance`.
  c.method("max_linear_deviation($self)", "Largest distance of a linear value from the first one.",
           [](const PyMomentumTracker& t) { return t.max_linear_deviation(); });
  c.prop("history", "(time, linear, angular) per step, oldest first.",
         [](const PyMomentumTracker& t) { return t.history; });
  // Kept apart from the history so that the reference can be read without searching for the first
  // row.
  c.field("initial_linear", &PyMomentumTracker::initial_linear,
          "Linear momentum magnitude of the first recorded step.", readonly);
  c.field("initial_angular", &PyMomentumTracker::initial_angular,
          "Angular momentum magnitude of the first recorded step.", readonly);
  c.field("tolerance", &PyMomentumTracker::tolerance,
          "Relative tolerance of the conservation tests.", readonly);
}

// Each event feeds three summaries at once: the count of its pair, the impulse histogram and the
// depth figures. Events themselves are not exposed afterwards, only these summaries.
BIND_CLASS(PyCollisionStats, "PyCollisionStats") {
  c.doc("Collision counts per body pair, an impulse histogram and penetration-depth statistics.");
  // The number of bins and the upper end of the impulse range are settled here and have no setter,
  // so counts stay comparable over the life of the object.
  c.ctor("PyCollisionStats(n_bins, max_impulse)",
         [](uint64_t n_bins, double max_impulse) { return PyCollisionStats(n_bins, max_impulse); });
  // Impulse comes before depth. Both are doubles, so an exchanged pair would compile and run but
  // fill the wrong summaries.
  c.method("record_collision($self, body_a, body_b, impulse, depth)",
           "Records one collision event.",
           [](PyCollisionStats& s, uint32_t body_a, uint32_t body_b, double impulse, double depth) {
             s.record_collision(body_a, body_b, impulse, depth);
           });
  // Use this between runs that should share the same histogram layout; building a new object is
  // needed only to change the bins or the range.
  c.method("reset($self)", "Forgets every event; the bins and `max_impulse` stay.",
           [](PyCollisionStats& s) { s.reset(); });
  c.method("most_collided_pair($self)",
           "(body_a, body_b, count) of the pair with the most events, or None.",
           [](const PyCollisionStats& s) { return s.most_collided_pair(); });
  c.field("total_collisions", &PyCollisionStats::total_collisions, "Events recorded.", readonly);
  // The order of the two bodies does not matter: recording (1, 2) and then (2, 1) gives one entry
  // with a count of 2.
  c.prop("pair_counts", "(body_a, body_b, count) per unordered pair, in order of first sight.",
         [](const PyCollisionStats& s) { return s.pair_counts; });
  c.prop("impulse_histogram", "Impulse count per bin.",
         [](const PyCollisionStats& s) { return s.impulse_histogram; });
  c.field("max_impulse", &PyCollisionStats::max_impulse,
          "Impulse at the upper end of the histogram.", readonly);
  // Infinity is the neutral start for a minimum, as minus infinity is for a maximum: the first
  // finite depth replaces both. Check total_collisions before using the depth figures, because a
  // mean of 0.0 can also stand for no events.
  c.field("depth_min", &PyCollisionStats::depth_min, "Smallest depth (inf when none).", readonly);
  c.field("depth_max", &PyCollisionStats::depth_max, "Largest depth (-inf when none).", readonly);
  c.field("depth_mean", &PyCollisionStats::depth_mean, "Mean depth (0.0 when none).", readonly);
}

// Combines a bounded history with totals that keep growing. When old rows leave the history, the
// mean sleeping fraction no longer covers them, while the event totals still do.
BIND_CLASS(PySleepStats, "PySleepStats") {
  c.doc("Sleeping fraction per step and totals of wake and sleep events.");
  c.ctor("PySleepStats(capacity)", [](uint64_t capacity) { return PySleepStats(capacity); });
  // The sleeping count and the body total together give the fraction, so 3 sleeping out of 12 is
  // stored as 0.25. The last two arguments are the events of this step alone, because they are
  // added to the running totals.
  c.method("record($self, time, sleeping, total, wakes, sleeps)",
           "Records the sleep counts of one step.",
           [](PySleepStats& s, double time, uint64_t sleeping, uint64_t total, uint64_t wakes,
              uint64_t sleeps) { s.record(time, sleeping, total, wakes, sleeps); });
  c.method("mean_sleeping_fraction($self)", "Mean fraction of the history; 0.0 when empty.",
           [](const PySleepStats& s) { return s.mean_sleeping_fraction(); });
  c.field("total_wake_events", &PySleepStats::total_wake_events, "Wake events reported.", readonly);
  c.field("total_sleep_events", &PySleepStats::total_sleep_events, "Sleep events reported.",
          readonly);
  c.prop("sleeping_fraction_history", "(time, fraction) per step, oldest first.",
         [](const PySleepStats& s) { return to_vector(s.sleeping_fraction_history); });
  c.field("capacity", &PySleepStats::capacity, "History limit; 0 means no limit.", readonly);
}

BIND_CLASS(PyConstraintStats, "PyConstraintStats") {
  c.doc("Running means of the constraint solver's residual and iteration count.");
  c.ctor("PyConstraintStats()", [] { return PyConstraintStats{}; });
  c.method("record($self, residual, iterations, warm_start_fraction)", "Records one solver step.",
           [](PyConstraintStats& s, double residual, uint32_t iterations,
              double warm_start_fraction) { s.record(residual, iterations, warm_start_fraction); });
  // Compares the mean over the recorded steps with the threshold and does not look at a trend.
  // With a mean of 0.5, a threshold of 0.6 gives True and 0.5 gives False, as the threshold has to
  // be larger.
  c.method("is_converging($self, threshold)", "True when `threshold` exceeds the mean residual.",
           [](const PyConstraintStats& s, double threshold) { return s.is_converging(threshold); });
  c.field("mean_residual", &PyConstraintStats::mean_residual, "Mean residual.", readonly);
  c.field("max_residual", &PyConstraintStats::max_residual, "Largest residual.", readonly);
  c.field("mean_iterations", &PyConstraintStats::mean_iterations, "Mean iteration count.",
          readonly);
  // Not a mean, unlike the two figures named so above: each record replaces the previous value.
  c.field("warm_start_rate", &PyConstraintStats::warm_start_rate,
          "Warm-start fraction of the most recent record.", readonly);
}

// Holds the four phase times and a total that does not follow them by itself. Phases of 1, 2, 4
// and 1 give a total of 8 once compute_total has run.
BIND_CLASS(PyStepTimings, "PyStepTimings") {
  c.doc("Milliseconds that one step spent in each pipeline phase.");
  c.ctor("PyStepTimings()", [] { return PyStepTimings{}; });
  // Needed when the total is read from this object. It can be skipped before
  // PyPerformanceTracker.record, which computes the total again on its copy.
  c.method("compute_total($self)", "Sets `total_ms` to the sum of the four phases.",
           [](PyStepTimings& t) { t.compute_total(); });
  c.field("broad_ms", &PyStepTimings::broad_ms, "Broad phase, milliseconds.");
  c.field("narrow_ms", &PyStepTimings::narrow_ms, "Narrow phase, milliseconds.");
  c.field("solver_ms", &PyStepTimings::solver_ms, "Constraint solver, milliseconds.");
  c.field("integration_ms", &PyStepTimings::integration_ms, "Integration, milliseconds.");
  c.field("total_ms", &PyStepTimings::total_ms, "Whole step, milliseconds.");
}

// Its mean and peak describe the entries still in the history, so a slow step stops counting once
// it has been dropped.
BIND_CLASS(PyPerformanceTracker, "PyPerformanceTracker") {
  c.doc("A bounded history of step timings, averaged, peaked and exported as CSV.");
  c.ctor("PyPerformanceTracker(capacity)",
         [](uint64_t capacity) { return PyPerformanceTracker(capacity); });
  // A total set by hand is not kept: phases of 1, 2, 4 and 1 with a total of 20 are stored with 8.
  // The argument is taken as const, so the caller's own object still says 20.
  c.method("record($self, timings)",
           "Records a copy of `timings` with its total recomputed from the phases.",
           [](PyPerformanceTracker& t, const PyStepTimings& timings) { t.record(timings); });
  c.method("mean_total_ms($self)", "Mean step total of the history; 0.0 when empty.",
           [](const PyPerformanceTracker& t) { return t.mean_total_ms(); });
  // Because the result is at least 0.0, an empty history gives 0.0 and not an error or None.
  c.method("peak_total_ms($self)", "Largest step total of the history, at least 0.0.",
           [](const PyPerformanceTracker& t) { return t.peak_total_ms(); });
  c.method("export_csv($self)", "The history as CSV text.",
           [](const PyPerformanceTracker& t) { return t.export_csv(); });
  c.prop(
      "history", "The step timings, oldest first (copies).",
      [](const PyPerformanceTracker& t) { return to_vector(t.history); },
      kinetra::bind::setter("history", [](PyPerformanceTracker& t, std::vector<PyStepTimings> v) {
        // Stores the list as given. Unlike `record`, it computes no totals and drops nothing at
        // the limit, so call compute_total on the entries first if their phases were edited.
        t.history = to_deque(v);
      }));
  c.field("capacity", &PyPerformanceTracker::capacity, "History limit; 0 means no limit.",
          readonly);
}

// Collects finished trackers into one object. Fill the trackers separately, assign them to the
// report, run the checks and then read the list or the JSON.
BIND_CLASS(PySimulationReport, "PySimulationReport") {
  c.doc("The quality statistics of one run, its checks and its JSON report document.");
  c.ctor("PySimulationReport()", [] { return PySimulationReport{}; });
  c.method("as_json($self)", "The report document as indented JSON.",
           [](const PySimulationReport& r) { return r.as_json(); });
  // The string arrives by value as the lambda's own copy, so it can be moved into the list without
  // another copy.
  c.method("flag_anomaly($self, msg)", "Appends `msg` to the anomaly list.",
           [](PySimulationReport& r, std::string msg) { r.flag_anomaly(std::move(msg)); });
  // Looks at the tracker stored in the report, so assign `energy` first; flags raised later in the
  // caller's own tracker are not seen.
  c.method("check_energy($self)", "Appends a message when the energy tracker flagged jumps.",
           [](PySimulationReport& r) { r.check_energy(); });
  // Covers the linear part only. For the angular part, ask the tracker through angular_conserved
  // and pass a message to flag_anomaly.
  c.method("check_momentum($self)", "Appends a message when the linear momentum is not conserved.",
           [](PySimulationReport& r) { r.check_momentum(); });
  c.field("total_steps", &PySimulationReport::total_steps, "Steps of the run.");
  c.field("total_time", &PySimulationReport::total_time, "Simulated time of the run.");
  // Reading this field or one of the next five gives a copy, so report.energy.record(...) would
  // change a temporary and leave the report as it was. Take the copy into a variable, record into
  // it and assign it back.
  c.field("energy", &PySimulationReport::energy, "Energy tracker (a copy).");
  c.field("momentum", &PySimulationReport::momentum, "Momentum tracker (a copy).");
  c.field("collision", &PySimulationReport::collision, "Collision statistics (a copy).");
  c.field("sleep", &PySimulationReport::sleep, "Sleep statistics (a copy).");
  c.field("constraint", &PySimulationReport::constraint, "Constraint statistics (a copy).");
  c.field("performance", &PySimulationReport::performance, "Performance tracker (a copy).");
  c.field("anomaly_list", &PySimulationReport::anomaly_list, "Anomaly messages, in order.");
}

// Nothing is simulated or timed here; the figures are arithmetic on the arguments of `run`. The
// body and constraint counts are labels that describe the imagined system.
BIND_CLASS(PyBenchmark, "PyBenchmark") {
  c.doc("A mock benchmark: a total time and a throughput derived from a step count and a cost.");
  c.ctor("PyBenchmark(body_count, constraint_count)",
         [](uint64_t body_count, uint64_t constraint_count) {
           return PyBenchmark(body_count, constraint_count);
         });
  // For example, 100 steps at 2.0 ms each give a total of 200 ms and a throughput of 500 steps per
  // second.
  c.method(
      "run($self, n_steps, step_cost_ms)",
      "Derives `total_ms` and `throughput` for `n_steps` steps of `step_cost_ms` each.",
      [](PyBenchmark& b, uint64_t n_steps, double step_cost_ms) { b.run(n_steps, step_cost_ms); });
  c.method("steps_per_second($self)", "The throughput.",
           [](const PyBenchmark& b) { return b.steps_per_second(); });
  c.field("steps_run", &PyBenchmark::steps_run, "Steps of the last run.");
  c.field("total_ms", &PyBenchmark::total_ms, "Simulated total time, milliseconds.");
  // This and the other fields can be written from Python, and writing one does not derive the
  // others again.
  c.field("throughput", &PyBenchmark::throughput, "Steps per second.");
  c.field("body_count", &PyBenchmark::body_count, "Bodies of the simulated system.");
  c.field("constraint_count", &PyBenchmark::constraint_count,
          "Constraints of the simulated system.");
}

// The constructor takes no capacity, so rows pile up until `clear` is called; a long run with many
// bodies should export and clear at intervals.
BIND_CLASS(PyDataExporter, "PyDataExporter") {
  c.doc("Per-body state rows, exported as CSV or indented JSON text.");
  c.ctor("PyDataExporter()", [] { return PyDataExporter{}; });
  // One row describes one body at one time, so a step with ten bodies takes ten calls. Position
  // and velocity are arrays of exactly three doubles.
  c.method("record($self, time, body_id, position, velocity, ke)", "Appends one row.",
           [](PyDataExporter& e, double time, uint32_t body_id, std::array<double, 3> position,
              std::array<double, 3> velocity,
              double ke) { e.record(time, body_id, position, velocity, ke); });
  c.method("to_csv($self)", "CSV text of all rows.",
           [](const PyDataExporter& e) { return e.to_csv(); });
  c.method("to_json($self)", "JSON text of all rows.",
           [](const PyDataExporter& e) { return e.to_json(); });
  c.method("row_count($self)", "Number of rows.",
           [](const PyDataExporter& e) { return e.row_count(); });
  c.method("clear($self)", "Removes every row.", [](PyDataExporter& e) { e.clear(); });
  // Flattens the two vectors into the row. Recording time 0.5, body 7, position (1, 2, 3),
  // velocity (4, 5, 6) and energy 10 reads back as (0.5, 7, 1, 2, 3, 4, 5, 6, 10).
  c.prop("rows", "(time, body_id, px, py, pz, vx, vy, vz, ke) per row, in recorded order.",
         [](const PyDataExporter& e) {
           // The tuple type, the emplace_back arguments and the doc text share one order of nine
           // values. Eight of them are doubles, so a swap among those would still compile.
           std::vector<
               std::tuple<double, uint32_t, double, double, double, double, double, double, double>>
               out;
           // The final size is known, so one allocation is enough for the loop.
           out.reserve(e.rows.size());
           for (const auto& r : e.rows)
             out.emplace_back(r.time, r.body_id, r.position[0], r.position[1], r.position[2],
                              r.velocity[0], r.velocity[1], r.velocity[2], r.ke);
           return out;
         });
}

namespace kinetra::python {
// Fills a module of its own and attaches it to the parent at the end, so the parent receives it
// with its classes already in place. A new class needs a line here as well as its declaration and
// its BIND_CLASS body.
void register_analytics_module(Module& parent) {
  Module m = Module::create("analytics");
  m.add_class<PySnapshot>();
  m.add_class<PyPhysicsAnalytics>();
  m.add_class<PyAggregateMetrics>();
  m.add_class<PyEnergyTracker>();
  m.add_class<PyMomentumTracker>();
  m.add_class<PyCollisionStats>();
  m.add_class<PySleepStats>();
  m.add_class<PyConstraintStats>();
  m.add_class<PyStepTimings>();
  m.add_class<PyPerformanceTracker>();
  m.add_class<PySimulationReport>();
  m.add_class<PyBenchmark>();
  m.add_class<PyDataExporter>();
  parent.add_submodule(m);
}
}  // namespace kinetra::python
