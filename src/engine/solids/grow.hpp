// Room for `extra` more items with geometric growth: appends that must not half-happen reserve
// first, and repeated one-item appends stay amortised constant time.
#pragma once

#include <cstddef>

#include "engine/common/memory.hpp"

namespace kinetra::solids {

template <class V>
void make_room(V& v, size_t extra) {
  if (v.capacity() - v.size() >= extra) return;
  const size_t want = v.size() + extra, twice = 2 * v.capacity();
  v.reserve(want > twice ? want : twice);
}

}  // namespace kinetra::solids
