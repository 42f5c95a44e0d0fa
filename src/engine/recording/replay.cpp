/*
 * Records simulation steps with their commands and converts such records to JSON and back.
 * SimRecorder gathers one open step at a time: begin_step opens it, record_command adds to it,
 * end_step appends it to the record, and finish hands the record over. In JSON a command is an
 * object whose single member is named after its kind. The kKinds table supplies the names and
 * vector keys for both writing and reading, which keeps the two directions in agreement.
 */
#include "engine/recording/replay.hpp"

#include "engine/common/json_read.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/text.hpp"
#include "engine/recording/text_util.hpp"

namespace kinetra::recording {
namespace {

struct KindInfo {
  const char* name;
  const char* vector_key;  // null for Wake
};
// The row number is the numeric value of the ReplayKind, cast in both directions, so rows must
// keep the order of the enumerators. A new kind also needs the loop bound and the error text in
// read extended.
constexpr KindInfo kKinds[] = {
    {"ApplyForce", "force"},
    {"ApplyImpulse", "impulse"},
    {"ApplyTorque", "torque"},
    {"SetVelocity", "velocity"},
    {"SetAngularVelocity", "angular_velocity"},
    {"SetPosition", "position"},
    {"Wake", nullptr},
};

void write_step(kinetra::json::Writer& w, const ReplayStep& s) {
  w.begin_object();
  w.key("step_index").value(s.step_index);
  w.key("dt").value(s.dt);
  w.key("commands").begin_array();
  for (const ReplayCommand& c : s.commands) {
    const KindInfo& k = kKinds[static_cast<int>(c.kind)];
    w.begin_object().key(k.name).begin_object();
    w.key("body_index").value(c.body_index);
    // Wake has no vector key, so a vector stored with a Wake command is left out of the JSON.
    if (k.vector_key) w.key(k.vector_key).array(c.vector);
    w.end_object().end_object();
  }
  w.end_array();
  w.end_object();
}

}  // namespace

// Found by the lookup by argument type, so outside the unnamed namespace.
static void read(const json::Value& v, ReplayCommand& c) {
  using json::Value;
  if (v.type != Value::Type::Object || v.size() == 0)
    json::fail("invalid type: " + json::describe(v) +
                   ", expected a command object with one member naming its kind",
               v.pos);
  // Exactly one member is accepted, since its name alone selects the kind and with it the expected
  // fields.
  if (v.size() > 1)
    json::fail("invalid command: a second member `" + std::string(v.key(1)) + "` after the kind",
               v.key_pos(1));
  std::string_view name = v.key(0);
  int kind = -1;
  for (int i = 0; i < 7; ++i)
    if (name == kKinds[i].name) kind = i;
  if (kind < 0)
    json::fail("unknown variant `" + std::string(name) +
                   "`, expected one of `ApplyForce`, `ApplyImpulse`, `ApplyTorque`, "
                   "`SetVelocity`, `SetAngularVelocity`, `SetPosition`, `Wake`",
               v.key_pos(0));
  const KindInfo& k = kKinds[kind];
  const Value& body = v.member(0);
  c.kind = static_cast<ReplayKind>(kind);
  std::string what = std::string("struct variant ReplayCommand::") + k.name;
  if (k.vector_key)
    json::Record(body, what.c_str(), {"body_index", k.vector_key}, 2)
        .fields(0b11, c.body_index, c.vector);
  else
    json::Record(body, what.c_str(), {"body_index"}, 1).fields(0b1, c.body_index);
}

static void read(const json::Value& v, ReplayStep& s) {
  json::Record(v, "struct ReplayStep", {"step_index", "dt", "commands"}, 3)
      .fields(0b111, s.step_index, s.dt, s.commands);
}

std::string ReplayRecord::to_json() const {
  kinetra::json::Writer w(true);
  w.begin_object();
  w.key("version").value(version);
  w.key("seed").value(seed);
  w.key("label").value(label);
  w.key("steps").begin_array();
  for (const ReplayStep& s : steps) write_step(w, s);
  w.end_array();
  w.end_object();
  return w.take();
}

std::string step_json(const ReplayStep& s) {
  kinetra::json::Writer w(false);
  write_step(w, s);
  return w.take();
}

ReplayRecord ReplayRecord::from_json(std::string_view text) {
  json::Document doc(text);
  ReplayRecord rec;
  json::Record(doc.root(), "struct ReplayRecord", {"version", "seed", "label", "steps"}, 4)
      .fields(0b1111, rec.version, rec.seed, rec.label, rec.steps);
  return rec;
}

size_t ReplayRecord::total_commands() const {
  size_t n = 0;
  for (const ReplayStep& s : steps) n += s.commands.size();
  return n;
}

double ReplayRecord::total_sim_time() const {
  // Negative zero leaves every addend unchanged, even -0.0, whereas +0.0 would turn a sum of -0.0
  // into +0.0. A record without steps therefore returns -0.0.
  double t = -0.0;
  for (const ReplayStep& s : steps) t += s.dt;
  return t;
}

std::string ReplayRecord::summary() const {
  return "ReplayRecord { version=" + std::to_string(version) + ", seed=" + std::to_string(seed) +
         ", label=" + quoted(label) + ", steps=" + std::to_string(steps.size()) +
         ", total_time=" + text::fixed(total_sim_time(), 4) +
         "s, total_commands=" + std::to_string(total_commands()) + " }";
}

// The index is the number of finished steps, so the first is 0. If a step is still open it is
// replaced along with its commands, because only end_step appends.
void SimRecorder::begin_step(double dt) {
  open = ReplayStep{static_cast<uint64_t>(record.steps.size()), dt, {}};
}

// Outside an open step the command is silently dropped.
void SimRecorder::record_command(ReplayKind kind, uint64_t body, const std::array<double, 3>& v) {
  if (open) open->commands.push_back({kind, body, v});
}

void SimRecorder::end_step() {
  if (!open) return;
  record.steps.push_back(std::move(*open));
  // Moving from the optional's value leaves the optional engaged, so it is reset explicitly;
  // otherwise a second end_step would append a moved-from step.
  open.reset();
}

// Closes a step still open, so its commands are included, then moves the record out. The recorder
// is left holding a moved-from record.
ReplayRecord SimRecorder::finish() {
  end_step();
  return std::move(record);
}

}  // namespace kinetra::recording
