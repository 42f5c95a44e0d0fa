// Refusing reservations that the machine cannot hold, before asking for them.
#pragma once

#include <cstddef>
#include <new>

namespace kinetra::recording {

/// Physical memory in bytes (0 when unknown).
size_t physical_memory();

/// Throws std::bad_alloc (MemoryError in Python) when `count` elements of `size` bytes exceed
/// the physical memory.
inline void check_reservation(size_t count, size_t size) {
  size_t limit = physical_memory();
  if (limit == 0) limit = static_cast<size_t>(-1);
  if (size != 0 && count > limit / size) throw std::bad_alloc();
}

}  // namespace kinetra::recording
