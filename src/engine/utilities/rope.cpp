/*
 * Lays a rope out as points straight below a root and measures it from one flat coordinate array.
 * The link count comes from that array's length, so the segment list and the total length follow
 * the positions it holds at the time of the call.
 */
#include "engine/utilities/rope.hpp"

#include <cmath>
#include <new>

#include "engine/common/errors.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/text.hpp"

namespace kinetra::utilities {

Rope Rope::create(const std::array<double, 3>& root, size_t num_links, double segment_length,
                  double mass_per_link) {
  if (num_links < 2) throw ValueError("rope requires at least 2 links");
  if (mass_per_link <= 0.0) throw ValueError(text::format("link {} has non-positive mass", 0));
  // The link count comes from the caller: refuse what cannot be stored before allocating.
  require_memory(num_links, 3 * sizeof(double));
  Rope r;
  r.segment_length = segment_length;
  r.links.resize(3 * num_links);
  for (size_t i = 0; i < num_links; ++i) {
    r.links[3 * i] = root[0];
    // Link 0 sits on the root itself: with root y 5 and segment_length 0.5, link 3 lands at y 3.5.
    r.links[3 * i + 1] = root[1] - static_cast<double>(i) * segment_length;
    r.links[3 * i + 2] = root[2];
  }
  return r;
}

std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> Rope::segments() const {
  std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> out;
  size_t n = link_count();
  out.reserve(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) out.emplace_back(link(i), link(i + 1));
  return out;
}

double Rope::total_length() const {
  double sum = -0.0;
  size_t n = link_count();
  // Written as i + 1 < n because n - 1 would wrap around for an empty rope.
  for (size_t i = 0; i + 1 < n; ++i) {
    const double* a = &links[3 * i];
    const double* b = &links[3 * i + 3];
    double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    sum += std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  return sum;
}

}  // namespace kinetra::utilities
