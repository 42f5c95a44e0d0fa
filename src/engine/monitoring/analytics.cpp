/*
 * Accumulates per-step measurements into histories and running totals, then turns them into means,
 * extremes, conservation checks, CSV and JSON. Histories filled through push_bounded lose their
 * oldest entries at the limit, so figures computed from them cover just what is still held, while
 * the collision and constraint statistics keep sums over all samples recorded. The report gathers
 * the trackers: its check methods turn their findings into messages, and as_json writes the
 * trackers and those messages as one document. Since as_json runs no checks itself, they have to
 * be called before it for their messages to appear.
 */
#include "engine/monitoring/analytics.hpp"

#include <cmath>
#include <limits>

#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/text.hpp"

namespace kinetra::monitoring::analytics {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();

// Counters refuse to wrap around: the call fails before anything changes.
void check_add(uint64_t a, uint64_t b, const char* what) {
  // Compares against the room left instead of computing a + b, which could itself wrap. With a at
  // the maximum the room is 0, so adding 1 throws.
  if (b > kMaxU64 - a)
    throw OverflowError(std::string(what) + " would exceed the unsigned 64-bit range");
}
}  // namespace

void PyPhysicsAnalytics::advance_step() {
  check_add(step, 1, "step");
  ++step;
}

// ---- snapshots ---------------------------------------------------------------------------------

void PyPhysicsAnalytics::snapshot(const PySnapshot& snap) {
  check_add(step, 1, "step");
  push_bounded(snapshots, max_snapshots, snap);
  ++step;
}

// Scans the held snapshots afresh on each call. An empty history gives the default record, all
// zeros, so the infinities used as starting values do not show up there.
PyAggregateMetrics PyPhysicsAnalytics::compute_metrics() const {
  PyAggregateMetrics m;
  const size_t n = snapshots.size();
  if (n == 0) return m;
  double ke = 0.0, pe = 0.0, ms = 0.0;
  double max_ke = -kInf, min_ke = kInf, max_ms = -kInf;
  for (const PySnapshot& s : snapshots) {
    // A NaN sample does spread through these sums and makes the matching mean NaN, although the
    // extremes below ignore it.
    ke += s.kinetic_energy;
    pe += s.potential_energy;
    ms += s.step_ms;
    // Strict comparisons: a NaN never replaces a number.
    if (s.kinetic_energy > max_ke) max_ke = s.kinetic_energy;
    if (s.kinetic_energy < min_ke) min_ke = s.kinetic_energy;
    if (s.step_ms > max_ms) max_ms = s.step_ms;
  }
  const double dn = static_cast<double>(n);
  m.mean_ke = ke / dn;
  m.mean_pe = pe / dn;
  m.max_ke = max_ke;
  m.min_ke = min_ke;
  m.mean_step_ms = ms / dn;
  m.max_step_ms = max_ms;
  m.sample_count = n;
  return m;
}

// Gives back a copy, so the result stays usable after the snapshot has been dropped from the
// history.
std::optional<PySnapshot> PyPhysicsAnalytics::latest() const {
  if (snapshots.empty()) return std::nullopt;
  return snapshots.back();
}

// ---- energy and momentum ---------------------------------------------------------------------

void PyEnergyTracker::record(double time, double ke, double pe) {
  const double total = ke + pe;
  const uint64_t n = history.size();
  if (n > 0) {
    // The previous total must be read before the new entry is appended, since back() would
    // otherwise be the entry under test.
    const double prev = std::get<3>(history.back());
    // The jump is relative to the previous total: going from 10 to 16 is 0.6, which exceeds a
    // threshold of 0.5 and stores a delta of 6. A previous total within 1e-10 of zero is not used
    // as a divisor, so no jump is flagged after it.
    if (std::fabs(prev) > 1e-10 && std::fabs((total - prev) / prev) > anomaly_threshold)
      anomalies.emplace_back(n, total - prev);
  }
  push_bounded(history, capacity, Entry{time, ke, pe, total});
}

// Averages the entries still held; the empty case returns early to avoid 0/0.
double PyEnergyTracker::mean_ke() const {
  if (history.empty()) return 0.0;
  double s = 0.0;
  for (const Entry& e : history) s += std::get<1>(e);
  return s / static_cast<double>(history.size());
}

double PyEnergyTracker::mean_total() const {
  if (history.empty()) return 0.0;
  double s = 0.0;
  for (const Entry& e : history) s += std::get<3>(e);
  return s / static_cast<double>(history.size());
}

double PyEnergyTracker::latest_total() const {
  return history.empty() ? 0.0 : std::get<3>(history.back());
}

void PyMomentumTracker::record(double time, double linear_mag, double angular_mag) {
  // The first entry sets the baseline that the conservation tests and the deviation measure
  // against. This history has no limit, so the baseline's own entry is not pushed out by later
  // ones.
  if (history.empty()) {
    initial_linear = linear_mag;
    initial_angular = angular_mag;
  }
  history.emplace_back(time, linear_mag, angular_mag);
}

namespace {
template <size_t I>
bool conserved(const std::vector<PyMomentumTracker::Entry>& h, double l0, double tol) {
  for (const auto& e : h) {
    // Written as a negated <= so that a NaN on either side fails the entry.
    if (!(std::fabs(std::get<I>(e) - l0) <= (std::fabs(l0) + 1.0) * tol)) return false;
  }
  return true;
}
}  // namespace

bool PyMomentumTracker::linear_conserved() const {
  return conserved<1>(history, initial_linear, tolerance);
}
bool PyMomentumTracker::angular_conserved() const {
  return conserved<2>(history, initial_angular, tolerance);
}

// Starts from 0, which is also the answer for an empty history. A NaN deviation fails the
// comparison and is passed over here, whereas the conservation test rejects it.
double PyMomentumTracker::max_linear_deviation() const {
  double m = 0.0;
  for (const auto& e : history) {
    const double d = std::fabs(std::get<1>(e) - initial_linear);
    if (d > m) m = d;
  }
  return m;
}

// ---- collisions, constraints, sleep ------------------------------------------------------------

PyCollisionStats::PyCollisionStats(uint64_t n_bins, double max_imp)
    : max_impulse(max_imp), depth_min(kInf), depth_max(-kInf) {
  // The size is checked first so that an excessive bin count is refused before the histogram is
  // allocated.
  require_memory(n_bins, sizeof(uint64_t));
  impulse_histogram.assign(n_bins, 0);
}

void PyCollisionStats::record_collision(uint32_t body_a, uint32_t body_b, double impulse,
                                        double depth) {
  ++total_collisions;

  // Ordering the two ids makes the key independent of argument order: (7, 3) and (3, 7) both
  // become 3 in the high half and 7 in the low half. Two 32-bit ids fit exactly, so distinct pairs
  // cannot share a key.
  const uint32_t lo = body_a < body_b ? body_a : body_b, hi = body_a < body_b ? body_b : body_a;
  const uint64_t key = (static_cast<uint64_t>(lo) << 32) | hi;
  auto it = pair_index_.find(key);
  if (it != pair_index_.end()) {
    ++std::get<2>(pair_counts[it->second]);
  } else {
    // The index is stored before the append, when size() is still the position the new entry will
    // take. The entry keeps the body order of the pair's first collision.
    pair_index_.emplace(key, pair_counts.size());
    pair_counts.emplace_back(body_a, body_b, 1);
  }

  const uint64_t n_bins = impulse_histogram.size();
  // Without bins or a positive scale the histogram is left alone; this also keeps n_bins - 1 below
  // from wrapping.
  if (n_bins > 0 && max_impulse > 0.0) {
    // With 32 bins and a maximum of 1000, an impulse of 500 gives 32 * 0.5 = 16 and lands in bin
    // 16.
    const double v = static_cast<double>(n_bins) * (impulse / max_impulse);
    uint64_t bin;
    // Values outside the uint64_t range are sorted out before the cast, because converting such a
    // double to an integer is undefined behaviour.
    if (!(v > 0.0))
      bin = 0;  // negative, zero or NaN
    else if (v >= 18446744073709551616.0)
      bin = std::numeric_limits<uint64_t>::max();
    else
      bin = static_cast<uint64_t>(v);
    // The last bin also takes everything at or above max_impulse. In the 32-bin case an impulse of
    // 1000 gives 32, which is pulled back to 31.
    if (bin > n_bins - 1) bin = n_bins - 1;
    ++impulse_histogram[bin];
  }

  // The limits start at plus and minus infinity, so the first ordinary depth sets both. These are
  // separate tests, not an else-if, for that reason.
  if (depth < depth_min) depth_min = depth;
  if (depth > depth_max) depth_max = depth;
  depth_sum += depth;
  ++depth_count;
  depth_mean = depth_sum / static_cast<double>(depth_count);
}

// Clears the counts but keeps the number of bins and max_impulse, so recording can go on with the
// same histogram layout. The pair list and its index have to be emptied together, as the index
// holds positions in the list.
void PyCollisionStats::reset() {
  total_collisions = 0;
  pair_counts.clear();
  pair_index_.clear();
  for (uint64_t& b : impulse_histogram) b = 0;
  depth_min = kInf;
  depth_max = -kInf;
  depth_mean = 0.0;
  depth_sum = 0.0;
  depth_count = 0;
}

// Scans in order of first collision, so among equal counts the pair that first appeared latest is
// returned. No collisions gives an empty optional.
std::optional<PyCollisionStats::Pair> PyCollisionStats::most_collided_pair() const {
  std::optional<Pair> best;
  for (const Pair& p : pair_counts)
    if (!best || std::get<2>(p) >= std::get<2>(*best)) best = p;  // ties: the last one wins
  return best;
}

// The means are recomputed from the stored sums, so no sample history is needed. The warm start
// value is simply the latest one given, and the maximum starts at 0, so negative residuals do not
// show in it.
void PyConstraintStats::record(double residual, uint32_t iterations, double warm_start_fraction) {
  ++sample_count;
  residual_sum += residual;
  iterations_sum += static_cast<double>(iterations);
  mean_residual = residual_sum / static_cast<double>(sample_count);
  mean_iterations = iterations_sum / static_cast<double>(sample_count);
  warm_start_rate = warm_start_fraction;
  if (residual > max_residual) max_residual = residual;
}

void PySleepStats::record(double time, uint64_t sleeping, uint64_t total, uint64_t wakes,
                          uint64_t sleeps) {
  // Both totals are checked before either is changed; otherwise a failure on the second would
  // leave the first already increased.
  check_add(total_wake_events, wakes, "total_wake_events");
  check_add(total_sleep_events, sleeps, "total_sleep_events");
  total_wake_events += wakes;
  total_sleep_events += sleeps;
  // A step with no bodies counts as 0 asleep rather than 0/0. With 3 of 12 sleeping the entry is
  // 0.25.
  const double fraction =
      total == 0 ? 0.0 : static_cast<double>(sleeping) / static_cast<double>(total);
  push_bounded(sleeping_fraction_history, capacity, Entry{time, fraction});
}

// Each step weighs the same, whatever its body count, because fractions are averaged and not the
// raw counts.
double PySleepStats::mean_sleeping_fraction() const {
  if (sleeping_fraction_history.empty()) return 0.0;
  double s = 0.0;
  for (const Entry& e : sleeping_fraction_history) s += e.second;
  return s / static_cast<double>(sleeping_fraction_history.size());
}

// ---- timings and benchmark ---------------------------------------------------------------------

void PyPerformanceTracker::record(const PyStepTimings& timings) {
  // Works on a copy so that the total can be derived from the four phases, replacing any total the
  // caller filled in, without touching the caller's object.
  PyStepTimings copy = timings;
  copy.compute_total();
  push_bounded(history, capacity, copy);
}

double PyPerformanceTracker::mean_total_ms() const {
  if (history.empty()) return 0.0;
  double s = 0.0;
  for (const PyStepTimings& t : history) s += t.total_ms;
  return s / static_cast<double>(history.size());
}

// An empty history yields 0, the starting value.
double PyPerformanceTracker::peak_total_ms() const {
  double m = 0.0;
  for (const PyStepTimings& t : history)
    if (t.total_ms > m) m = t.total_ms;
  return m;
}

// The append order has to follow the column names in the header line, one row per held step,
// oldest first.
std::string PyPerformanceTracker::export_csv() const {
  std::string out = "broad_ms,narrow_ms,solver_ms,integration_ms,total_ms\n";
  for (const PyStepTimings& t : history) {
    out += text::fixed(t.broad_ms, 4);
    out += ',';
    out += text::fixed(t.narrow_ms, 4);
    out += ',';
    out += text::fixed(t.solver_ms, 4);
    out += ',';
    out += text::fixed(t.integration_ms, 4);
    out += ',';
    out += text::fixed(t.total_ms, 4);
    out += '\n';
  }
  return out;
}

void PyBenchmark::run(uint64_t n_steps, double step_cost_ms) {
  // Guards the unsigned addition two steps below, and runs before any result field is overwritten.
  check_add(body_count, constraint_count, "body_count + constraint_count");
  steps_run = n_steps;
  const double n = static_cast<double>(n_steps);
  const double s = static_cast<double>(body_count + constraint_count);
  // The cost per step grows linearly with bodies plus constraints, doubling at 1000. With 500 of
  // each, 10 steps at 2 ms give (1 + 1) * 20 = 40 ms, and a throughput of 10 / 0.04 = 250 steps
  // per second.
  total_ms = (s / 1000.0 + 1.0) * (step_cost_ms * n);
  if (total_ms > 0.0) throughput = n / (total_ms / 1000.0);
}

// ---- JSON objects ------------------------------------------------------------------------------

void write_json(json::Writer& w, const PyEnergyTracker& t) {
  // Writes one complete object at the writer's current position, so within a larger object the
  // caller must have written the key first. History entries become plain arrays in the order time,
  // kinetic, potential, total.
  w.begin_object();
  w.key("history").begin_array();
  for (const auto& e : t.history) {
    w.begin_array();
    w.value(std::get<0>(e)).value(std::get<1>(e)).value(std::get<2>(e)).value(std::get<3>(e));
    w.end_array();
  }
  w.end_array();
  w.key("capacity").value(t.capacity);
  w.key("anomaly_threshold").value(t.anomaly_threshold);
  w.key("anomalies").begin_array();
  for (const auto& a : t.anomalies) w.begin_array().value(a.first).value(a.second).end_array();
  w.end_array();
  w.end_object();
}

void write_json(json::Writer& w, const PyMomentumTracker& t) {
  w.begin_object();
  w.key("history").begin_array();
  for (const auto& e : t.history) {
    w.begin_array();
    w.value(std::get<0>(e)).value(std::get<1>(e)).value(std::get<2>(e));
    w.end_array();
  }
  w.end_array();
  w.key("initial_linear").value(t.initial_linear);
  w.key("initial_angular").value(t.initial_angular);
  w.key("tolerance").value(t.tolerance);
  w.end_object();
}

void write_json(json::Writer& w, const PyCollisionStats& s) {
  w.begin_object();
  w.key("total_collisions").value(s.total_collisions);
  w.key("pair_counts").begin_array();
  // Pairs come out as [body_a, body_b, count] in order of first collision, which does not depend
  // on the hash map's iteration order.
  for (const auto& p : s.pair_counts) {
    w.begin_array();
    w.value(std::get<0>(p)).value(std::get<1>(p)).value(std::get<2>(p));
    w.end_array();
  }
  w.end_array();
  w.key("impulse_histogram").begin_array();
  for (uint64_t b : s.impulse_histogram) w.value(b);
  w.end_array();
  w.key("max_impulse").value(s.max_impulse);
  w.key("depth_min").value(s.depth_min);
  w.key("depth_max").value(s.depth_max);
  w.key("depth_mean").value(s.depth_mean);
  w.key("depth_sum").value(s.depth_sum);
  w.key("depth_count").value(s.depth_count);
  w.end_object();
}

void write_json(json::Writer& w, const PySleepStats& s) {
  w.begin_object();
  w.key("total_wake_events").value(s.total_wake_events);
  w.key("total_sleep_events").value(s.total_sleep_events);
  w.key("sleeping_fraction_history").begin_array();
  for (const auto& e : s.sleeping_fraction_history)
    w.begin_array().value(e.first).value(e.second).end_array();
  w.end_array();
  w.key("capacity").value(s.capacity);
  w.end_object();
}

void write_json(json::Writer& w, const PyConstraintStats& s) {
  w.begin_object();
  w.key("mean_residual").value(s.mean_residual);
  w.key("max_residual").value(s.max_residual);
  w.key("mean_iterations").value(s.mean_iterations);
  w.key("warm_start_rate").value(s.warm_start_rate);
  w.key("sample_count").value(s.sample_count);
  w.key("residual_sum").value(s.residual_sum);
  w.key("iterations_sum").value(s.iterations_sum);
  w.end_object();
}

void write_json(json::Writer& w, const PyPerformanceTracker& t) {
  w.begin_object();
  w.key("history").begin_array();
  // Timings are written as objects with named phases, unlike the positional arrays used for the
  // tuple histories.
  for (const PyStepTimings& s : t.history) {
    w.begin_object();
    w.key("broad_ms").value(s.broad_ms);
    w.key("narrow_ms").value(s.narrow_ms);
    w.key("solver_ms").value(s.solver_ms);
    w.key("integration_ms").value(s.integration_ms);
    w.key("total_ms").value(s.total_ms);
    w.end_object();
  }
  w.end_array();
  w.key("capacity").value(t.capacity);
  w.end_object();
}

// ---- report ------------------------------------------------------------------------------------

std::string PySimulationReport::as_json() const {
  json::Writer w(true);
  w.begin_object();
  w.key("total_steps").value(total_steps);
  w.key("total_time").value(total_time);
  // Each key is followed directly by the overload that writes its value; the two calls must stay
  // paired and in this order.
  w.key("energy");
  write_json(w, energy);
  w.key("momentum");
  write_json(w, momentum);
  w.key("collision");
  write_json(w, collision);
  w.key("sleep");
  write_json(w, sleep);
  w.key("constraint");
  write_json(w, constraint);
  w.key("performance");
  write_json(w, performance);
  w.key("anomaly_list").begin_array();
  for (const std::string& s : anomaly_list) w.value(s);
  w.end_array();
  w.end_object();
  return w.take();
}

// Adds one summary message however many jumps were flagged. Each call appends again, so a second
// call repeats the message.
void PySimulationReport::check_energy() {
  const size_t k = energy.anomalies.size();
  if (k > 0) anomaly_list.push_back(text::format("Energy anomalies detected: {} jumps", k));
}

void PySimulationReport::check_momentum() {
  // Tests linear momentum alone. The deviation in the message is absolute, while the test behind
  // it scales the tolerance with the baseline.
  if (!momentum.linear_conserved())
    anomaly_list.push_back(text::format("Linear momentum not conserved; max deviation = {:.4}",
                                        momentum.max_linear_deviation()));
}

// ---- exporter ----------------------------------------------------------------------------------

void PyDataExporter::record(double time, uint32_t body_id, const std::array<double, 3>& position,
                            const std::array<double, 3>& velocity, double ke) {
  rows.push_back(Row{time, body_id, position, velocity, ke});
}

std::string PyDataExporter::to_csv() const {
  std::string out = "time,body_id,px,py,pz,vx,vy,vz,ke\n";
  // Reserves an estimated 96 characters per row to limit regrowth; longer rows still fit, since
  // the string grows as needed.
  out.reserve(out.size() + rows.size() * 96);
  for (const Row& r : rows) {
    out += text::fixed(r.time, 6);
    out += ',';
    out += std::to_string(r.body_id);
    for (double x : r.position) {
      out += ',';
      out += text::fixed(x, 6);
    }
    for (double x : r.velocity) {
      out += ',';
      out += text::fixed(x, 6);
    }
    out += ',';
    out += text::fixed(r.ke, 6);
    out += '\n';
  }
  return out;
}

// Each row becomes a flat array of nine values in the CSV column order, without names, so readers
// depend on position. Values go to the writer directly instead of being cut to six decimals as in
// the CSV.
std::string PyDataExporter::to_json() const {
  json::Writer w(true);
  w.begin_array();
  for (const Row& r : rows) {
    w.begin_array();
    w.value(r.time).value(r.body_id);
    for (double x : r.position) w.value(x);
    for (double x : r.velocity) w.value(x);
    w.value(r.ke);
    w.end_array();
  }
  w.end_array();
  return w.take();
}

}  // namespace kinetra::monitoring::analytics
