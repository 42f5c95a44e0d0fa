// Reduction of symmetric 3 x 3 stress tensors to display values.
#pragma once

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kinetra::viz {

/// s11, s22, s33, s12, s13, s23.
struct StressTensor {
  std::array<double, 6> s{};

  double von_mises() const;
  double hydrostatic() const;
  std::array<double, 6> deviatoric() const;
};

struct StressVisOutput {
  std::array<std::pair<double, double>, 3> mohr_circles{};  // (centre, radius)
  double von_mises = 0.0;
  double hydrostatic = 0.0;
  std::array<double, 3> principal{};  // sorted normal stresses, descending
  std::array<std::array<double, 3>, 3> directions{};
};

struct PyStressVisualizer {
  std::vector<StressTensor> tensors;

  std::optional<StressVisOutput> compute(size_t i) const;
  std::vector<double> all_von_mises() const;
};

}  // namespace kinetra::viz
