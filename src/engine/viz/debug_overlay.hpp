// Debug primitives collected for display over a scene; only counted and cleared here.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kinetra::viz {

// Keeps debug shapes of several kinds in one list by storing each as a variant, next to a fallback
// colour that pick() uses when a caller gives none.
struct PyDebugOverlay {
  using V3 = std::array<double, 3>;
  using C4 = std::array<double, 4>;
  struct Sphere {
    V3 center;
    double radius;
    C4 color;
  };
  struct Box {
    V3 min, max;
    C4 color;
  };
  struct Arrow {
    V3 start, end;
    double shaft_radius;
    C4 color;
  };
  struct TextLabel {
    V3 position;
    C4 color;
    double size;
    std::string text;
  };
  struct ContactPoint {
    V3 position, normal;
    double depth;
    C4 color;
  };
  using Primitive = std::variant<Sphere, Box, Arrow, TextLabel, ContactPoint>;

  std::vector<Primitive> primitives;
  C4 default_color{0.0, 1.0, 0.0, 1.0};

  // Only an absent colour falls back; an explicit {0, 0, 0, 0} is returned as given.
  C4 pick(const std::optional<C4>& c) const { return c ? *c : default_color; }
  size_t count() const { return primitives.size(); }
  // Leaves default_color as it is, so a changed fallback outlives the shapes.
  void clear() { primitives.clear(); }
};

}  // namespace kinetra::viz
