// Sensor volumes that report bodies entering, staying in and leaving them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kinetra::utilities {

// The kind decides which fields count: a sphere reads a and radius, a box reads a and b.
struct TriggerShape {
  enum class Kind { Sphere, Aabb } kind = Kind::Sphere;
  std::array<double, 3> a{};  // sphere centre, or box min
  std::array<double, 3> b{};  // box max
  double radius = 0.0;

  bool contains_point_with_radius(const std::array<double, 3>& p, double r) const;
};

struct TriggerVolume {
  TriggerShape shape;
  std::vector<std::string> tags;
  uint32_t id = 0;
  bool enabled = true;
};

struct TriggerBody {
  // Identifies the body from one update to the next, so it must stay the same while the body
  // exists; a changed index looks like one body leaving and another entering.
  uint64_t body_index = 0;
  std::array<double, 3> position{};
  double radius = 0.0;
  bool is_sleeping = false;
};

enum class TriggerEventKind { Enter, Exit, Stay };

struct TriggerEvent {
  TriggerEventKind kind;
  uint32_t trigger_id;
  uint64_t body_index;
  // The tick passed to the update that produced the event.
  uint64_t step;
};

struct TriggerWorld {
  std::vector<TriggerVolume> volumes;
  // Volume ids per body, in order of entry. A list may stay behind empty until the next update, so
  // the map's size is not the number of occupying bodies.
  std::unordered_map<uint64_t, std::vector<uint32_t>> occupancy;
  uint64_t next_id = 0;  // wider than the ids: see issue_id
  // Off by default, since Stay would repeat on each update for each body inside a volume.
  bool emit_stay = false;

  uint32_t add_sphere(const std::array<double, 3>& center, std::vector<std::string> tags,
                      double radius);
  uint32_t add_aabb(const std::array<double, 3>& min, const std::array<double, 3>& max,
                    std::vector<std::string> tags);
  bool remove_volume(uint32_t id);
  void enable_volume(uint32_t id);
  void disable_volume(uint32_t id);
  size_t active_occupancies() const;
  std::vector<uint64_t> bodies_in(uint32_t trigger_id) const;
  std::vector<uint32_t> triggers_containing(uint64_t body_index) const;
  std::vector<TriggerEvent> update(uint64_t tick, const std::vector<TriggerBody>& bodies);
};

std::string trigger_event_to_json(const TriggerEvent& e);
std::string trigger_events_to_json(const std::vector<TriggerEvent>& events);

}  // namespace kinetra::utilities
