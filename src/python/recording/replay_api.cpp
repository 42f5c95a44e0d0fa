// SimRecorder, ReplayRecord and SimReplayer over the replay record document.
#include <array>
#include <optional>

#include "bind/bind.hpp"
#include "engine/common/errors.hpp"
#include "engine/recording/replay.hpp"

namespace kinetra::python {

/// Holds its recorder until `finish_to_json` takes it out.
struct SimRecorderPy {
  // An empty optional means finished. The recording methods then do nothing and `recorded_steps`
  // gives 0, while a second `finish_to_json` throws.
  std::optional<recording::SimRecorder> recorder;
};

/// Its own copy of a record and the position of the next step to hand out.
struct SimReplayerPy {
  // Held by value, so the replayer does not depend on the lifetime of the Python record it was
  // made from.
  recording::ReplayRecord record;
  // Stays between 0 and the number of steps: `advance_json` checks the bound before it increments,
  // and `reset` sets it back to 0.
  size_t cursor = 0;
};

}  // namespace kinetra::python

using kinetra::python::SimRecorderPy;
using kinetra::python::SimReplayerPy;
using kinetra::recording::ReplayKind;
using kinetra::recording::ReplayRecord;
using Vec3 = std::array<double, 3>;

// The expected order is `begin_step`, any number of record calls, then `end_step`, repeated per
// step, and `finish_to_json` once at the end.
BIND_CLASS(SimRecorderPy, "SimRecorder") {
  c.doc("Records, step by step, the forces, impulses and torques applied to bodies.");
  c.ctor("SimRecorder(start_tick)", [](uint64_t start_tick) {
    return SimRecorderPy{kinetra::recording::SimRecorder(start_tick)};
  });
  // Call `end_step` before opening the next step, or the commands recorded since the last
  // `begin_step` are lost.
  c.method("begin_step($self, dt)", "Opens a new step; an open step is dropped.",
           [](SimRecorderPy& r, double dt) {
             if (r.recorder) r.recorder->begin_step(dt);
           });
  // Force, impulse and torque share one engine call and differ only in the ReplayKind passed, so a
  // new kind of command would follow the same pattern.
  c.method("record_force($self, body, force)", "Records a force on `body` in the open step.",
           [](SimRecorderPy& r, uint64_t body, Vec3 force) {
             if (r.recorder) r.recorder->record_command(ReplayKind::ApplyForce, body, force);
           });
  c.method("record_impulse($self, body, impulse)", "Records an impulse on `body` in the open step.",
           [](SimRecorderPy& r, uint64_t body, Vec3 impulse) {
             if (r.recorder) r.recorder->record_command(ReplayKind::ApplyImpulse, body, impulse);
           });
  c.method("record_torque($self, body, torque)", "Records a torque on `body` in the open step.",
           [](SimRecorderPy& r, uint64_t body, Vec3 torque) {
             if (r.recorder) r.recorder->record_command(ReplayKind::ApplyTorque, body, torque);
           });
  c.method("end_step($self)", "Closes the open step into the record.", [](SimRecorderPy& r) {
    if (r.recorder) r.recorder->end_step();
  });
  c.method("recorded_steps($self)", "Number of closed steps; 0 once finished.",
           [](const SimRecorderPy& r) -> size_t {
             // The check keeps a finished recorder from being dereferenced. An open step is not
             // counted: after begin, end, begin the result is 1.
             return r.recorder ? r.recorder->record.steps.size() : 0;
           });
  c.method("finish_to_json($self)",
           "Closes an open step and returns the record as indented JSON; the recorder is then "
           "finished.",
           [](SimRecorderPy& r) {
             // Unlike the recording calls, this one cannot silently do nothing, because it has no
             // document to return.
             if (!r.recorder) throw kinetra::ValueError("recorder already finished");
             kinetra::recording::SimRecorder rec = std::move(*r.recorder);
             // Moving out of an optional leaves it engaged, so the reset is what marks the
             // recorder as finished. It comes before the JSON is built, so the recorder also
             // counts as finished if that step throws.
             r.recorder.reset();
             return rec.finish().to_json();
           });
}

// No constructor is bound here; `from_json` is the way this class offers to make a record.
BIND_CLASS(ReplayRecord, "ReplayRecord") {
  c.doc("A recorded run read from JSON: its header and steps, read-only.");
  c.static_method("from_json(json)", "Reads a replay record document.",
                  [](std::string json) { return ReplayRecord::from_json(json); });
  c.method("step_count($self)", "Number of steps.",
           [](const ReplayRecord& r) { return r.steps.size(); });
  // The order of addition matters because floating-point sums round at each step; a fixed order
  // gives the same total for the same record.
  c.method("total_sim_time($self)", "The time steps added in order.",
           [](const ReplayRecord& r) { return r.total_sim_time(); });
  c.method("total_commands($self)", "Number of commands over all steps.",
           [](const ReplayRecord& r) { return r.total_commands(); });
  c.method("summary($self)", "A one-line summary.",
           [](const ReplayRecord& r) { return r.summary(); });
  c.method("to_json($self)", "The record as indented JSON.",
           [](const ReplayRecord& r) { return r.to_json(); });
}

BIND_CLASS(SimReplayerPy, "SimReplayer") {
  c.doc("Hands out the steps of its own copy of a record, one at a time.");
  c.ctor("SimReplayer(record)", [](const ReplayRecord& record) {
    return SimReplayerPy{record, 0};
  });
  c.method("is_done($self)", "Whether every step has been handed out.",
           [](const SimReplayerPy& p) { return p.cursor >= p.record.steps.size(); });
  c.method("total_steps($self)", "Number of steps.",
           [](const SimReplayerPy& p) { return p.record.steps.size(); });
  c.method("steps_remaining($self)", "Steps not yet handed out.",
           [](const SimReplayerPy& p) -> size_t {
             size_t n = p.record.steps.size();
             // The sizes are unsigned, so the comparison guards the subtraction against wrapping.
             // With 5 steps and the cursor at 2, 3 remain; at 5 the result is 0.
             return p.cursor < n ? n - p.cursor : 0;
           });
  c.method("reset($self)", "Starts again from the first step.",
           [](SimReplayerPy& p) { p.cursor = 0; });
  c.method("advance_json($self)", "The next step as compact JSON, or None when done.",
           [](SimReplayerPy& p) -> std::optional<std::string> {
             if (p.cursor >= p.record.steps.size()) return std::nullopt;
             // The old cursor value selects the step, and the increment is complete before
             // `step_json` runs. A record of two steps gives step 0, then step 1, then None until
             // `reset`.
             return kinetra::recording::step_json(p.record.steps[p.cursor++]);
           });
}
