// Sizes that a caller gives are refused before the system is asked for more memory than it can
// still give: an allocation that would only fail late (or be overcommitted, then killed when its
// pages are touched) fails at once, before any state changes.
#pragma once

#include <cstdint>
#include <new>

namespace kinetra {

/// Bytes of physical memory, or 0 when the system does not say.
uint64_t physical_memory_bytes();

/// Bytes the system can still give (MemAvailable of /proc/meminfo), or physical memory where
/// that is not known; 0 when neither is. Read afresh on every call.
uint64_t available_memory_bytes();

/// Requests up to this size are left to the allocator's own failure: asking the system costs
/// more than they do.
inline constexpr uint64_t kMemoryCheckFloor = uint64_t{64} << 20;

/// True when `count` items of `size` bytes overflow or exceed the memory still available.
inline bool exceeds_memory(uint64_t count, uint64_t size) {
  uint64_t bytes = 0;
  if (__builtin_mul_overflow(count, size, &bytes)) return true;
  if (bytes <= kMemoryCheckFloor) return false;
  const uint64_t limit = available_memory_bytes();
  return limit != 0 && bytes > limit;
}

/// Throws std::bad_alloc (MemoryError in Python) when `count` items of `size` bytes cannot be held.
inline void require_memory(uint64_t count, uint64_t size) {
  if (exceeds_memory(count, size)) throw std::bad_alloc();
}

/// The product of sizes, throwing std::bad_alloc when it overflows (no such buffer exists).
inline uint64_t checked_product(uint64_t a, uint64_t b) {
  uint64_t p = 0;
  if (__builtin_mul_overflow(a, b, &p)) throw std::bad_alloc();
  return p;
}

}  // namespace kinetra
