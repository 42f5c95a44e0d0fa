/*
 * Reduces each stress tensor to the scalars and circles used for display. The visualizer's compute
 * combines the tensor's own measures with its sorted normal stresses, while all_von_mises
 * evaluates one measure for the whole list in tensor order.
 */
#include "engine/viz/stress.hpp"

#include <cmath>

namespace kinetra::viz {

// For s11 = 100 alone the differences are 0, 100 and -100, so the root is taken of 0.5 * 20000 and
// gives 100. Equal normal stresses without shear give 0.
double StressTensor::von_mises() const {
  const double a = s[1] - s[2], b = s[0] - s[1], c = s[2] - s[0];
  return std::sqrt(0.5 * ((a * a + b * b) + c * c) +
                   3.0 * ((s[3] * s[3] + s[4] * s[4]) + s[5] * s[5]));
}

double StressTensor::hydrostatic() const { return ((s[0] + s[1]) + s[2]) / 3.0; }

std::array<double, 6> StressTensor::deviatoric() const {
  const double m = hydrostatic();
  return {s[0] - m, s[1] - m, s[2] - m, s[3], s[4], s[5]};
}

std::optional<StressVisOutput> PyStressVisualizer::compute(size_t i) const {
  if (i >= tensors.size()) return std::nullopt;
  const StressTensor& t = tensors[i];
  const double a = t.s[0], b = t.s[1], c = t.s[2];
  double p = a, q = b;
  // Orders the first two, then inserts c. For (10, 30, 20), p = 30 and q = 10; c lies between
  // them, giving (30, 20, 10).
  if (b > a) p = b, q = a;
  std::array<double, 3> sig;
  if (c > q)
    sig = c > p ? std::array<double, 3>{c, p, q} : std::array<double, 3>{p, c, q};
  else
    sig = {p, q, c};
  StressVisOutput out;
  // Since sig is descending, the last pair spans largest to smallest and gives the widest circle:
  // (30, 20, 10) yields centre 20 and radius 10.
  const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  for (int k = 0; k < 3; ++k) {
    const double sa = sig[pairs[k][0]], sb = sig[pairs[k][1]];
    out.mohr_circles[k] = {(sa + sb) * 0.5, std::fabs((sa - sb) * 0.5)};
  }
  out.von_mises = t.von_mises();
  out.hydrostatic = t.hydrostatic();
  out.principal = sig;
  out.directions = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  return out;
}

std::vector<double> PyStressVisualizer::all_von_mises() const {
  std::vector<double> v;
  v.reserve(tensors.size());
  for (const auto& t : tensors) v.push_back(t.von_mises());
  return v;
}

}  // namespace kinetra::viz
