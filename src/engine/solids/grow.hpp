// Room for `extra` more items with geometric growth: appends that must not half-happen reserve
// first, and repeated one-item appends stay amortised constant time.
#pragma once

#include <unistd.h>

#include <cstddef>

namespace kinetra::solids {

template <class V>
void make_room(V& v, size_t extra) {
  if (v.capacity() - v.size() >= extra) return;
  const size_t want = v.size() + extra, twice = 2 * v.capacity();
  v.reserve(want > twice ? want : twice);
}

/// True when `count` items of `size` bytes would not fit in the machine's physical memory, so
/// that a request sized by the caller is refused before the system is asked.
inline bool exceeds_memory(size_t count, size_t size) {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return false;
  return count > static_cast<size_t>(pages) / size * static_cast<size_t>(page);
}

}  // namespace kinetra::solids
