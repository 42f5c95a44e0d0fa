/*
 * Stateless helpers that scan positions and 2-D nodes in index order and return fresh containers.
 * The box from node_extremes has the layout that the two boundary selectors expect, so it is
 * computed first and passed in. The caller of closest_node supplies the result for node 0 as the
 * starting candidate.
 */
#include "engine/solids/selection.hpp"

#include <cmath>
#include <limits>

namespace kinetra::solids {

std::vector<double> positions_of_type(const std::vector<Vec3>& positions,
                                      const std::vector<size_t>& types, size_t type) {
  std::vector<double> out;
  const size_t n = positions.size() < types.size() ? positions.size() : types.size();
  for (size_t i = 0; i < n; ++i)
    if (types[i] == type) out.insert(out.end(), positions[i].begin(), positions[i].end());
  return out;
}

std::pair<size_t, double> closest_node(const std::vector<std::array<double, 2>>& nodes,
                                       std::pair<size_t, double> start, double px, double py) {
  // Starts at 1 because `start` already stands for node 0. With no nodes or just one, `start`
  // comes back unchanged.
  for (size_t i = 1; i < nodes.size(); ++i) {
    const double dy = nodes[i][1] - py, dx = nodes[i][0] - px;
    const double d2 = dy * dy + dx * dx;
    if (d2 < start.second) start = {i, d2};
  }
  return start;
}

std::array<double, 4> node_extremes(const std::vector<std::array<double, 2>>& nodes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::array<double, 4> b{inf, inf, -inf, -inf};
  for (const auto& n : nodes) {
    // fmin and fmax return the other operand when one is NaN. With no usable coordinate the box
    // stays inverted, at +inf minima and -inf maxima.
    b[0] = std::fmin(b[0], n[0]);
    b[1] = std::fmin(b[1], n[1]);
    b[2] = std::fmax(b[2], n[0]);
    b[3] = std::fmax(b[3], n[1]);
  }
  return b;
}

std::vector<size_t> left_boundary_nodes(const std::vector<std::array<double, 2>>& nodes,
                                        const std::array<double, 4>& bbox, double tol) {
  std::vector<size_t> out;
  // With xmin 2.0 and tol 0.1, nodes up to x = 2.1 qualify; a NaN x fails the comparison and is
  // left out.
  const double limit = bbox[0] + tol;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i][0] <= limit) out.push_back(i);
  return out;
}

std::vector<size_t> right_boundary_nodes(const std::vector<std::array<double, 2>>& nodes,
                                         const std::array<double, 4>& bbox, double tol) {
  std::vector<size_t> out;
  const double limit = bbox[2] - tol;
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i][0] >= limit) out.push_back(i);
  return out;
}

std::vector<std::array<double, 2>> displacement_pairs(const std::vector<double>& flat) {
  std::vector<std::array<double, 2>> out;
  out.reserve(flat.size() / 2);
  // Testing 2k + 1 against the size avoids the unsigned wrap that size - 1 would give on an empty
  // list. Five values yield two pairs.
  for (size_t k = 0; 2 * k + 1 < flat.size(); ++k) out.push_back({flat[2 * k], flat[2 * k + 1]});
  return out;
}

}  // namespace kinetra::solids
