// Selection and pairing routines shared by the atom set and the finite-element mesh and result.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::solids {

/// x, y, z of every atom whose type index is `type`, in atom order (paired over the shorter list).
std::vector<double> positions_of_type(const std::vector<Vec3>& positions,
                                      const std::vector<size_t>& types, size_t type);

/// Folds nodes 1.. into the candidate (index, squared distance) of node 0: a node wins only with
/// a strictly smaller squared distance, so ties keep the lower index and NaN never wins.
std::pair<size_t, double> closest_node(const std::vector<std::array<double, 2>>& nodes,
                                       std::pair<size_t, double> start, double px, double py);

/// [xmin, ymin, xmax, ymax] folded from (+inf, +inf, -inf, -inf), ignoring NaN coordinates.
std::array<double, 4> node_extremes(const std::vector<std::array<double, 2>>& nodes);

/// Node indices, ascending, with x <= xmin + tol (left) or x >= xmax - tol (right).
std::vector<size_t> left_boundary_nodes(const std::vector<std::array<double, 2>>& nodes,
                                        const std::array<double, 4>& bbox, double tol);
std::vector<size_t> right_boundary_nodes(const std::vector<std::array<double, 2>>& nodes,
                                         const std::array<double, 4>& bbox, double tol);

/// Consecutive pairs of a flat list; a trailing single value is left out.
std::vector<std::array<double, 2>> displacement_pairs(const std::vector<double>& flat);

}  // namespace kinetra::solids
