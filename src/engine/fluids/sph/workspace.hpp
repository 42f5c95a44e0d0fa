// What one SPH step keeps for the next: the neighbour lists (reused while the particles stay
// within their skin) and the per-particle buffers. Only the step and its owner see it.
#pragma once

#include <vector>

#include "engine/fluids/sph/neighbours.hpp"
#include "engine/fluids/sph/step.hpp"

namespace kinetra::fluids::sph {

struct StepWorkspace {
  NeighbourLists lists;
  std::vector<double> cv;  // each particle's viscous factor
  std::vector<Vec3> acc;
};

}  // namespace kinetra::fluids::sph
