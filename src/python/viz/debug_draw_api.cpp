// Top-level DrawList and DebugDrawSession.
#include "bind/bind.hpp"
#include "engine/viz/debug_draw.hpp"

namespace v = kinetra::viz;
using v::DrawColor;
using v::DrawDuration;
using v::DrawVec;

// Gives Python two ways to buffer debug shapes and read them back as JSON. Both classes keep the
// engine's commands as they are and build JSON text only when a caller asks for it. A DrawList is
// driven by hand: add shapes, then drain or read them. A DebugDrawSession ties the buffer to a
// step number, so the usual order is begin_step, the add calls, then end_step_json.
BIND_CLASS(kinetra::viz::DrawList, "DrawList") {
  using v::DrawList;
  c.doc(
      "A buffer of debug-draw commands (lines, spheres, boxes, arrows, text), handed out as "
      "compact JSON.");
  c.ctor("DrawList()", [] { return DrawList{}; });
  c.method("add_line($self, start, end, color)", "Add a single-frame line segment.",
           [](DrawList& l, DrawVec a, DrawVec b, DrawColor col) {
             // Python gets no duration argument. Each add method of this class passes Single, so
             // one drain takes out everything that Python added through them.
             l.add_line(a, b, col, DrawDuration::Single);
           });
  c.method("add_sphere($self, center, radius, color)", "Add a single-frame sphere.",
           [](DrawList& l, DrawVec p, double r, DrawColor col) {
             l.add_sphere(p, r, col, DrawDuration::Single);
           });
  c.method("add_aabb($self, min, max, color)", "Add a single-frame axis-aligned box.",
           [](DrawList& l, DrawVec lo, DrawVec hi, DrawColor col) {
             l.add_aabb(lo, hi, col, DrawDuration::Single);
           });
  c.method("add_arrow($self, from, to, head_size, color)", "Add a single-frame arrow.",
           [](DrawList& l, DrawVec a, DrawVec b, double h, DrawColor col) {
             l.add_arrow(a, b, h, col, DrawDuration::Single);
           });
  c.method("add_text($self, position, label, color)", "Add a single-frame text label.",
           [](DrawList& l, DrawVec p, std::string label, DrawColor col) {
             // The lambda owns its label and doesn't read it again, so the string can be moved on.
             l.add_text(p, std::move(label), col, DrawDuration::Single);
           });
  c.method("len($self)", "Number of buffered commands.", [](const DrawList& l) { return l.len(); });
  c.method("is_empty($self)", "True when no command is buffered.",
           [](const DrawList& l) { return l.is_empty(); });
  c.method("clear($self)", "Remove every command.", [](DrawList& l) { l.clear(); });
  // Unlike to_json, this changes the list. After two lines and a sphere it returns three commands,
  // and a second call straight after has none left to return.
  c.method("drain_single_json($self)",
           "Remove the single-frame commands and return them as a JSON array.",
           [](DrawList& l) { return v::commands_to_json(l.drain_single()); });
  c.method("to_json($self)", "All buffered commands as a JSON array; the list is unchanged.",
           [](const DrawList& l) { return v::commands_to_json(l.commands()); });
}

BIND_CLASS(kinetra::viz::DebugDrawSession, "DebugDrawSession") {
  using v::DebugDrawSession;
  c.doc(
      "Debug-draw commands of one simulation step at a time, ended into JSON frames stamped "
      "with the step number.");
  c.ctor("DebugDrawSession()", [] { return DebugDrawSession{}; });
  // Call this before the step's add calls. Shapes still buffered from earlier are not dropped, so
  // they join the commands of the newly numbered step.
  c.method("begin_step($self, step)", "Set the current step number; buffered commands stay.",
           [](DebugDrawSession& s, uint64_t step) { s.set_step(step); });
  c.method("add_line($self, start, end, color)", "Add a line segment to the current step.",
           [](DebugDrawSession& s, DrawVec a, DrawVec b, DrawColor col) { s.line(a, b, col); });
  c.method("add_sphere($self, center, radius, color)", "Add a sphere to the current step.",
           [](DebugDrawSession& s, DrawVec p, double r, DrawColor col) { s.sphere(p, r, col); });
  c.method("add_aabb($self, min, max, color)", "Add an axis-aligned box to the current step.",
           [](DebugDrawSession& s, DrawVec lo, DrawVec hi, DrawColor col) { s.aabb(lo, hi, col); });
  c.method("add_arrow($self, from, to, head_size, color)", "Add an arrow to the current step.",
           [](DebugDrawSession& s, DrawVec a, DrawVec b, double h, DrawColor col) {
             s.arrow(a, b, h, col);
           });
  c.method("end_step_json($self)",
           "End the current step: its frame {\"step\": N, \"commands\": [...]} as JSON.",
           [](DebugDrawSession& s) { return v::frame_to_json(s.end_step()); });
  c.method("step($self)", "The current step number.",
           [](const DebugDrawSession& s) { return s.step(); });
  // Only one point per command is kept: a line gives its start and loses its end. Use the JSON
  // methods when the whole shape is needed.
  c.method("vertex_buffer_to_numpy($self)",
           "One vertex per buffered command (its first point) as an (n, 3) float64 array.",
           [](const DebugDrawSession& s) {
             // Three values per command by construction, so the (n, 3) shape always fits.
             const auto n = static_cast<Py_ssize_t>(s.list().len());
             // The callback writes straight into the new array, with no temporary vector.
             // write_vertex_buffer gets no length, so n must come from the same unchanged list:
             // four commands need 4 * 3 = 12 doubles.
             return kinetra::bind::ndarray_f64<2>({n, 3},
                                                  [&](double* out) { s.write_vertex_buffer(out); });
           });
}
