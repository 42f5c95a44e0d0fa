// Spatial force fields summed at a point and a time.
#pragma once

#include <array>
#include <cstddef>
#include <variant>
#include <vector>

namespace kinetra::utilities {

using V3 = std::array<double, 3>;

struct Uniform {
  V3 force;
};
struct RadialAttract {
  V3 center;
  double strength, falloff_exp;
};
struct RadialRepel {
  V3 center;
  double strength, falloff_exp;
};
struct Vortex {
  V3 center, axis;
  double tangential_strength, axial_strength;
};
struct Wind {
  V3 direction;
  double base_speed;
};
struct Explosion {
  V3 center;
  double peak_force, wave_speed, thickness, start_time;
};
struct Turbulent {
  V3 base_force;
  double amplitude, frequency;
};

using ForceFieldKind =
    std::variant<Uniform, RadialAttract, RadialRepel, Vortex, Wind, Explosion, Turbulent>;

/// Force of one field at position p and time t.
V3 field_force(const ForceFieldKind& kind, const V3& p, double t);

struct ForceFieldEntry {
  ForceFieldKind kind;
  double scale = 1.0;
  bool enabled = true;
};

struct ForceFieldSystem {
  std::vector<ForceFieldEntry> entries;

  // The returned id is the entry's index in the vector, so it stays valid only while no entry is
  // erased or reordered. A new entry starts enabled at scale 1.0.
  size_t add(ForceFieldKind kind) {
    entries.push_back({std::move(kind), 1.0, true});
    return entries.size() - 1;
  }
  // An id past the end is ignored without an error, as in disable and remove.
  void enable(size_t id) {
    if (id < entries.size()) entries[id].enabled = true;
  }
  void disable(size_t id) {
    if (id < entries.size()) entries[id].enabled = false;
  }
  // The slot is kept, because erasing it would shift the ids of later entries. After adding ids 0,
  // 1 and 2 and removing 1, the next add returns 3.
  void remove(size_t id) {
    if (id < entries.size()) {
      entries[id].enabled = false;
      entries[id].scale = 0.0;
    }
  }
  size_t active_count() const;
  V3 force_at(const V3& p, double t) const;
};

struct ForceFieldAabbRegion {
  V3 min, max;
  // Both bounds are inclusive, so a point on a face is inside. A NaN coordinate fails its
  // comparisons and counts as outside.
  bool contains(const V3& p) const {
    return min[0] <= p[0] && p[0] <= max[0] && min[1] <= p[1] && p[1] <= max[1] && min[2] <= p[2] &&
           p[2] <= max[2];
  }
};

}  // namespace kinetra::utilities
