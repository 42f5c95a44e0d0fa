/*
 * Keeps the latest step statistics in a ring of fixed capacity and computes summaries from it. New
 * entries are appended until the window is full; after that each one replaces the oldest, and
 * `head_` marks where the oldest now sits. The summaries and exports read through `at`, which
 * turns an age-ordered index into a ring slot, so they need not know whether the ring has wrapped.
 * Nothing is cached: each query walks the current entries again.
 */
#include "engine/monitoring/telemetry.hpp"

#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/text.hpp"

namespace kinetra::monitoring::telemetry {

std::string PhysicsStats::to_json() const {
  json::Writer w;
  w.begin_object();
  w.key("step").value(step);
  w.key("dt").value(dt);
  w.key("body_count").value(body_count);
  w.key("sleeping_count").value(sleeping_count);
  w.key("contact_count").value(contact_count);
  w.key("island_count").value(island_count);
  w.key("solve_iterations").value(solve_iterations);
  w.key("broad_phase_pairs").value(broad_phase_pairs);
  w.key("kinetic_energy").value(kinetic_energy);
  w.key("elapsed_ms").value(elapsed_ms);
  w.end_object();
  return w.take();
}

std::string PhysicsAverages::to_json() const {
  json::Writer w;
  w.begin_object();
  w.key("dt").value(dt);
  w.key("kinetic_energy").value(kinetic_energy);
  w.key("elapsed_ms").value(elapsed_ms);
  w.key("sample_count").value(sample_count);
  w.end_object();
  return w.take();
}

TelemetrySession::TelemetrySession(uint64_t window_size) : window_(window_size) {
  // An empty window has to be refused, because push would find the ring full at once and write to
  // a slot that does not exist.
  if (window_size == 0) throw ValueError("window_size must be positive");
  require_memory(window_size, sizeof(PhysicsStats));
  ring_.reserve(window_size);
}

// With a window of 3, the fourth push lands in slot 0 and moves head_ to 1, so slot 1 is now the
// oldest. While the ring is still filling, head_ stays 0.
void TelemetrySession::push(const PhysicsStats& stats) {
  if (ring_.size() < window_) {
    ring_.push_back(stats);  // within the reserved room
    return;
  }
  ring_[head_] = stats;  // overwrites the oldest
  head_ = head_ + 1 == ring_.size() ? 0 : head_ + 1;
}

void TelemetrySession::clear() {
  ring_.clear();
  // A leftover head_ would break the refill: with head_ at 2 and one new entry, at(0) would look
  // in slot 1, which is not there yet.
  head_ = 0;
}

// Entry i lies i slots after head_. Both are below n, so one subtraction is enough to wrap: with n
// = 3 and head_ = 1, at(2) gives 3, then slot 0, the newest.
const PhysicsStats& TelemetrySession::at(size_t i) const {
  const size_t n = ring_.size();
  size_t j = head_ + i;
  if (j >= n) j -= n;
  return ring_.at(j);
}

std::optional<PhysicsStats> TelemetrySession::latest() const {
  if (ring_.empty()) return std::nullopt;
  return at(ring_.size() - 1);
}

std::vector<PhysicsStats> TelemetrySession::entries() const {
  std::vector<PhysicsStats> out;
  out.reserve(ring_.size());
  for (size_t i = 0; i < ring_.size(); ++i) out.push_back(at(i));
  return out;
}

std::optional<PhysicsAverages> TelemetrySession::average() const {
  const size_t n = ring_.size();
  if (n == 0) return std::nullopt;
  // A NaN in one entry makes the mean of that field NaN, whereas the peak functions below pass
  // over it.
  double dt = 0.0, ke = 0.0, ms = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const PhysicsStats& s = at(i);
    dt += s.dt;
    ke += s.kinetic_energy;
    ms += s.elapsed_ms;
  }
  const double dn = static_cast<double>(n);
  return PhysicsAverages{dt / dn, ke / dn, ms / dn, n};
}

std::optional<double> TelemetrySession::avg_elapsed_ms() const {
  const size_t n = ring_.size();
  if (n == 0) return std::nullopt;
  double ms = 0.0;
  for (size_t i = 0; i < n; ++i) ms += at(i).elapsed_ms;
  return ms / static_cast<double>(n);
}

namespace {
// The larger of the running value and the next, where a NaN never wins against a number.
double nan_max(double running, double next) {
  if (std::isnan(running)) return next;
  if (std::isnan(next)) return running;
  return next > running ? next : running;
}
}  // namespace

std::optional<double> TelemetrySession::peak_elapsed_ms() const {
  if (ring_.empty()) return std::nullopt;
  // Starting from the first entry rather than from 0 keeps the result right when all values are
  // negative. If the first is NaN, nan_max replaces it with the next value; the result is NaN only
  // when every entry is.
  double m = at(0).elapsed_ms;
  for (size_t i = 1; i < ring_.size(); ++i) m = nan_max(m, at(i).elapsed_ms);
  return m;
}

std::optional<double> TelemetrySession::peak_kinetic_energy() const {
  if (ring_.empty()) return std::nullopt;
  double m = at(0).kinetic_energy;
  for (size_t i = 1; i < ring_.size(); ++i) m = nan_max(m, at(i).kinetic_energy);
  return m;
}

// Slope of the least-squares line through kinetic energy against entry index, so the unit is
// energy per entry, not per second. Energies 1, 3, 5 give sx = 3, sy = 9, sxx = 5, sxy = 13, hence
// (39 - 27) / (15 - 9) = 2. A single entry has no slope and gives 0.
double TelemetrySession::energy_trend() const {
  const size_t n = ring_.size();
  if (n < 2) return 0.0;
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i), y = at(i).kinetic_energy;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double dn = static_cast<double>(n);
  // Depends only on the number of entries: 1 for two of them, 6 for three.
  const double d = dn * sxx - sx * sx;
  if (std::fabs(d) < 1e-12) return 0.0;
  return (dn * sxy - sx * sy) / d;
}

std::string TelemetrySession::to_csv() const {
  std::string out =
      "step,dt,body_count,sleeping_count,contact_count,island_count,solve_iterations,"
      "broad_phase_pairs,kinetic_energy,elapsed_ms\n";
  for (size_t i = 0; i < ring_.size(); ++i) {
    const PhysicsStats& s = at(i);
    out += std::to_string(s.step);
    out += ',';
    out += text::display(s.dt);
    // The order of this list must follow the header line above; only the position ties a value to
    // its column.
    for (uint64_t c : {s.body_count, s.sleeping_count, s.contact_count, s.island_count,
                       s.solve_iterations, s.broad_phase_pairs}) {
      out += ',';
      out += std::to_string(c);
    }
    out += ',';
    out += text::display(s.kinetic_energy);
    out += ',';
    out += text::display(s.elapsed_ms);
    out += '\n';
  }
  return out;
}

std::vector<double> TelemetrySession::time_series(std::string_view field) const {
  using Get = double (*)(const PhysicsStats&);
  struct Field {
    std::string_view name;
    Get get;
  };
  // Captureless lambdas convert to plain function pointers, so the table is built once and shared
  // by all calls. Counters become doubles, which are exact only up to 2^53.
  static const Field kFields[] = {
      {"step", [](const PhysicsStats& s) { return static_cast<double>(s.step); }},
      {"dt", [](const PhysicsStats& s) { return s.dt; }},
      {"body_count", [](const PhysicsStats& s) { return static_cast<double>(s.body_count); }},
      {"sleeping_count",
       [](const PhysicsStats& s) { return static_cast<double>(s.sleeping_count); }},
      {"contact_count", [](const PhysicsStats& s) { return static_cast<double>(s.contact_count); }},
      {"island_count", [](const PhysicsStats& s) { return static_cast<double>(s.island_count); }},
      {"solve_iterations",
       [](const PhysicsStats& s) { return static_cast<double>(s.solve_iterations); }},
      {"broad_phase_pairs",
       [](const PhysicsStats& s) { return static_cast<double>(s.broad_phase_pairs); }},
      {"kinetic_energy", [](const PhysicsStats& s) { return s.kinetic_energy; }},
      {"elapsed_ms", [](const PhysicsStats& s) { return s.elapsed_ms; }},
  };
  Get get = nullptr;
  for (const Field& f : kFields)
    if (f.name == field) get = f.get;
  // Checked before the entries are read, so an unknown name throws even when the window is empty.
  // The list in the message is written by hand and has to follow the table.
  if (!get)
    throw KeyError("Unknown telemetry field: " + std::string(field) +
                   ". Valid fields: step, dt, body_count, sleeping_count, contact_count, "
                   "island_count, solve_iterations, broad_phase_pairs, kinetic_energy, elapsed_ms");
  std::vector<double> out;
  out.reserve(ring_.size());
  for (size_t i = 0; i < ring_.size(); ++i) out.push_back(get(at(i)));
  return out;
}

}  // namespace kinetra::monitoring::telemetry
