// A serial bone chain from a fixed root, solved toward a target by FABRIK or analytically.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kinetra::utilities {

struct IkJoint {
  std::array<double, 3> offset;  // next joint minus this joint
  double cone_limit;             // radians; >= pi - 1e-6 means unlimited
  double spare;                  // stored only
};

enum class IkMethod { Fabrik, TwoBone };

struct IkSolver {
  IkMethod method = IkMethod::Fabrik;
  uint64_t max_iterations = 20;
  double tolerance = 1e-4;
};

struct IkResult {
  uint64_t iterations = 0;
  double residual = 0.0;
  bool converged = false;
};

struct IkChain {
  std::array<double, 3> root{};
  std::vector<IkJoint> joints;
  std::vector<double> lengths;

  /// Segments are (length, cone limit, spare); each joint starts hanging along -Y.
  static IkChain create(const std::array<double, 3>& root,
                        const std::vector<std::array<double, 3>>& segments);
  double total_reach() const;
  std::vector<std::array<double, 3>> world_positions() const;
  IkResult solve(const IkSolver& solver, const std::array<double, 3>& target);
  /// Solves, then writes {"converged","iterations","positions","residual"} compactly.
  std::string solve_json(IkMethod method, const std::array<double, 3>& target);
};

}  // namespace kinetra::utilities
