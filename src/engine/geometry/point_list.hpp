// The lenient point-list reading shared by several geometry constructors.
#pragma once

#include <vector>

#include "engine/common/vec.hpp"

namespace kinetra::geometry {

/// Rows with fewer than three numbers are dropped; longer rows give their first three.
inline std::vector<Vec3> read_point_list(const std::vector<std::vector<double>>& rows) {
  std::vector<Vec3> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    if (r.size() >= 3) out.push_back({r[0], r[1], r[2]});
  }
  return out;
}

}  // namespace kinetra::geometry
