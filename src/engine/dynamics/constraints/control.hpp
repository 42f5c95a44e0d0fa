// A linear time-invariant system in state-space form over flat row-major matrices.
#pragma once

#include <cstddef>
#include <vector>

namespace kinetra::dynamics::constraints {

struct PyControlSystem {
  size_t order = 0;
  std::vector<double> a_matrix;
  std::vector<double> b_matrix;
  std::vector<double> c_matrix;
  std::vector<double> d_matrix;
  size_t num_inputs = 0;
  size_t num_outputs = 0;
  std::vector<double> state;

  static PyControlSystem first_order_lag(double tau);

  /// One explicit Euler step, then the outputs from the new state. Sizes are not tied together,
  /// so every entry the step reads is checked first (ValueError, nothing changed).
  std::vector<double> step_euler(const std::vector<double>& u, double dt);
  /// First output over `n_steps` unit-step inputs from a zero state.
  std::vector<double> step_response(double dt, size_t n_steps);
  /// Gain of a first-order lag at `f` hertz; 1 for anything that is not a stable lag.
  double frequency_gain(double f) const;

 private:
  void check_step(size_t s, size_t k) const;
  /// Forms only the first y.size() outputs: the outputs never feed back into the state.
  void step_checked(const double* u, size_t k, double dt, std::vector<double>& y,
                    std::vector<double>& dx);
};

}  // namespace kinetra::dynamics::constraints
