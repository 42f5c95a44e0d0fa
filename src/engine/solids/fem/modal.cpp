#include "engine/solids/fem/modal.hpp"

#include <cmath>
#include <limits>
#include <new>

#include "engine/common/cancel.hpp"
#include "engine/common/constants.hpp"
#include "engine/solids/fem/assembly.hpp"
#include "engine/solids/fem/solver.hpp"
#include "engine/solids/grow.hpp"

namespace kinetra::solids::fem {

std::optional<double> ModalAnalysisResult::frequency_hz(size_t i) const {
  if (i >= num_modes || i >= natural_frequencies.size()) return std::nullopt;
  return natural_frequencies[i] / kTwoPi;
}

std::optional<double> ModalAnalysisResult::period_s(size_t i) const {
  if (i >= num_modes || i >= natural_frequencies.size()) return std::nullopt;
  const double f = natural_frequencies[i] / kTwoPi;
  if (!(f > 1e-15)) return std::nullopt;
  return 1.0 / f;
}

std::optional<std::vector<double>> ModalAnalysisResult::mode_shape(size_t i) const {
  if (i >= num_modes || i >= mode_shapes.size()) return std::nullopt;
  return mode_shapes[i];
}

std::optional<ModalAnalysisResult> ModalAnalyzer::analyze(const PyFemMesh& mesh) const {
  const size_t nn = mesh.nodes.size();
  if (nn == 0 || mesh.elements.empty()) return std::nullopt;
  validate_indices(mesh);
  const size_t n = 2 * nn;
  const size_t m = num_modes < n ? num_modes : n;
  // A dense working copy that cannot be held fails before any work.
  if (m >= 2 && (n > std::numeric_limits<size_t>::max() / sizeof(double) / n ||
                 exceeds_memory(n * n, sizeof(double))))
    throw std::bad_alloc();

  CsrMatrix K = assemble_stiffness(mesh);
  for (const PyFemDirichletBC& bc : mesh.constraints) {
    if (bc.node >= nn) continue;
    const size_t g = 2 * bc.node + bc.dof;
    // The pattern is symmetric, so column g is stored exactly in the rows that row g names.
    for (size_t k = K.row_start[g]; k < K.row_start[g + 1]; ++k) {
      const size_t pos = K.find(K.cols[k], g);
      if (pos != std::numeric_limits<size_t>::max()) K.vals[pos] = 0.0;
    }
    for (size_t k = K.row_start[g]; k < K.row_start[g + 1]; ++k) K.vals[k] = 0.0;
    K.vals[K.find(g, g)] = 1.0;
  }

  ModalAnalysisResult res;
  // The working copy is dense once a mode has been deflated; it is allocated before any pass so
  // that a matrix too large for memory fails at once. Until the first deflation the products
  // run over the sparse K, which holds the same values.
  std::vector<double> dense;
  if (m >= 2) dense = K.to_dense();
  bool deflated = false;
  std::vector<double> v(n), w(n);
  auto multiply = [&]() {
    if (!deflated) {
      K.multiply(v, w);
      return;
    }
    for (size_t j = 0; j < n; ++j) {
      const double* row = dense.data() + j * n;
      double s = 0.0;
      for (size_t l = 0; l < n; ++l) s += row[l] * v[l];
      w[j] = s;
    }
  };
  CancelPoller poll(K.vals.size() + n);
  for (size_t mode = 0; mode < m; ++mode) {
    std::fill(v.begin(), v.end(), 0.0);
    v[0] = 1.0;
    double lambda = 0.0;
    for (size_t pass = 0; pass < max_iter; ++pass) {
      poll();
      multiply();
      const double next = dot(w, v);
      const double norm = std::sqrt(dot(w, w));
      if (norm < 1e-30) break;
      for (size_t i = 0; i < n; ++i) v[i] = w[i] / norm;
      const bool settled = tolerance > std::fabs(next - lambda);
      lambda = next;
      if (settled) break;
    }
    if (std::fabs(lambda) < 1e-15) break;
    res.natural_frequencies.push_back(std::sqrt(std::fabs(lambda)));
    res.mode_shapes.push_back(v);
    if (mode + 1 < m) {  // the last mode's deflation would change nothing that is read
      deflated = true;
      for (size_t j = 0; j < n; ++j) {
        const double a = v[j] * lambda;
        double* row = dense.data() + j * n;
        for (size_t l = 0; l < n; ++l) row[l] -= a * v[l];
      }
    }
  }
  res.num_modes = res.natural_frequencies.size();
  return res;
}

}  // namespace kinetra::solids::fem
