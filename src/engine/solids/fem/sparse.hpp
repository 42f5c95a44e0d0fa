// Compressed sparse rows with ascending columns. Entries that are not stored are exact zeros of
// the dense matrix the solver is defined over, so a row sum over the stored entries in column
// order equals the dense sum for finite vectors; `multiply` also reproduces the dense result
// when the vector holds infinities or NaNs (0 times such a value is NaN).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kinetra::solids::fem {

struct CsrMatrix {
  size_t n = 0;                   // rows = columns
  std::vector<size_t> row_start;  // n + 1 offsets
  std::vector<uint32_t> cols;     // ascending within each row
  std::vector<double> vals;

  /// Position of (row, col), or SIZE_MAX when it is not stored.
  size_t find(size_t row, size_t col) const;
  /// out = A x with each row summed from 0.0 in ascending column order; `out` is resized once.
  void multiply(const std::vector<double>& x, std::vector<double>& out) const;
  /// multiply, then returns x . out summed from 0.0 in index order.
  double multiply_dot(const std::vector<double>& x, std::vector<double>& out) const;
  /// The dense n x n form, row-major (tests and the deflated modal matrix).
  std::vector<double> to_dense() const;
};

}  // namespace kinetra::solids::fem
