// Debug-draw commands collected per list or per simulation step, written as compact JSON.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kinetra::viz {

using DrawVec = std::array<double, 3>;
using DrawColor = std::array<float, 4>;

enum class DrawDuration { Single, Persistent };

struct DrawCommand {
  struct Line {
    DrawVec start, end;
  };
  struct Sphere {
    DrawVec center;
    double radius;
  };
  struct Aabb {
    DrawVec min, max;
  };
  struct Arrow {
    DrawVec from, to;
    double head_size;
  };
  struct Cross {
    DrawVec center;
    double size;
  };
  struct Text {
    DrawVec position;
    std::string label;
  };
  std::variant<Line, Sphere, Aabb, Arrow, Cross, Text> shape;
  DrawColor color{};
  DrawDuration duration = DrawDuration::Single;

  /// The first field of every kind: the one vertex the vertex buffer takes.
  const DrawVec& vertex() const;
};

class DrawList {
 public:
  void add_line(const DrawVec& start, const DrawVec& end, const DrawColor& c, DrawDuration d);
  void add_sphere(const DrawVec& center, double radius, const DrawColor& c, DrawDuration d);
  void add_aabb(const DrawVec& min, const DrawVec& max, const DrawColor& c, DrawDuration d);
  void add_arrow(const DrawVec& from, const DrawVec& to, double head_size, const DrawColor& c,
                 DrawDuration d);
  void add_cross(const DrawVec& center, double size, const DrawColor& c, DrawDuration d);
  void add_text(const DrawVec& position, std::string label, const DrawColor& c, DrawDuration d);

  /// Removes the single-frame commands and returns them in list order; persistent ones stay.
  std::vector<DrawCommand> drain_single();
  void clear() {
    commands_.clear();
    vertices_.clear();
  }
  size_t len() const { return commands_.size(); }
  bool is_empty() const { return commands_.empty(); }
  const std::vector<DrawCommand>& commands() const { return commands_; }
  /// The vertex of every command, in list order, kept beside the commands for the buffer.
  const std::vector<DrawVec>& vertices() const { return vertices_; }

 private:
  void push(DrawCommand c);

  std::vector<DrawCommand> commands_;
  std::vector<DrawVec> vertices_;
};

struct DrawnFrame {
  uint64_t step = 0;
  std::vector<DrawCommand> commands;
};

class DebugDrawSession {
 public:
  void line(const DrawVec& start, const DrawVec& end, const DrawColor& c) {
    list_.add_line(start, end, c, DrawDuration::Single);
  }
  void sphere(const DrawVec& center, double radius, const DrawColor& c) {
    list_.add_sphere(center, radius, c, DrawDuration::Single);
  }
  void aabb(const DrawVec& min, const DrawVec& max, const DrawColor& c) {
    list_.add_aabb(min, max, c, DrawDuration::Single);
  }
  void arrow(const DrawVec& from, const DrawVec& to, double head_size, const DrawColor& c) {
    list_.add_arrow(from, to, head_size, c, DrawDuration::Single);
  }
  DrawnFrame end_step() { return DrawnFrame{step_, list_.drain_single()}; }
  void set_step(uint64_t s) { step_ = s; }
  uint64_t step() const { return step_; }
  DrawList& list() { return list_; }
  const DrawList& list() const { return list_; }
  /// x, y, z of each command's vertex, in list order.
  std::vector<double> vertex_buffer() const;
  /// The same values written to out[0 .. 3 * list().len()).
  void write_vertex_buffer(double* out) const;

 private:
  DrawList list_;
  uint64_t step_ = 0;
};

std::string commands_to_json(const std::vector<DrawCommand>& cmds);
std::string frame_to_json(const DrawnFrame& f);

}  // namespace kinetra::viz
