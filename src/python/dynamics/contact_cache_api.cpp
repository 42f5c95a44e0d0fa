// ContactCache: the Python face of the per-pair contact store.
#include <array>
#include <vector>

#include "bind/bind.hpp"
#include "engine/dynamics/contact_cache.hpp"

using kinetra::dynamics::CachedContactPoint;
using kinetra::dynamics::ContactCache;
using Vec = std::array<double, 3>;
// (pos_a, pos_b, normal, depth); only a tuple is accepted.
using PointTuple = kinetra::bind::Tuple<Vec, Vec, Vec, double>;

// Exposes the engine's contact store to Python through thin lambdas that convert the arguments and
// pass each call on to ContactCache. The store itself does the ageing, the eviction and the
// impulse totals; the binding side keeps no state. A step runs from begin_step, which ages the
// entries, through update_pair for the pairs in touch, to evict_stale, which drops the entries
// that have grown too old.
BIND_CLASS(kinetra::dynamics::ContactCache, "ContactCache") {
  c.doc(
      "Contact manifolds kept per body pair between steps.\n\n"
      "Each entry ages by one per `begin_step`; entries older than `max_ttl` are removed by\n"
      "`evict_stale`.");
  c.ctor("ContactCache(max_ttl)", [](uint32_t max_ttl) { return ContactCache(max_ttl); });
  c.method("begin_step($self)", "Age every entry by one step.",
           [](ContactCache& k) { k.begin_step(); });
  c.method("update_pair($self, a, b, points)",
           "Insert or refresh the contact points of the pair (a, b).\n\n"
           "Each point is a tuple (pos_a, pos_b, normal, depth).",
           [](ContactCache& k, uint32_t a, uint32_t b, std::vector<PointTuple> points) {
             // The points are rebuilt as the engine's own type by position, so the tuple order
             // must follow the field order of CachedContactPoint. The first three parts share the
             // type Vec, so swapping two of them would still compile.
             std::vector<CachedContactPoint> pts;
             pts.reserve(points.size());
             for (const PointTuple& p : points)
               pts.push_back({p.get<0>(), p.get<1>(), p.get<2>(), p.get<3>()});
             // An empty list is passed on as an empty vector, not skipped here.
             k.update_pair(a, b, std::move(pts));
           });
  c.method("evict_stale($self)", "Remove entries older than `max_ttl`; returns how many.",
           [](ContactCache& k) { return k.evict_stale(); });
  // Returns nothing, so the caller can't tell from it whether the pair was there.
  c.method("remove($self, a, b)", "Remove the entry of the pair (a, b), if there is one.",
           [](ContactCache& k, uint32_t a, uint32_t b) { k.remove(a, b); });
  c.method("clear($self)", "Remove all entries.", [](ContactCache& k) { k.clear(); });
  c.method("entry_count($self)", "Number of cached pairs.",
           [](const ContactCache& k) { return k.entry_count(); });
  c.method("is_empty($self)", "Whether the cache holds no pairs.",
           [](const ContactCache& k) { return k.is_empty(); });
  c.method("highest_impact_pair($self)",
           "The pair with the largest impulse total as (body_a, body_b, total), or None.",
           [](const ContactCache& k) { return k.highest_impact_pair(); });
  c.method("pairs_above_impulse_threshold_json($self, threshold)",
           "JSON list of [body_a, body_b, total] for the pairs whose total exceeds `threshold`.",
           [](const ContactCache& k, double threshold) {
             return k.pairs_above_impulse_threshold_json(threshold);
           });
}
