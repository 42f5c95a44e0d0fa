/*
 * Tracks which bodies are inside which sensor volumes and reports the changes as events. The
 * occupancy map, from body index to the ids of the volumes holding it, is the memory between
 * updates: each update tests the given bodies against the enabled volumes and compares the results
 * with that map. A body new to a volume yields Enter, one that has left yields Exit, and one still
 * inside yields Stay if requested. The query methods read the same map, so they reflect the last
 * update and any removals since.
 */
#include "engine/utilities/trigger.hpp"

#include <algorithm>

#include "engine/utilities/ids.hpp"

namespace kinetra::utilities {

// Treats the body as a sphere of radius r and includes touching. The sphere case compares squares
// to avoid a root: radii 2 and 1 accept squared distances up to 9. The box case widens each axis
// by r, so near a corner it accepts a little more than the true distance would.
bool TriggerShape::contains_point_with_radius(const std::array<double, 3>& p, double r) const {
  if (kind == Kind::Sphere) {
    double dx = p[0] - a[0], dy = p[1] - a[1], dz = p[2] - a[2];
    double rr = radius + r;
    return dx * dx + dy * dy + dz * dz <= rr * rr;
  }
  // The test is negated so that a NaN coordinate fails it and counts as outside.
  for (int i = 0; i < 3; ++i)
    if (!(a[i] - r <= p[i] && p[i] <= b[i] + r)) return false;
  return true;
}

uint32_t TriggerWorld::add_sphere(const std::array<double, 3>& center,
                                  std::vector<std::string> tags, double radius) {
  TriggerVolume v;
  v.id = issue_id(next_id, "trigger volume");
  v.shape.kind = TriggerShape::Kind::Sphere;
  v.shape.a = center;
  v.shape.radius = radius;
  v.tags = std::move(tags);
  volumes.push_back(std::move(v));
  return volumes.back().id;
}

uint32_t TriggerWorld::add_aabb(const std::array<double, 3>& min, const std::array<double, 3>& max,
                                std::vector<std::string> tags) {
  TriggerVolume v;
  v.id = issue_id(next_id, "trigger volume");
  v.shape.kind = TriggerShape::Kind::Aabb;
  v.shape.a = min;
  v.shape.b = max;
  v.tags = std::move(tags);
  volumes.push_back(std::move(v));
  return volumes.back().id;
}

bool TriggerWorld::remove_volume(uint32_t id) {
  auto it = std::find_if(volumes.begin(), volumes.end(),
                         [id](const TriggerVolume& v) { return v.id == id; });
  if (it == volumes.end()) return false;
  // The last volume fills the gap, which avoids shifting the rest but changes the order in which
  // update visits volumes. The check prevents moving an element onto itself, which could lose its
  // tags.
  if (&*it != &volumes.back()) *it = std::move(volumes.back());
  volumes.pop_back();
  // Occupants are forgotten without Exit events, so a caller that needs them must read bodies_in
  // before removing the volume.
  for (auto e = occupancy.begin(); e != occupancy.end();) {
    auto& list = e->second;
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (list.empty())
      e = occupancy.erase(e);
    else
      ++e;
  }
  return true;
}

void TriggerWorld::enable_volume(uint32_t id) {
  for (auto& v : volumes)
    if (v.id == id) {
      v.enabled = true;
      return;
    }
}

void TriggerWorld::disable_volume(uint32_t id) {
  for (auto& v : volumes)
    if (v.id == id) {
      v.enabled = false;
      return;
    }
}

size_t TriggerWorld::active_occupancies() const {
  size_t n = 0;
  for (const auto& e : occupancy) n += e.second.size();
  return n;
}

// Scans the whole map, and the order of the result is unspecified because the map is unordered.
std::vector<uint64_t> TriggerWorld::bodies_in(uint32_t trigger_id) const {
  std::vector<uint64_t> out;
  for (const auto& e : occupancy)
    if (std::find(e.second.begin(), e.second.end(), trigger_id) != e.second.end())
      out.push_back(e.first);
  return out;
}

std::vector<uint32_t> TriggerWorld::triggers_containing(uint64_t body_index) const {
  auto it = occupancy.find(body_index);
  if (it == occupancy.end()) return {};
  return it->second;
}

std::vector<TriggerEvent> TriggerWorld::update(uint64_t tick,
                                               const std::vector<TriggerBody>& bodies) {
  std::vector<TriggerEvent> events;
  std::unordered_set<uint64_t> present;
  present.reserve(bodies.size());
  for (const auto& b : bodies) present.insert(b.body_index);
  // Bodies missing from this call leave everything they occupied, including disabled volumes.
  // Their lists are only cleared here; the next loop erases them, along with lists emptied by Exit
  // events in the previous update.
  for (auto& e : occupancy) {
    if (present.count(e.first)) continue;
    for (uint32_t id : e.second) events.push_back({TriggerEventKind::Exit, id, e.first, tick});
    e.second.clear();
  }
  for (auto e = occupancy.begin(); e != occupancy.end();) {
    if (e->second.empty())
      e = occupancy.erase(e);
    else
      ++e;
  }
  for (const auto& v : volumes) {
    // A disabled volume keeps its recorded occupants and reports nothing for bodies that are still
    // supplied; changes show up once it is enabled again.
    if (!v.enabled) continue;
    for (const auto& b : bodies) {
      bool inside = v.shape.contains_point_with_radius(b.position, b.radius);
      auto it = occupancy.find(b.body_index);
      std::vector<uint32_t>* list = it == occupancy.end() ? nullptr : &it->second;
      // Without a list, pos is a placeholder iterator; held checks list first, so it is never
      // compared.
      auto pos = list ? std::find(list->begin(), list->end(), v.id) : decltype(list->begin()){};
      bool held = list && pos != list->end();
      if (inside && held) {
        if (emit_stay) events.push_back({TriggerEventKind::Stay, v.id, b.body_index, tick});
      } else if (inside) {
        // Creates the list on a body's first entry. Growing it can invalidate pos, which this
        // branch no longer uses.
        occupancy[b.body_index].push_back(v.id);
        events.push_back({TriggerEventKind::Enter, v.id, b.body_index, tick});
      } else if (held) {
        list->erase(pos);
        events.push_back({TriggerEventKind::Exit, v.id, b.body_index, tick});
      }
    }
  }
  return events;
}

std::string trigger_event_to_json(const TriggerEvent& e) {
  const char* kind = e.kind == TriggerEventKind::Enter  ? "Enter"
                     : e.kind == TriggerEventKind::Exit ? "Exit"
                                                        : "Stay";
  std::string s = "{\"kind\":\"";
  s += kind;
  s += "\",\"trigger_id\":";
  s += std::to_string(e.trigger_id);
  s += ",\"body_index\":";
  s += std::to_string(e.body_index);
  s += ",\"step\":";
  s += std::to_string(e.step);
  s += '}';
  return s;
}

std::string trigger_events_to_json(const std::vector<TriggerEvent>& events) {
  std::string s = "[";
  for (size_t i = 0; i < events.size(); ++i) {
    if (i) s += ',';
    s += trigger_event_to_json(events[i]);
  }
  s += ']';
  return s;
}

}  // namespace kinetra::utilities
