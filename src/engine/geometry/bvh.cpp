/*
 * Builds a binary tree over a list of boxes by halving it along its longest axis, and answers box
 * and ray queries from that tree. The builder appends children before their parent, so the root is
 * the last node. Both queries share one stack-driven walk: an enter test discards whole subtrees,
 * and a leaf action collects item indices. The nearest-item search does not use the tree but scans
 * the items directly.
 */
#include "engine/geometry/bvh.hpp"

#include <cmath>
#include <limits>

#include "engine/common/errors.hpp"
#include "engine/common/sort.hpp"
#include "engine/geometry/numeric.hpp"

namespace kinetra::geometry {

PyAabb PyAabb::from_sequences(const std::vector<double>& lo, const std::vector<double>& hi) {
  PyAabb b;
  if (lo.size() >= 3) b.min = {lo[0], lo[1], lo[2]};
  if (hi.size() >= 3) b.max = {hi[0], hi[1], hi[2]};
  return b;
}

Vec3 PyAabb::center() const {
  return {(min[0] + max[0]) * 0.5, (min[1] + max[1]) * 0.5, (min[2] + max[2]) * 0.5};
}

Vec3 PyAabb::half_extents() const {
  return {(max[0] - min[0]) * 0.5, (max[1] - min[1]) * 0.5, (max[2] - min[2]) * 0.5};
}

// Sums the three distinct faces and doubles them: a box of 1 by 2 by 3 gives 2 * (3 + (6 + 2)) =
// 22.
double PyAabb::surface_area() const {
  const double dx = max[0] - min[0], dy = max[1] - min[1], dz = max[2] - min[2];
  return 2.0 * (dz * dx + (dy * dz + dx * dy));
}

bool PyAabb::overlaps(const PyAabb& o) const {
  for (int a = 0; a < 3; ++a) {
    // The comparisons are inclusive, so [0, 1] and [1, 2] overlap. Written as a negation, the test
    // also answers false when a bound is NaN.
    if (!(o.max[a] >= min[a] && max[a] >= o.min[a])) return false;
  }
  return true;
}

namespace {

inline double fmin_nan(double a, double b) { return min_skip_nan(a, b); }
inline double fmax_nan(double a, double b) { return max_skip_nan(a, b); }

// Borrows the item and node lists of the tree being built. The node list grows during the
// recursion, so nodes refer to each other by index, which stays valid if the storage moves.
struct Builder {
  const std::vector<PyAabb>& items;
  std::vector<PyBvhNode>& nodes;

  // Appends the subtree for idx and returns the index of its top node. idx must hold at least one
  // entry, because the recursion ends only at exactly one.
  uint64_t build(const std::vector<uint64_t>& idx) {
    if (idx.size() == 1) {
      PyBvhNode leaf;
      leaf.box = items[idx[0]];
      leaf.item = idx[0];
      nodes.push_back(leaf);
      return nodes.size() - 1;
    }
    // Starts inside out, so that the first item's bounds replace these extremes.
    PyAabb u{{kMaxF64, kMaxF64, kMaxF64}, {-kMaxF64, -kMaxF64, -kMaxF64}};
    for (uint64_t i : idx) {
      for (int a = 0; a < 3; ++a) {
        u.min[a] = fmin_nan(u.min[a], items[i].min[a]);
        u.max[a] = fmax_nan(u.max[a], items[i].max[a]);
      }
    }
    const double ex = u.max[0] - u.min[0], ey = u.max[1] - u.min[1], ez = u.max[2] - u.min[2];
    // Picks the longest extent, with ties going to x before y before z: extents (2, 2, 1) split
    // along x.
    const int axis = (ex >= ey && ex >= ez) ? 0 : (ey >= ez ? 1 : 2);
    std::vector<uint64_t> sorted = idx;
    const auto& it = items;
    // Orders by box centre along the chosen axis. The sort is stable, so items with equal centres
    // keep their incoming order and the same input gives the same tree.
    stable_merge_sort(sorted, [&it, axis](uint64_t b, uint64_t a) {
      return (it[b].min[axis] + it[b].max[axis]) * 0.5 < (it[a].min[axis] + it[a].max[axis]) * 0.5;
    });
    // Five items split into 2 and 3. From two items up both halves are non-empty, and splitting by
    // count keeps the tree balanced even when all centres coincide.
    const size_t half = sorted.size() / 2;
    uint64_t left, right;
    {
      // Each half's index list lives only for its own recursion, so the left copy is freed before
      // the right one is made.
      std::vector<uint64_t> l(sorted.begin(), sorted.begin() + half);
      left = build(l);
    }
    {
      std::vector<uint64_t> r(sorted.begin() + half, sorted.end());
      right = build(r);
    }
    PyBvhNode inner;
    inner.box = u;
    inner.left = left;
    inner.right = right;
    // Pushed after both children, so a parent's index is greater than theirs.
    nodes.push_back(inner);
    return nodes.size() - 1;
  }
};

// Explicit stack for the descents: depth is not bounded by the call stack.
template <class Enter, class Leaf>
void descend(const std::vector<PyBvhNode>& nodes, uint64_t root, Enter&& enter, Leaf&& leaf) {
  // The tree is balanced (halves at every split), so its depth is below 64 and the stack, which
  // holds at most one entry per level plus one, never outgrows this array.
  uint64_t stack[160];
  size_t top = 0;
  stack[top++] = root;
  while (top > 0) {
    const uint64_t at = stack[--top];
    // The node list and root are public fields, so each index is checked before it is used.
    if (at >= nodes.size()) throw Panic("bvh node index out of range");
    const PyBvhNode& n = nodes[at];
    // Skipping the node drops everything below it, which is valid because an inner box encloses
    // the boxes of all its descendants.
    if (!enter(n)) continue;
    if (n.is_leaf()) {
      // Runs directly after enter has accepted the same node; raycast depends on this to pass the
      // entry distance between its two callbacks.
      leaf(n);
    } else {
      if (top + 2 > sizeof stack / sizeof stack[0]) throw Panic("bvh deeper than its build allows");
      stack[top++] = n.right;  // left is visited first
      stack[top++] = n.left;
    }
  }
}

}  // namespace

PyBvh PyBvh::build(std::vector<PyAabb> boxes) {
  PyBvh b;
  b.items = std::move(boxes);
  const size_t n = b.items.size();
  // An empty tree keeps root at 0 with no node there, so the queries test for an empty node list
  // before they descend.
  if (n == 0) return b;
  // n items make n leaves and n - 1 inner nodes, so 2n leaves room for all 2n - 1 without
  // reallocation.
  b.nodes.reserve(2 * n);
  std::vector<uint64_t> idx(n);
  for (size_t i = 0; i < n; ++i) idx[i] = i;
  Builder builder{b.items, b.nodes};
  b.root = builder.build(idx);
  return b;
}

std::vector<uint64_t> PyBvh::query_aabb(const PyAabb& q) const {
  std::vector<uint64_t> out;
  if (nodes.empty()) return out;
  descend(
      nodes, root,
      [&q](const PyBvhNode& n) {
        for (int a = 0; a < 3; ++a) {
          // Touching boxes count as hits. Leaves take the same test, so an item is reported only
          // if its own box meets q, in tree order rather than by index.
          if (!(q.max[a] >= n.box.min[a] && q.min[a] <= n.box.max[a])) return false;
        }
        return true;
      },
      [&out](const PyBvhNode& n) { out.push_back(n.item); });
  return out;
}

std::vector<std::pair<double, uint64_t>> PyBvh::raycast(
    const std::vector<double>& origin, const std::vector<double>& direction) const {
  std::vector<std::pair<double, uint64_t>> out;
  if (nodes.empty() || origin.size() < 3 || direction.size() < 3) return out;
  const Vec3 o = {origin[0], origin[1], origin[2]};
  Vec3 d = {direction[0], direction[1], direction[2]};
  const double len = length(d);
  // A direction too short to normalise becomes zero. Every axis is then flat, and the query
  // reports the boxes containing the origin, at distance 0.
  if (len < 1e-15) {
    d = {0.0, 0.0, 0.0};
  } else {
    const double inv = 1.0 / len;
    d = {d[0] * inv, d[1] * inv, d[2] * inv};
  }
  // The reciprocals are the same for every node.
  const Vec3 inv = {1.0 / d[0], 1.0 / d[1], 1.0 / d[2]};
  // Along these axes the ray hardly moves, so the origin must already lie between the two planes;
  // the huge or infinite reciprocal is never used.
  const bool flat[3] = {std::fabs(d[0]) < 1e-15, std::fabs(d[1]) < 1e-15, std::fabs(d[2]) < 1e-15};
  // Written by the enter test and read by the leaf action for the same node.
  double hit_tmin = 0.0;
  descend(
      nodes, root,
      [&](const PyBvhNode& n) {
        double tmin = -std::numeric_limits<double>::infinity();
        double tmax = std::numeric_limits<double>::infinity();
        for (int a = 0; a < 3; ++a) {
          if (flat[a]) {
            if (o[a] < n.box.min[a] || o[a] > n.box.max[a]) return false;
          } else {
            const double t1 = (n.box.min[a] - o[a]) * inv[a];
            const double t2 = (n.box.max[a] - o[a]) * inv[a];
            // Each axis narrows the interval in which the ray is inside the box. From x = 0 along
            // +x, a box from 2 to 4 gives 2 and 4; a negative direction swaps t1 and t2, which the
            // inner min and max put back in order.
            tmin = fmax_nan(tmin, fmin_nan(t1, t2));
            tmax = fmin_nan(tmax, fmax_nan(t1, t2));
          }
        }
        // tmax below 0 means the box lies wholly behind the origin, and tmax below tmin means the
        // axis intervals share no point.
        if (tmax >= 0.0 && tmax >= tmin) {
          hit_tmin = tmin;
          return true;
        }
        return false;
      },
      [&](const PyBvhNode& n) {
        // An origin inside the box has a negative entry value, reported as 0. Since the direction
        // has unit length, the others are true distances.
        out.push_back({hit_tmin > 0.0 ? hit_tmin : 0.0, n.item});
      });
  // Nearest first; boxes at equal distance stay in tree order.
  stable_merge_sort(out, [](const auto& b, const auto& a) { return b.first < a.first; });
  return out;
}

std::optional<uint64_t> PyBvh::nearest_neighbor(const std::vector<double>& point) const {
  if (items.empty() || point.size() < 3) return std::nullopt;
  const Vec3 p = {point[0], point[1], point[2]};
  double best = kMaxF64;
  uint64_t best_i = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    // Measures to the centre of the box, not its surface, so a large box around the point can lose
    // to a small one nearby.
    const double dist = length(sub(p, items[i].center()));
    // The strict test keeps the lowest index on a tie and passes over NaN distances; if no
    // distance qualifies, the result is item 0.
    if (dist < best) {
      best = dist;
      best_i = i;
    }
  }
  return best_i;
}

}  // namespace kinetra::geometry
