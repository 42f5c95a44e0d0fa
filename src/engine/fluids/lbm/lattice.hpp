// The D2Q9 and D3Q19 velocity sets and their equilibria, shared by every lattice kernel so that
// the fast and the plain paths evaluate each population with the same operations in the same order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "engine/common/memory.hpp"

// The lattice functions are also instantiated on vectors inside always-inline kernels, where no
// vector crosses a call: the notes about the ABI of wide vectors do not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace kinetra::fluids::lbm {

/// feq_term(w, rho, eu, uu) and feq_term(w, rho, -eu, uu) with the same operations, sharing what
/// the two have in common exactly: 3 (-eu) is -(3 eu), (-eu) (-eu) is eu eu, 1 + (-t) is 1 - t.
/// `c` is 1.5 uu.
template <class T>
[[gnu::always_inline]] inline void feq_pair(T w_rho, T eu, T c, T& plus, T& minus) {
  const T t = 3.0 * eu;
  const T q = 4.5 * (eu * eu);
  plus = w_rho * (1.0 + t + q - c);
  minus = w_rho * (1.0 - t + q - c);
}

namespace d2q9 {
/// ux, uy of every one of n cells in cell order, from velocity_of(c) (both D2Q9 grids).
template <class VelocityOf>
std::vector<double> velocity_pairs(size_t n, VelocityOf&& velocity_of) {
  std::vector<double> out(2 * n);
  for (size_t c = 0; c < n; ++c) {
    const auto u = velocity_of(c);
    out[2 * c] = u[0];
    out[2 * c + 1] = u[1];
  }
  return out;
}

inline constexpr int kEx[9] = {0, 1, 0, -1, 0, 1, -1, -1, 1};
inline constexpr int kEy[9] = {0, 0, 1, 0, -1, 1, 1, -1, -1};
inline constexpr int kOpposite[9] = {0, 3, 4, 1, 2, 7, 8, 5, 6};
inline constexpr double kW0 = 4.0 / 9.0;
inline constexpr double kW1 = 1.0 / 9.0;
inline constexpr double kW5 = 1.0 / 36.0;
inline constexpr double kWeights[9] = {kW0, kW1, kW1, kW1, kW1, kW5, kW5, kW5, kW5};

template <class T>
[[gnu::always_inline]] inline T feq_term(double w, T rho, T eu, T uu) {
  return w * rho * (1.0 + 3.0 * eu + 4.5 * (eu * eu) - 1.5 * uu);
}

/// The nine equilibrium populations, e_i . u = ex_i ux + ey_i uy with every term, so that a
/// non-finite component reaches every direction (0 * inf is NaN).
template <class T>
[[gnu::always_inline]] inline void equilibrium(T rho, T ux, T uy, T* out) {
  const T uu = ux * ux + uy * uy;
#pragma GCC unroll 9
  for (int i = 0; i < 9; ++i) {
    const T eu = static_cast<double>(kEx[i]) * ux + static_cast<double>(kEy[i]) * uy;
    out[i] = feq_term(kWeights[i], rho, eu, uu);
  }
}

/// The same populations as `equilibrium` when ux and uy are finite: the dropped terms are then
/// signed zeros, which change e_i . u at most in the sign of a zero, and 1 + 3 (e_i . u) absorbs
/// that. Callers must send cells with a non-finite component to `equilibrium`.
template <class T>
[[gnu::always_inline]] inline void equilibrium_finite(T rho, T ux, T uy, T* out) {
  const T uu = ux * ux + uy * uy;
  const T c = 1.5 * uu;
  out[0] = kW0 * rho * (1.0 + 3.0 * T{} + 4.5 * (T{} * T{}) - c);
  const T r1 = kW1 * rho, r5 = kW5 * rho;
  feq_pair(r1, ux, c, out[1], out[3]);
  feq_pair(r1, uy, c, out[2], out[4]);
  feq_pair(r5, ux + uy, c, out[5], out[7]);   // -ux - uy is -(ux + uy)
  feq_pair(r5, -ux + uy, c, out[6], out[8]);  // ux - uy is -(-ux + uy)
}

template <class T>
[[gnu::always_inline]] inline T density(const T* f) {
  return f[0] + f[1] + f[2] + f[3] + f[4] + f[5] + f[6] + f[7] + f[8];
}
// The lbm simulation's momentum, defined by these six terms.
template <class T>
[[gnu::always_inline]] inline T momentum_x(const T* f) {
  return f[1] - f[3] + f[5] - f[6] - f[7] + f[8];
}
template <class T>
[[gnu::always_inline]] inline T momentum_y(const T* f) {
  return f[2] - f[4] + f[5] + f[6] - f[7] - f[8];
}
// The world grid's momentum, sum_i e_i f_i over all nine terms in direction order. For finite
// populations it differs from momentum_x / momentum_y at most in the sign of a zero result.
template <class T>
[[gnu::always_inline]] inline T momentum_sum_x(const T* f) {
  T s = static_cast<double>(kEx[0]) * f[0];
#pragma GCC unroll 9
  for (int i = 1; i < 9; ++i) s = s + static_cast<double>(kEx[i]) * f[i];
  return s;
}
template <class T>
[[gnu::always_inline]] inline T momentum_sum_y(const T* f) {
  T s = static_cast<double>(kEy[0]) * f[0];
#pragma GCC unroll 9
  for (int i = 1; i < 9; ++i) s = s + static_cast<double>(kEy[i]) * f[i];
  return s;
}
}  // namespace d2q9

namespace d3q19 {
inline constexpr int kE[3][19] = {
    {0, 1, -1, 0, 0, 0, 0, 1, -1, 1, -1, 1, -1, 1, -1, 0, 0, 0, 0},
    {0, 0, 0, 1, -1, 0, 0, 1, 1, -1, -1, 0, 0, 0, 0, 1, -1, 1, -1},
    {0, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, 1, 1, -1, -1, 1, 1, -1, -1},
};
inline constexpr int kOpposite[19] = {0, 2,  1,  4,  3,  6,  5,  10, 9, 8,
                                      7, 14, 13, 12, 11, 18, 17, 16, 15};
inline constexpr double kW0 = 1.0 / 3.0;
inline constexpr double kW1 = 1.0 / 18.0;
inline constexpr double kW2 = 1.0 / 36.0;

template <class T>
[[gnu::always_inline]] inline T feq_term(double w, T rho, T eu, T uu) {
  return w * rho * (1.0 + 3.0 * eu + 4.5 * (eu * eu) - 1.5 * uu);
}

inline constexpr double kWeights[19] = {kW0, kW1, kW1, kW1, kW1, kW1, kW1, kW2, kW2, kW2,
                                        kW2, kW2, kW2, kW2, kW2, kW2, kW2, kW2, kW2};

/// The nineteen equilibrium populations, e_i . u = ex_i ux + ey_i uy + ez_i uz with every term.
template <class T>
[[gnu::always_inline]] inline void equilibrium(T rho, T ux, T uy, T uz, T* out) {
  const T uu = ux * ux + uy * uy + uz * uz;
#pragma GCC unroll 19
  for (int i = 0; i < 19; ++i) {
    const T eu = static_cast<double>(kE[0][i]) * ux + static_cast<double>(kE[1][i]) * uy +
                 static_cast<double>(kE[2][i]) * uz;
    out[i] = feq_term(kWeights[i], rho, eu, uu);
  }
}

/// The same populations as `equilibrium` when ux, uy and uz are finite (the dropped terms are
/// signed zeros, see d2q9::equilibrium_finite).
template <class T>
[[gnu::always_inline]] inline void equilibrium_finite(T rho, T ux, T uy, T uz, T* out) {
  const T uu = ux * ux + uy * uy + uz * uz;
  const T c = 1.5 * uu;
  out[0] = kW0 * rho * (1.0 + 3.0 * T{} + 4.5 * (T{} * T{}) - c);
  const T r1 = kW1 * rho, r2 = kW2 * rho;
  feq_pair(r1, ux, c, out[1], out[2]);
  feq_pair(r1, uy, c, out[3], out[4]);
  feq_pair(r1, uz, c, out[5], out[6]);
  // Each second direction is the first's negation: -a - b is -(a + b), a - b is -(-a + b).
  feq_pair(r2, ux + uy, c, out[7], out[10]);
  feq_pair(r2, -ux + uy, c, out[8], out[9]);
  feq_pair(r2, ux + uz, c, out[11], out[14]);
  feq_pair(r2, -ux + uz, c, out[12], out[13]);
  feq_pair(r2, uy + uz, c, out[15], out[18]);
  feq_pair(r2, -uy + uz, c, out[16], out[17]);
}

template <class T>
[[gnu::always_inline]] inline T density(const T* f) {
  T s = f[0];
#pragma GCC unroll 19
  for (int i = 1; i < 19; ++i) s = s + f[i];
  return s;
}
/// Momentum component k: sum_i e_i f_i over all nineteen terms in direction order.
template <class T>
[[gnu::always_inline]] inline T momentum(const T* f, int k) {
  T s = static_cast<double>(kE[k][0]) * f[0];
#pragma GCC unroll 19
  for (int i = 1; i < 19; ++i) s = s + static_cast<double>(kE[k][i]) * f[i];
  return s;
}
// The same sums without the terms whose velocity component is zero: equal to `momentum` for
// finite populations except possibly in the sign of a zero result, which the collision cannot
// see (u enters the equilibrium only through squares and 1 + 3 (e_i . u)).
template <class T>
[[gnu::always_inline]] inline T momentum_x_finite(const T* f) {
  return f[1] - f[2] + f[7] - f[8] + f[9] - f[10] + f[11] - f[12] + f[13] - f[14];
}
template <class T>
[[gnu::always_inline]] inline T momentum_y_finite(const T* f) {
  return f[3] - f[4] + f[7] + f[8] - f[9] - f[10] + f[15] - f[16] + f[17] - f[18];
}
template <class T>
[[gnu::always_inline]] inline T momentum_z_finite(const T* f) {
  return f[5] - f[6] + f[11] + f[12] - f[13] - f[14] + f[15] + f[16] - f[17] - f[18];
}
}  // namespace d3q19

/// |x| <= DBL_MAX: false for infinities and NaN; a plain compare, so it vectorises.
[[gnu::always_inline]] inline bool is_finite(double x) {
  return __builtin_fabs(x) <= std::numeric_limits<double>::max();
}

/// a * b for sizes; a product that does not fit cannot be allocated.
inline size_t checked_mul(size_t a, size_t b) {
  if (a != 0 && b > std::numeric_limits<size_t>::max() / a) throw std::bad_alloc();
  return a * b;
}

/// A count of doubles that one buffer can hold; anything larger cannot be allocated.
inline size_t checked_doubles(size_t n) {
  if (n > std::numeric_limits<std::ptrdiff_t>::max() / sizeof(double)) throw std::bad_alloc();
  return n;
}

/// Two sets of q population planes of n cells in one allocation: the current populations and
/// the buffer the next step streams into. The allocation starts on a 64-byte boundary and the
/// plane stride is a multiple of 8 doubles, so every plane starts on a cache line (and rows whose
/// length is a multiple of the vector width start on a vector). Plane starts are staggered by one
/// cache line modulo 4 KiB, so that the 2q unit-stride streams of a step never compete for the
/// same cache sets (planes of a power-of-two size would otherwise all alias).
class PlaneBuffers {
 public:
  static constexpr size_t kAlign = 64;

  PlaneBuffers() = default;
  PlaneBuffers(const PlaneBuffers& o) { *this = o; }
  PlaneBuffers(PlaneBuffers&& o) noexcept = default;
  PlaneBuffers& operator=(PlaneBuffers&& o) noexcept = default;
  PlaneBuffers& operator=(const PlaneBuffers& o) {
    if (this == &o) return *this;
    Storage copy = allocate(o.size_);
    std::copy(o.data_.get(), o.data_.get() + o.size_, copy.get());
    data_ = std::move(copy);
    size_ = o.size_;
    stride_ = o.stride_;
    cur_ = o.cur_;
    nxt_ = o.nxt_;
    q_ = o.q_;
    return *this;
  }

  void init(int q, size_t n, const double* values) {
    // At least one slot of padding after every plane: the fused passes park a row's wrapping
    // value one slot past either end of a plane for the length of the row's loop, which must
    // land neither in another plane's values of that row nor past the end of the allocation.
    // The stride is 8 modulo 512 doubles: a multiple of 8, and one cache line of stagger.
    const size_t pad = (520 - n % 512) % 512;
    const size_t stride = n == 0 ? 0 : n + (pad == 0 ? 512 : pad);
    if (stride < n) throw std::bad_alloc();
    const size_t size =
        checked_doubles(checked_mul(checked_mul(2, static_cast<size_t>(q)), stride));
    require_memory(size, sizeof(double));
    data_ = allocate(size);
    std::fill(data_.get(), data_.get() + size, 0.0);
    size_ = size;
    q_ = q;
    stride_ = stride;
    cur_ = 0;
    nxt_ = static_cast<size_t>(q) * stride_;
    fill_both(values, n);
  }
  void fill_both(const double* values, size_t n) {
    for (int i = 0; i < 2 * q_; ++i) {
      double* p = data_.get() + static_cast<size_t>(i) * stride_;
      std::fill(p, p + n, values[i % q_]);
    }
  }
  size_t stride() const { return stride_; }
  const double* cur() const { return data_.get() + cur_; }
  double* cur() { return data_.get() + cur_; }
  double* next() { return data_.get() + nxt_; }
  double get(size_t c, int i) const { return data_[cur_ + static_cast<size_t>(i) * stride_ + c]; }
  void set(size_t c, int i, double v) { data_[cur_ + static_cast<size_t>(i) * stride_ + c] = v; }
  double& next_at(size_t c, int i) { return data_[nxt_ + static_cast<size_t>(i) * stride_ + c]; }
  void swap() { std::swap(cur_, nxt_); }

 private:
  struct Free {
    void operator()(double* p) const { ::operator delete[](p, std::align_val_t(kAlign)); }
  };
  using Storage = std::unique_ptr<double[], Free>;
  static Storage allocate(size_t n) {
    if (n == 0) return Storage();
    return Storage(
        static_cast<double*>(::operator new[](n * sizeof(double), std::align_val_t(kAlign))));
  }

  Storage data_;
  size_t size_ = 0, stride_ = 0, cur_ = 0, nxt_ = 0;
  int q_ = 0;
};

}  // namespace kinetra::fluids::lbm
