// Natural frequencies and mode shapes by power iteration with deflation, the mass matrix taken
// as the identity.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/solids/fem/mesh.hpp"

namespace kinetra::solids::fem {

struct ModalAnalysisResult {
  std::vector<double> natural_frequencies;  // rad/s, in extraction order
  std::vector<std::vector<double>> mode_shapes;
  size_t num_modes = 0;

  std::optional<double> frequency_hz(size_t i) const;
  std::optional<double> period_s(size_t i) const;
  std::optional<std::vector<double>> mode_shape(size_t i) const;
};

struct ModalAnalyzer {
  size_t num_modes = 0;
  size_t max_iter = 500;
  double tolerance = 1e-8;

  /// None for a mesh without nodes or elements; Panic for indices out of range.
  std::optional<ModalAnalysisResult> analyze(const PyFemMesh& mesh) const;
};

}  // namespace kinetra::solids::fem
