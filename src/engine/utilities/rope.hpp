// A rope laid out as links hanging straight down from a root.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace kinetra::utilities {

struct Rope {
  /// Link positions, flat x, y, z per link, from the root downward.
  std::vector<double> links;
  double segment_length = 0.0;

  /// Throws ValueError for fewer than two links or a non-positive mass.
  static Rope create(const std::array<double, 3>& root, size_t num_links, double segment_length,
                     double mass_per_link);
  size_t link_count() const { return links.size() / 3; }
  std::array<double, 3> link(size_t i) const {
    return {links.at(3 * i), links.at(3 * i + 1), links.at(3 * i + 2)};
  }
  std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> segments() const;
  double total_length() const;
};

}  // namespace kinetra::utilities
