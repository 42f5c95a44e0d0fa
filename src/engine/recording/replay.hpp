// The replay record: a header and the recorded steps with the commands applied during each, its
// JSON document, and the recorder that builds one step by step.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetra::recording {

enum class ReplayKind {
  ApplyForce,
  ApplyImpulse,
  ApplyTorque,
  SetVelocity,
  SetAngularVelocity,
  SetPosition,
  Wake
};

struct ReplayCommand {
  ReplayKind kind = ReplayKind::Wake;
  uint64_t body_index = 0;
  std::array<double, 3> vector{};  // unused by Wake
};

struct ReplayStep {
  uint64_t step_index = 0;
  double dt = 0.0;
  std::vector<ReplayCommand> commands;
};

struct ReplayRecord {
  uint32_t version = 1;
  uint64_t seed = 0;
  std::string label;
  std::vector<ReplayStep> steps;

  /// Indented JSON, keys in field order.
  std::string to_json() const;
  /// Throws ValueError with the reader's message.
  static ReplayRecord from_json(std::string_view text);

  size_t total_commands() const;
  /// The dt values added in step order, from -0.0.
  double total_sim_time() const;
  std::string summary() const;
};

/// One step as compact JSON.
std::string step_json(const ReplayStep& s);

/// Builds a record: steps open and close, commands go into the open step.
struct SimRecorder {
  ReplayRecord record;
  std::optional<ReplayStep> open;

  explicit SimRecorder(uint64_t start_tick) { record.seed = start_tick; }
  /// Drops an open step and opens a new one indexed by the number of closed steps.
  void begin_step(double dt);
  /// Ignored while no step is open.
  void record_command(ReplayKind kind, uint64_t body, const std::array<double, 3>& v);
  void end_step();
  /// Closes an open step and hands the record out.
  ReplayRecord finish();
};

}  // namespace kinetra::recording
