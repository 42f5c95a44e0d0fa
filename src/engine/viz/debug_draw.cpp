/*
 * Collects drawing commands, hands out the single-frame ones at the end of a step, and serialises
 * them. DrawList holds two parallel vectors, commands and one vertex for each, which push and
 * drain_single must keep equal in length and order. That lets the vertex buffer be copied in one
 * block without visiting the variants. The JSON functions take commands already drained or listed
 * and change nothing.
 */
#include "engine/viz/debug_draw.hpp"

#include <cstring>

#include "engine/common/json_writer.hpp"

namespace kinetra::viz {

// The reference points into this command's shape, so it lasts only until the shape is replaced or
// the command destroyed.
const DrawVec& DrawCommand::vertex() const {
  return std::visit(
      [](const auto& s) -> const DrawVec& {
        using S = std::decay_t<decltype(s)>;
        // Each kind needs a branch here, since a kind without one would reach the end of the
        // lambda with no value returned.
        if constexpr (std::is_same_v<S, Line>) return s.start;
        if constexpr (std::is_same_v<S, Sphere> || std::is_same_v<S, Cross>) return s.center;
        if constexpr (std::is_same_v<S, Aabb>) return s.min;
        if constexpr (std::is_same_v<S, Arrow>) return s.from;
        if constexpr (std::is_same_v<S, Text>) return s.position;
      },
      shape);
}

void DrawList::add_line(const DrawVec& a, const DrawVec& b, const DrawColor& c, DrawDuration d) {
  push({DrawCommand::Line{a, b}, c, d});
}
void DrawList::add_sphere(const DrawVec& p, double r, const DrawColor& c, DrawDuration d) {
  push({DrawCommand::Sphere{p, r}, c, d});
}
void DrawList::add_aabb(const DrawVec& lo, const DrawVec& hi, const DrawColor& c, DrawDuration d) {
  push({DrawCommand::Aabb{lo, hi}, c, d});
}
void DrawList::add_arrow(const DrawVec& a, const DrawVec& b, double h, const DrawColor& c,
                         DrawDuration d) {
  push({DrawCommand::Arrow{a, b, h}, c, d});
}
void DrawList::add_cross(const DrawVec& p, double s, const DrawColor& c, DrawDuration d) {
  push({DrawCommand::Cross{p, s}, c, d});
}
void DrawList::add_text(const DrawVec& p, std::string label, const DrawColor& c, DrawDuration d) {
  push({DrawCommand::Text{p, std::move(label)}, c, d});
}

// Appends to both vectors or to neither.
void DrawList::push(DrawCommand c) {
  // The vertex is copied before the command is moved from; if this append throws, nothing has
  // changed yet.
  vertices_.push_back(c.vertex());
  try {
    commands_.push_back(std::move(c));
  } catch (...) {
    // Takes the vertex back so that the vectors stay in step when the command could not be stored.
    vertices_.pop_back();
    throw;
  }
}

std::vector<DrawCommand> DrawList::drain_single() {
  std::vector<DrawCommand> out, kept;
  std::vector<DrawVec> kept_vertices;
  // Vertices of the kept commands are gathered while commands_ is still intact, because the next
  // loop moves its elements out.
  for (DrawCommand& c : commands_)
    if (c.duration != DrawDuration::Single) kept_vertices.push_back(c.vertex());
  for (DrawCommand& c : commands_)
    (c.duration == DrawDuration::Single ? out : kept).push_back(std::move(c));
  // Both vectors are replaced together. For single, persistent, single, the call returns two
  // commands and leaves one command with its one vertex.
  commands_ = std::move(kept);
  vertices_ = std::move(kept_vertices);
  return out;
}

void DebugDrawSession::write_vertex_buffer(double* out) const {
  const std::vector<DrawVec>& v = list_.vertices();
  // Each DrawVec is three contiguous doubles, so the list copies as a flat x, y, z run. An empty
  // vector may have a null data pointer, which memcpy does not accept even for zero bytes.
  if (!v.empty()) std::memcpy(out, v.data(), v.size() * sizeof(DrawVec));
}

std::vector<double> DebugDrawSession::vertex_buffer() const {
  // Sized by commands, which matches the vertex count only because the two vectors stay parallel.
  std::vector<double> flat(3 * list_.len());
  write_vertex_buffer(flat.data());
  return flat;
}

namespace {

void vec(json::Writer& w, const char* key, const DrawVec& v) {
  w.key(key).begin_array();
  for (double x : v) w.value(x);
  w.end_array();
}

// Writes an object whose single key names the kind, such as
// {"Sphere":{"center":[0,0,0],"radius":1,"color":[...],"duration":"Single"}}.
void write_command(json::Writer& w, const DrawCommand& c) {
  w.begin_object();
  // Each branch opens the inner object and leaves it open, so that the shared fields can follow
  // the shape's own.
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, DrawCommand::Line>) {
          w.key("Line").begin_object();
          vec(w, "start", s.start);
          vec(w, "end", s.end);
        } else if constexpr (std::is_same_v<S, DrawCommand::Sphere>) {
          w.key("Sphere").begin_object();
          vec(w, "center", s.center);
          w.key("radius").value(s.radius);
        } else if constexpr (std::is_same_v<S, DrawCommand::Aabb>) {
          w.key("Aabb").begin_object();
          vec(w, "min", s.min);
          vec(w, "max", s.max);
        } else if constexpr (std::is_same_v<S, DrawCommand::Arrow>) {
          w.key("Arrow").begin_object();
          vec(w, "from", s.from);
          vec(w, "to", s.to);
          w.key("head_size").value(s.head_size);
        } else if constexpr (std::is_same_v<S, DrawCommand::Cross>) {
          w.key("Cross").begin_object();
          vec(w, "center", s.center);
          w.key("size").value(s.size);
        } else {
          // Being the final else, this branch would also take any new kind added to the variant
          // without its own case.
          w.key("Text").begin_object();
          vec(w, "position", s.position);
          w.key("label").value(s.label);
        }
      },
      c.shape);
  w.key("color").begin_array();
  for (float x : c.color) w.value_f32(x);
  w.end_array();
  w.key("duration").value(c.duration == DrawDuration::Single ? "Single" : "Persistent");
  // Closes the inner object, then the outer one.
  w.end_object();
  w.end_object();
}

}  // namespace

// An empty list gives an empty array.
std::string commands_to_json(const std::vector<DrawCommand>& cmds) {
  json::Writer w;
  w.begin_array();
  for (const DrawCommand& c : cmds) write_command(w, c);
  w.end_array();
  return w.take();
}

// Wraps the same command objects with their step number, as in {"step":7,"commands":[...]}; a
// frame with nothing drawn keeps an empty array.
std::string frame_to_json(const DrawnFrame& f) {
  json::Writer w;
  w.begin_object();
  w.key("step").value(f.step);
  w.key("commands").begin_array();
  for (const DrawCommand& c : f.commands) write_command(w, c);
  w.end_array();
  w.end_object();
  return w.take();
}

}  // namespace kinetra::viz
