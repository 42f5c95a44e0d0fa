// Distance tiers of bodies around a focus point.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kinetra::utilities {

// The order is significant: the numeric values index tier_substeps and the counters in
// tier_counts. Frozen comes last because it has no substep entry.
enum class LodTier { Full, Reduced, Minimal, Frozen };

const char* lod_tier_name(LodTier t);
/// Exact names only; ValueError "Unknown LOD tier '...'. Use: ..." otherwise.
LodTier parse_lod_tier(const std::string& s);

struct LodBody {
  std::array<double, 3> position{};
  uint32_t id = 0;
  float priority = 0.0f;
  LodTier tier = LodTier::Full;
};

struct LodUpdate {
  uint32_t id;
  LodTier old_tier, new_tier;
};

struct LodSystem {
  std::vector<LodBody> bodies;
  // Inclusive upper limits of Full, Reduced and Minimal, in ascending order; anything beyond the
  // last is Frozen. They are compared with the priority-weighted distance.
  std::array<double, 3> tier_distances{50.0, 150.0, 300.0};
  // Indexed by tier; Frozen is answered with 0 by substeps_for.
  std::array<uint32_t, 3> tier_substeps{4, 2, 1};
  // A change here affects distance_to_focus at once but the tiers only at the next update.
  std::array<double, 3> focus{};
  uint64_t next_id = 0;  // wider than the ids: see issue_id

  uint32_t add_body(const std::array<double, 3>& position, float priority);
  void remove_body(uint32_t id);
  void update_position(uint32_t id, const std::array<double, 3>& position);
  std::vector<LodUpdate> update();
  std::optional<LodTier> tier(uint32_t id) const;
  uint32_t substeps_for(uint32_t id) const;
  std::vector<uint32_t> bodies_in_tier(LodTier t) const;
  std::tuple<size_t, size_t, size_t, size_t> tier_counts() const;
  std::optional<double> distance_to_focus(uint32_t id) const;
};

std::string lod_updates_to_json(const std::vector<LodUpdate>& updates);

}  // namespace kinetra::utilities
