// Refusal of caller-given sizes that the machine cannot hold, before anything is allocated.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace kinetra::utilities {

/// Bytes of physical memory (a generous fallback when the system does not say).
inline uint64_t physical_memory_bytes() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return uint64_t{1} << 40;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

/// Throws std::bad_alloc (MemoryError) when count items of item_bytes each overflow or exceed
/// physical memory.
inline void check_holdable(uint64_t count, uint64_t item_bytes) {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, item_bytes, &bytes) || bytes > physical_memory_bytes())
    throw std::bad_alloc();
}

}  // namespace kinetra::utilities
