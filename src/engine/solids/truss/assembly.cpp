#include "engine/solids/truss/assembly.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "engine/common/memory.hpp"

namespace kinetra::solids::truss {
namespace {

constexpr double kPin = 1e20;

// The matrix and the augmented copy of a solve together must fit in the memory still available;
// a larger request is refused before anything is allocated.
void check_fits(size_t n_nodes) {
  const uint64_t n = checked_product(3, n_nodes);
  uint64_t cells = 0;  // n * (n + 1), the augmented matrix
  if (__builtin_add_overflow(checked_product(n, n), n, &cells)) throw std::bad_alloc();
  require_memory(checked_product(2, cells), sizeof(double));
}

}  // namespace

PyFemAssembly::PyFemAssembly(size_t n_nodes) {
  check_fits(n_nodes);
  n_dofs_ = 3 * n_nodes;
  forces_.assign(n_dofs_, 0.0);
  stiffness_.assign(n_dofs_ * n_dofs_, 0.0);
  displacements_.assign(n_dofs_, 0.0);
}

void PyFemAssembly::add_bar_element(size_t node_a, size_t node_b, double ea, double length) {
  elements_.push_back({{node_a, node_b}, ea, length});
  assembled_ = false;
}

void PyFemAssembly::apply_force(size_t dof, double force) {
  if (dof < n_dofs_) forces_[dof] += force;
}

void PyFemAssembly::fix_dof(size_t dof) {
  if (dof >= n_dofs_) return;
  for (size_t d : fixed_dofs_)
    if (d == dof) return;
  fixed_dofs_.push_back(dof);
}

void PyFemAssembly::assemble() {
  const size_t n = n_dofs_;
  for (double& v : stiffness_) v = 0.0;
  for (const FemBarElement& e : elements_) {
    const double kk = e.length > 1e-15 ? e.ea / e.length : 0.0;
    // x dof 3 * node is below n_dofs exactly when node is below the node count (no overflow).
    if (e.nodes[0] >= n / 3 || e.nodes[1] >= n / 3) continue;
    const size_t a = 3 * e.nodes[0], b = 3 * e.nodes[1];
    k(a, a) += kk;
    k(a, b) -= kk;
    k(b, a) -= kk;
    k(b, b) += kk;
  }
  for (size_t i = 0; i < n; ++i) {
    if (std::fabs(k(i, i)) < 1e-30) {
      k(i, i) = kPin;
      forces_[i] = 0.0;
    }
  }
  for (size_t c : fixed_dofs_) {
    for (size_t w = 0; w < n; ++w) k(c, w) = 0.0;
    k(c, c) = kPin;
    forces_[c] = 0.0;
  }
  assembled_ = true;
}

// Why skipping is exact: the assembly never stores -0.0 (every entry starts at +0.0 and a sum
// or difference that is exactly zero rounds to +0.0), so by induction the elimination never
// makes one either. A row update with factor +-0 then subtracts +-0 from entries that are not
// -0.0, which changes nothing, as long as the pivot row is finite (0 * inf would be NaN).
bool PyFemAssembly::solve_with(bool plain) {
  if (!assembled_) assemble();
  const size_t n = n_dofs_;
  if (n == 0) return false;
  const size_t w1 = n + 1;
  std::vector<double> work(n * w1);
  double* a = work.data();
  for (size_t r = 0; r < n; ++r) {
    for (size_t c = 0; c < n; ++c) a[r * w1 + c] = stiffness_[r * n + c];
    a[r * w1 + n] = forces_[r];
  }
  for (size_t j = 0; j < n; ++j) {
    size_t p = j;
    double best = std::fabs(a[j * w1 + j]);
    for (size_t r = j + 1; r < n; ++r) {
      const double m = std::fabs(a[r * w1 + j]);
      if (m > best) {  // strictly larger: on a tie the upper row stays
        best = m;
        p = r;
      }
    }
    if (best < 1e-15) return false;
    if (p != j)
      for (size_t w = 0; w < w1; ++w) std::swap(a[j * w1 + w], a[p * w1 + w]);
    const double* rj = a + j * w1;
    bool may_skip = !plain;
    for (size_t w = j; may_skip && w < w1; ++w) may_skip = std::isfinite(rj[w]);
    for (size_t m = j + 1; m < n; ++m) {
      double* rm = a + m * w1;
      const double f = rm[j] / rj[j];
      if (may_skip && f == 0.0) continue;
      for (size_t w = j; w < w1; ++w) rm[w] -= f * rj[w];
    }
  }
  std::vector<double> x(n, 0.0);
  for (size_t i = n; i-- > 0;) {
    const double* ri = a + i * w1;
    double s = -0.0;
    for (size_t k = i + 1; k < n; ++k) s += ri[k] * x[k];
    x[i] = (ri[n] - s) / ri[i];
  }
  displacements_ = std::move(x);
  return true;
}

std::optional<double> PyFemAssembly::element_force(size_t elem_idx) const {
  if (elem_idx >= elements_.size()) return std::nullopt;
  const FemBarElement& e = elements_[elem_idx];
  if (e.length < 1e-15) return 0.0;
  auto u = [&](size_t node) { return node < n_dofs_ / 3 ? displacements_[3 * node] : 0.0; };
  return e.ea / e.length * (u(e.nodes[1]) - u(e.nodes[0]));
}

}  // namespace kinetra::solids::truss
