/*
 * Multiplies the system's page count by its page size, giving 0 when sysconf cannot supply either.
 */
#include "engine/recording/memory.hpp"

#include <unistd.h>

namespace kinetra::recording {

size_t physical_memory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<size_t>(pages) * static_cast<size_t>(page);
}

}  // namespace kinetra::recording
