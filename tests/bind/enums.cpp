// Enumeration probes: two simple enumerations (the data-carrying one is in classes.cpp).
#include "probes.hpp"

namespace bt {
enum class Shade : int { Dark, Light };
}  // namespace bt

BIND_ENUM(bt::Color, "Color", "A simple enumeration.", "Red", "Green", "Blue")
BIND_ENUM(bt::Shade, "Shade", "Another enumeration.", "Dark", "Light")
