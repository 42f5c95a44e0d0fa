// The D3Q19 simulation with its fused collide-and-stream pass.
// Non-trapping arithmetic lets the selects of the collision vectorise; values are unchanged.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "engine/fluids/lbm/d3q19.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/common/cancel.hpp"
#include "engine/common/simd.hpp"
#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::lbm {

using namespace d3q19;

namespace {

constexpr uint8_t kWallByte = 1;

inline size_t wrap_add(size_t v, int e, size_t n) {
  if (e > 0) return v + 1 == n ? 0 : v + 1;
  if (e < 0) return v == 0 ? n - 1 : v - 1;
  return v;
}

// kFinite takes the short momentum and equilibrium, exact while the cell's density and velocity
// are finite (a finite density means finite populations). When they are not, the post-collision
// rest population is not finite either (a non-finite u makes u . u and so feq_0 non-finite; a
// non-finite density makes w_0 rho and so feq_0 non-finite), so a row whose rest plane came out
// finite everywhere is exact, and any other row is redone with !kFinite.
template <bool kFinite>
struct Bgk3 {
  double omega, keep, two_omega, fx, fy, fz;
  [[gnu::always_inline]] void operator()(const double* f, double* o) const {
    const double rho = density(f);
    const double jx = kFinite ? momentum_x_finite(f) : momentum(f, 0);
    const double jy = kFinite ? momentum_y_finite(f) : momentum(f, 1);
    const double jz = kFinite ? momentum_z_finite(f) : momentum(f, 2);
    const bool pos = rho > 1e-15;
    const double safe = pos ? rho : 1.0;
    const double s = two_omega * (pos ? rho : 1e-15);
    const double ux = (pos ? jx / safe : 0.0) + fx / s;
    const double uy = (pos ? jy / safe : 0.0) + fy / s;
    const double uz = (pos ? jz / safe : 0.0) + fz / s;
    double feq[19];
    if (kFinite) {
      equilibrium_finite(rho, ux, uy, uz, feq);
    } else {
      equilibrium(rho, ux, uy, uz, feq);
    }
#pragma GCC unroll 19
    for (int i = 0; i < 19; ++i) o[i] = keep * f[i] + omega * feq[i];
  }
};

// One x row as a single unit-stride loop. The loop stores every cell's values shifted by ex, so the
// two end cells put their wrapping values one slot outside the row (the neighbouring row of the
// same plane, or the padding between planes: always inside the buffer). Those slots are saved
// before the loop and restored after it, and the misplaced values are moved to the other end.
template <bool kWalls, class Collide>
[[gnu::always_inline]] inline void fused_row(const double* const* s, double* const* d,
                                             const uint8_t* b, size_t nx, const Collide& collide) {
  double* dd[19];
  const double* ss[19];
  double saved[19];
#pragma GCC unroll 19
  for (int i = 0; i < 19; ++i) {
    dd[i] = d[i] + kE[0][i];
    ss[i] = s[i];
    saved[i] = kE[0][i] > 0 ? d[i][nx] : kE[0][i] < 0 ? *(d[i] - 1) : 0.0;
  }
#pragma GCC ivdep
  for (size_t x = 0; x < nx; ++x) {
    double f[19], o[19];
#pragma GCC unroll 19
    for (int i = 0; i < 19; ++i) f[i] = ss[i][x];
    collide(f, o);
    if (kWalls) {
      const bool wall = b[x] == kWallByte;
#pragma GCC unroll 19
      for (int i = 0; i < 19; ++i) dd[i][x] = wall ? f[i] : o[i];
    } else {
#pragma GCC unroll 19
      for (int i = 0; i < 19; ++i) dd[i][x] = o[i];
    }
  }
#pragma GCC unroll 19
  for (int i = 0; i < 19; ++i) {
    if (kE[0][i] > 0) {
      d[i][0] = d[i][nx];
      d[i][nx] = saved[i];
    } else if (kE[0][i] < 0) {
      d[i][nx - 1] = *(d[i] - 1);
      *(d[i] - 1) = saved[i];
    }
  }
}

// The row through `fast`, and again through `exact` when the rest plane of the row holds a value
// that is not finite (see Bgk3): redoing rewrites the same destinations from the same sources.
template <bool kWalls>
[[gnu::always_inline]] inline void fused_row_checked(const double* const* s, double* const* d,
                                                     const uint8_t* b, size_t nx,
                                                     const Bgk3<true>& fast,
                                                     const Bgk3<false>& exact) {
  fused_row<kWalls>(s, d, b, nx, fast);
  int64_t ok = 1;
  for (size_t x = 0; x < nx; ++x) ok &= is_finite(d[0][x]);
  if (!ok) fused_row<kWalls>(s, d, b, nx, exact);
}

[[gnu::always_inline]] inline void pass_body(const double* src, double* dst, size_t ps, size_t nx,
                                             size_t ny, size_t nz, const uint8_t* boundary,
                                             const Bgk3<true>& fast, const Bgk3<false>& exact) {
  for (size_t z = 0; z < nz; ++z) {
    for (size_t y = 0; y < ny; ++y) {
      const size_t row = nx * (y + ny * z);
      const double* s[19];
      double* d[19];
#pragma GCC unroll 19
      for (int i = 0; i < 19; ++i) {
        s[i] = src + static_cast<size_t>(i) * ps + row;
        const size_t yd = wrap_add(y, kE[1][i], ny), zd = wrap_add(z, kE[2][i], nz);
        d[i] = dst + static_cast<size_t>(i) * ps + nx * (yd + ny * zd);
      }
      const uint8_t* b = boundary + row;
      if (std::memchr(b, kWallByte, nx) != nullptr) {
        fused_row_checked<true>(s, d, b, nx, fast, exact);
      } else {
        fused_row_checked<false>(s, d, b, nx, fast, exact);
      }
    }
  }
}

// One compilation per vector level; -ffp-contract=off holds in each, so all give the same bits.
KINETRA_SIMD_DISPATCH(void, fused_pass, pass_body,
                      (const double* src, double* dst, size_t ps, size_t nx, size_t ny, size_t nz,
                       const uint8_t* boundary, const Bgk3<true>& fast, const Bgk3<false>& exact),
                      (src, dst, ps, nx, ny, nz, boundary, fast, exact))

}  // namespace

PyLbm3dSimulation::PyLbm3dSimulation(const PyLbm3dConfig& config)
    : nx_(config.nx), ny_(config.ny), nz_(config.nz) {
  n_ = checked_mul(checked_mul(nx_, ny_), nz_);
  omega_ = omega_of(config.viscosity);
  body_force_ = config.body_force;
  const auto& u0 = config.init_velocity;
  const auto& F = config.body_force;
  double feq[19];
  equilibrium(config.init_density, u0[0] + F[0], u0[1] + F[1], u0[2] + F[2], feq);
  pop_.init(19, n_, feq);
  boundary_.assign(n_, 0);
}

void PyLbm3dSimulation::step() {
  if (n_ == 0) {
    ++step_count_;
    return;
  }
  const Bgk3<true> fast{omega_,         1.0 - omega_,   2.0 * omega_,
                        body_force_[0], body_force_[1], body_force_[2]};
  const Bgk3<false> exact{fast.omega, fast.keep, fast.two_omega, fast.fx, fast.fy, fast.fz};
  const double* src = pop_.cur();
  double* dst = pop_.next();
  const size_t ps = pop_.stride();
  fused_pass(src, dst, ps, nx_, ny_, nz_, boundary_.data(), fast, exact);
  for (size_t c = 0; c < n_; ++c) {
    if (boundary_[c] != kWallByte) continue;
#pragma GCC unroll 19
    for (int i = 1; i < 19; ++i) {
      const int o = kOpposite[i];
      if (o > i)
        std::swap(dst[static_cast<size_t>(i) * ps + c], dst[static_cast<size_t>(o) * ps + c]);
    }
  }
  pop_.swap();
  ++step_count_;
}

void PyLbm3dSimulation::run(uint64_t steps) {
  CancelPoller poll(n_);
  for (uint64_t k = 0; k < steps; ++k) {
    poll();
    step();
  }
}

double PyLbm3dSimulation::density_at(uint64_t x, uint64_t y, uint64_t z) const {
  if (!in_range(x, y, z)) return 0.0;
  const size_t c = index(x, y, z);
  double f[19];
#pragma GCC unroll 19
  for (int i = 0; i < 19; ++i) f[i] = population(c, i);
  return density(f);
}

std::array<double, 3> PyLbm3dSimulation::velocity_at(uint64_t x, uint64_t y, uint64_t z) const {
  if (!in_range(x, y, z)) return {0.0, 0.0, 0.0};
  const size_t c = index(x, y, z);
  if (boundary_[c] == kWallByte) return {0.0, 0.0, 0.0};
  double f[19];
#pragma GCC unroll 19
  for (int i = 0; i < 19; ++i) f[i] = population(c, i);
  const double rho = density(f);
  if (rho < 1e-15) return {0.0, 0.0, 0.0};
  return {momentum(f, 0) / rho, momentum(f, 1) / rho, momentum(f, 2) / rho};
}

std::optional<LbmBoundary> PyLbm3dSimulation::get_boundary(uint64_t x, uint64_t y,
                                                           uint64_t z) const {
  if (!in_range(x, y, z)) return std::nullopt;
  return static_cast<LbmBoundary>(boundary_[index(x, y, z)]);
}

void PyLbm3dSimulation::set_boundary(uint64_t x, uint64_t y, uint64_t z, LbmBoundary kind) {
  if (in_range(x, y, z)) boundary_[index(x, y, z)] = static_cast<uint8_t>(kind);
}

std::vector<double> PyLbm3dSimulation::density_field() const {
  std::vector<double> out(n_);
  for (size_t c = 0; c < n_; ++c) {
    double f[19];
#pragma GCC unroll 19
    for (int i = 0; i < 19; ++i) f[i] = population(c, i);
    out[c] = density(f);
  }
  return out;
}

}  // namespace kinetra::fluids::lbm
