// Ids of the utility containers: unsigned 32-bit, one per item added, never issued twice.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/errors.hpp"

namespace kinetra::utilities {

/// The next id from a counter kept wider than the ids, so that exhaustion is seen instead of a
/// wrap that would hand out ids still in use; the counter is unchanged when it refuses.
inline uint32_t issue_id(uint64_t& next, const char* what) {
  if (next > UINT32_MAX)
    throw OverflowError(std::string("no ") + what +
                        " id left: all 4294967296 unsigned 32-bit ids have been issued");
  return static_cast<uint32_t>(next++);
}

}  // namespace kinetra::utilities
