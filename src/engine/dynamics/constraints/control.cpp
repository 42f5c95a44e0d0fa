#include "engine/dynamics/constraints/control.hpp"

#include <algorithm>
#include <cmath>

#include "engine/common/cancel.hpp"
#include "engine/common/constants.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/text.hpp"

namespace kinetra::dynamics::constraints {
namespace {

// A rows x cols read pattern with row stride `stride` touches entries up to index
// (rows-1)*stride + cols-1; checks that they lie inside a list of `len` entries.
void check_reads(const char* name, size_t len, size_t rows, size_t stride, size_t cols) {
  if (rows == 0 || cols == 0) return;
  size_t last = 0, need = 0;
  if (__builtin_mul_overflow(rows - 1, stride, &last) || __builtin_add_overflow(last, cols, &need))
    throw ValueError(
        text::format("{} has {} entries, too few for the sizes the step reads", name, len));
  if (need > len)
    throw ValueError(text::format("{} has {} entries, but the step reads {}", name, len, need));
}

// Outputs are one float each: refuse a count that no list could hold before allocating.
void check_outputs(size_t p) {
  if (p > (static_cast<size_t>(-1) / sizeof(double)) / 4)
    throw ValueError(text::format("num_outputs {} is too large", p));
}

}  // namespace

PyControlSystem PyControlSystem::first_order_lag(double tau) {
  PyControlSystem s;
  s.order = 1;
  s.a_matrix = {-1.0 / tau};
  s.b_matrix = {1.0 / tau};
  s.c_matrix = {1.0};
  s.d_matrix = {0.0};
  s.num_inputs = 1;
  s.num_outputs = 1;
  s.state = {0.0};
  return s;
}

void PyControlSystem::check_step(size_t s, size_t k) const {
  const size_t n = order, m = num_inputs, p = num_outputs;
  check_reads("a_matrix", a_matrix.size(), n, n, s);
  check_reads("b_matrix", b_matrix.size(), n, m, k);
  check_reads("c_matrix", c_matrix.size(), p, n, s);
  check_reads("d_matrix", d_matrix.size(), p, m, k);
}

void PyControlSystem::step_checked(const double* u, size_t k, double dt, std::vector<double>& y,
                                   std::vector<double>& dx) {
  const size_t n = order, m = num_inputs, p = y.size();
  const size_t s = state.size();
  // Only the first min(n, s) derivatives reach the state.
  const size_t rows = std::min(n, s);
  for (size_t i = 0; i < rows; ++i) {
    double acc = 0.0;
    const double* a = a_matrix.data() + i * n;
    for (size_t j = 0; j < s; ++j) acc += a[j] * state[j];
    if (k > 0) {
      const double* b = b_matrix.data() + i * m;
      for (size_t j = 0; j < k; ++j) acc += b[j] * u[j];
    }
    dx[i] = acc;
  }
  for (size_t i = 0; i < rows; ++i) state[i] = dx[i] * dt + state[i];
  for (size_t i = 0; i < p; ++i) {
    double acc = 0.0;
    if (s > 0) {
      const double* c = c_matrix.data() + i * n;
      for (size_t j = 0; j < s; ++j) acc += c[j] * state[j];
    }
    if (k > 0) {
      const double* d = d_matrix.data() + i * m;
      for (size_t j = 0; j < k; ++j) acc += d[j] * u[j];
    }
    y[i] = acc;
  }
}

std::vector<double> PyControlSystem::step_euler(const std::vector<double>& u, double dt) {
  const size_t k = std::min(u.size(), num_inputs);
  check_step(state.size(), k);
  check_outputs(num_outputs);
  // Allocated before the state changes, so a failure leaves it as it was.
  std::vector<double> y(num_outputs, 0.0);
  std::vector<double> dx(std::min(order, state.size()), 0.0);
  step_checked(u.data(), k, dt, y, dx);
  return y;
}

std::vector<double> PyControlSystem::step_response(double dt, size_t n_steps) {
  if (num_outputs == 0)
    throw ValueError("step_response needs at least one output (num_outputs is 0)");
  const double one = 1.0;
  const size_t k = std::min<size_t>(1, num_inputs);
  check_step(order, k);  // the state is reset to `order` entries
  // Only the first output is recorded, so a large num_outputs costs no memory here.
  std::vector<double> y(1, 0.0);
  std::vector<double> dx(order, 0.0);  // bounded by a_matrix once the check passed
  std::vector<double> zeros(order, 0.0);
  // The whole result is held before the state changes, so the steps allocate nothing.
  require_memory(n_steps, sizeof(double));
  std::vector<double> result;
  result.reserve(n_steps);
  state.swap(zeros);  // `zeros` keeps the caller's state until the run is done
  try {
    CancelPoller poll(order * order);
    for (size_t step = 0; step < n_steps; ++step) {
      poll();
      step_checked(&one, k, dt, y, dx);
      result.push_back(y[0]);
    }
  } catch (...) {
    state.swap(zeros);
    throw;
  }
  return result;
}

double PyControlSystem::frequency_gain(double f) const {
  if (order != 1) return 1.0;
  if (a_matrix.empty())
    throw ValueError("frequency_gain of a first-order system needs a_matrix[0]");
  const double a = a_matrix[0];
  if (!(a < 0.0)) return 1.0;
  if (b_matrix.empty())
    throw ValueError("frequency_gain of a first-order system needs b_matrix[0]");
  const double tau = -1.0 / a;
  const double x = (f * kTwoPi) * tau;
  return (tau * b_matrix[0]) / std::sqrt(x * x + 1.0);
}

}  // namespace kinetra::dynamics::constraints
