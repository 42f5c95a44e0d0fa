// Sizes that a caller gives are refused before the system is asked for more memory than the
// machine has: an allocation that would only fail late (or be overcommitted) fails at once.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <new>

namespace kinetra {

/// Bytes of physical memory, or 0 when the system does not say.
inline uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

/// True when `count` items of `size` bytes overflow or exceed physical memory.
inline bool exceeds_memory(uint64_t count, uint64_t size) {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return true;
  const uint64_t limit = physical_memory_bytes();
  return limit != 0 && bytes > limit;
}

/// Throws std::bad_alloc (MemoryError in Python) when `count` items of `size` bytes cannot be held.
inline void require_memory(uint64_t count, uint64_t size) {
  if (exceeds_memory(count, size)) throw std::bad_alloc();
}

}  // namespace kinetra
