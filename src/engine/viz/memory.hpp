// Sizes given by a caller are refused before the system is asked for more than it has.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <new>

namespace kinetra::viz {

/// Throws std::bad_alloc when `count` items of `size` bytes would not fit in physical memory.
inline void require_memory(size_t count, size_t size) {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return;
  if (count > static_cast<size_t>(pages) / size * static_cast<size_t>(page)) throw std::bad_alloc();
}

}  // namespace kinetra::viz
