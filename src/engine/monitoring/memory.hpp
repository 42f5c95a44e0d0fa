// Refusal of caller-sized allocations that the machine could never hold.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <new>

namespace kinetra::monitoring {

/// Throws std::bad_alloc (MemoryError in Python) when `count` items of `size` bytes would not
/// fit in physical memory, so that a size given by the caller never reaches the allocator.
inline void check_fits_memory(size_t count, size_t size) {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return;
  if (count > static_cast<size_t>(pages) / size * static_cast<size_t>(page)) throw std::bad_alloc();
}

}  // namespace kinetra::monitoring
