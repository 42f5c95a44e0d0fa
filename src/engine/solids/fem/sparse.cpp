#include "engine/solids/fem/sparse.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/solids/grow.hpp"

namespace kinetra::solids::fem {

size_t CsrMatrix::find(size_t row, size_t col) const {
  const auto b = cols.begin() + static_cast<std::ptrdiff_t>(row_start[row]);
  const auto e = cols.begin() + static_cast<std::ptrdiff_t>(row_start[row + 1]);
  const auto it = std::lower_bound(b, e, static_cast<uint32_t>(col));
  if (it == e || *it != col) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(it - cols.begin());
}

namespace {
// Row sums of the stored entries; with `dot` also x . out, accumulated as the rows finish.
template <bool kDot>
double row_sums(const CsrMatrix& a, const std::vector<double>& x, std::vector<double>& out) {
  double d = 0.0;
  const size_t* rs = a.row_start.data();
  const uint32_t* cols = a.cols.data();
  const double* vals = a.vals.data();
  const double* xp = x.data();
  for (size_t r = 0; r < a.n; ++r) {
    double s = 0.0;
    const size_t e = rs[r + 1];
    for (size_t k = rs[r]; k < e; ++k) s += vals[k] * xp[cols[k]];
    out[r] = s;
    if (kDot) d += xp[r] * s;
  }
  return d;
}

size_t count_non_finite(const std::vector<double>& x) {
  size_t c = 0;
  for (double v : x) c += !std::isfinite(v);
  return c;
}
}  // namespace

double CsrMatrix::multiply_dot(const std::vector<double>& x, std::vector<double>& out) const {
  out.resize(n);
  if (count_non_finite(x) == 0) return row_sums<true>(*this, x, out);
  multiply(x, out);
  double d = 0.0;
  for (size_t i = 0; i < n; ++i) d += x[i] * out[i];
  return d;
}

void CsrMatrix::multiply(const std::vector<double>& x, std::vector<double>& out) const {
  out.resize(n);
  const size_t non_finite = count_non_finite(x);
  row_sums<false>(*this, x, out);
  if (non_finite == 0) return;
  // A non-finite x[c] meets an unstored zero of row r in the dense product: the row is NaN.
  for (size_t r = 0; r < n; ++r) {
    size_t seen = 0;
    for (size_t k = row_start[r]; k < row_start[r + 1]; ++k)
      if (!std::isfinite(x[cols[k]])) ++seen;
    if (seen < non_finite) out[r] = std::numeric_limits<double>::quiet_NaN();
  }
}

std::vector<double> CsrMatrix::to_dense() const {
  if (n != 0 && n > std::numeric_limits<size_t>::max() / sizeof(double) / n) throw std::bad_alloc();
  if (exceeds_memory(n * n, sizeof(double))) throw std::bad_alloc();
  std::vector<double> d(n * n, 0.0);
  for (size_t r = 0; r < n; ++r)
    for (size_t k = row_start[r]; k < row_start[r + 1]; ++k) d[r * n + cols[k]] = vals[k];
  return d;
}

}  // namespace kinetra::solids::fem
