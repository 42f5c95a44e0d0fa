/*
 * Sorts bodies into four detail tiers by their distance from a shared focus, shortened by
 * priority, and reports the changes. Moving a body or the focus leaves the stored tiers as they
 * are until update recomputes them, so tier, substep and count queries answer as of the last
 * update. Lookups by id scan the body list linearly, and an unknown id is ignored or gives an
 * empty or zero answer. The change list from update can be passed on to the JSON writer.
 */
#include "engine/utilities/lod.hpp"

#include <algorithm>
#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/utilities/ids.hpp"

namespace kinetra::utilities {

const char* lod_tier_name(LodTier t) {
  switch (t) {
    case LodTier::Full:
      return "Full";
    case LodTier::Reduced:
      return "Reduced";
    case LodTier::Minimal:
      return "Minimal";
    case LodTier::Frozen:
      break;
  }
  return "Frozen";
}

LodTier parse_lod_tier(const std::string& s) {
  if (s == "Full") return LodTier::Full;
  if (s == "Reduced") return LodTier::Reduced;
  if (s == "Minimal") return LodTier::Minimal;
  if (s == "Frozen") return LodTier::Frozen;
  throw ValueError("Unknown LOD tier '" + s + "'. Use: Full, Reduced, Minimal, Frozen");
}

uint32_t LodSystem::add_body(const std::array<double, 3>& position, float priority) {
  float p = priority;
  // The clamp to [0, 1] keeps the distance factor in update between 0.7 and 1. The body starts as
  // Full wherever it is, so a distant one shows up as a change in the next update.
  if (p < 0.0f) p = 0.0f;
  if (p > 1.0f) p = 1.0f;
  LodBody b{position, issue_id(next_id, "body"), p, LodTier::Full};
  bodies.push_back(b);
  return b.id;
}

void LodSystem::remove_body(uint32_t id) {
  bodies.erase(
      std::remove_if(bodies.begin(), bodies.end(), [id](const LodBody& b) { return b.id == id; }),
      bodies.end());
}

void LodSystem::update_position(uint32_t id, const std::array<double, 3>& position) {
  for (auto& b : bodies)
    if (b.id == id) {
      b.position = position;
      return;
    }
}

namespace {
double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

std::vector<LodUpdate> LodSystem::update() {
  std::vector<LodUpdate> out;
  for (auto& b : bodies) {
    double d = distance(b.position, focus);
    // Priority 1 shortens the distance by 30 percent: at distance 60 it counts as 42, which is
    // Full under the default limits, while priority 0 keeps 60 and gives Reduced.
    double e = d * (1.0 + (-0.3) * static_cast<double>(b.priority));
    // The limits are inclusive and tested from nearest to farthest, so they should ascend. A NaN
    // distance fails each test and ends as Frozen.
    LodTier t = e <= tier_distances[0]   ? LodTier::Full
                : e <= tier_distances[1] ? LodTier::Reduced
                : e <= tier_distances[2] ? LodTier::Minimal
                                         : LodTier::Frozen;
    if (t != b.tier) {
      out.push_back({b.id, b.tier, t});
      b.tier = t;
    }
  }
  return out;
}

std::optional<LodTier> LodSystem::tier(uint32_t id) const {
  for (const auto& b : bodies)
    if (b.id == id) return b.tier;
  return std::nullopt;
}

uint32_t LodSystem::substeps_for(uint32_t id) const {
  auto t = tier(id);
  // Frozen has to be caught before the lookup, because its index 3 is past the end of the
  // three-entry tier_substeps.
  if (!t || *t == LodTier::Frozen) return 0;
  return tier_substeps[static_cast<size_t>(*t)];
}

std::vector<uint32_t> LodSystem::bodies_in_tier(LodTier t) const {
  std::vector<uint32_t> out;
  for (const auto& b : bodies)
    if (b.tier == t) out.push_back(b.id);
  return out;
}

std::tuple<size_t, size_t, size_t, size_t> LodSystem::tier_counts() const {
  size_t c[4] = {0, 0, 0, 0};
  for (const auto& b : bodies) ++c[static_cast<size_t>(b.tier)];
  return {c[0], c[1], c[2], c[3]};
}

// This is the plain distance at the current position, without the priority factor, so it may not
// match the stored tier.
std::optional<double> LodSystem::distance_to_focus(uint32_t id) const {
  for (const auto& b : bodies)
    if (b.id == id) return distance(b.position, focus);
  return std::nullopt;
}

std::string lod_updates_to_json(const std::vector<LodUpdate>& updates) {
  json::Writer w;
  w.begin_array();
  for (const auto& u : updates) {
    w.begin_object();
    w.key("id").value(u.id);
    w.key("old_tier").value(lod_tier_name(u.old_tier));
    w.key("new_tier").value(lod_tier_name(u.new_tier));
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace kinetra::utilities
