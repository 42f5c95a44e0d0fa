// The D3Q19 simulation with its fused collide-and-stream pass.
// Non-trapping arithmetic lets the selects of the collision vectorise; values are unchanged.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "engine/fluids/lbm/d3q19.hpp"

#include "engine/common/cancel.hpp"
#include "engine/common/simd.hpp"
#include "engine/fluids/lbm/fused.hpp"
#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::lbm {

using namespace d3q19;

namespace {

// kFinite takes the short momentum and equilibrium, exact while the cell's density and velocity
// are finite (a finite density means finite populations); checked_row redoes any other row with
// !kFinite.
template <bool kFinite>
struct Bgk3 {
  // The caller keeps these consistent: keep is 1 - omega and two_omega is 2 * omega.
  double omega, keep, two_omega, fx, fy, fz;
  template <class T>
  [[gnu::always_inline]] void operator()(const T* f, T* o) const {
    const T rho = density(f);
    const T jx = kFinite ? momentum_x_finite(f) : momentum(f, 0);
    const T jy = kFinite ? momentum_y_finite(f) : momentum(f, 1);
    const T jz = kFinite ? momentum_z_finite(f) : momentum(f, 2);
    const auto pos = rho > 1e-15;
    // Replacing a tiny density by 1 keeps the quotients below well defined; the selects then
    // discard them.
    const T safe = pos ? rho : 1.0;
    // The force adds f / (2 omega rho) to each velocity component. For small(), omega is 1 / 0.8 =
    // 1.25, so at density 1 a force of 0.001 adds 0.0004. The floor keeps the divisor from
    // reaching zero with the density.
    const T s = two_omega * (pos ? rho : 1e-15);
    const T ux = (pos ? jx / safe : 0.0) + fx / s;
    const T uy = (pos ? jy / safe : 0.0) + fy / s;
    const T uz = (pos ? jz / safe : 0.0) + fz / s;
    T feq[19];
    if (kFinite) {
      equilibrium_finite(rho, ux, uy, uz, feq);
    } else {
      equilibrium(rho, ux, uy, uz, feq);
    }
#pragma GCC unroll 19
    for (int i = 0; i < 19; ++i) o[i] = keep * f[i] + omega * feq[i];
  }
};

// Row r = y + ny z streams direction i into row wrap(y + ey_i) + ny wrap(z + ez_i).
struct RowsOf3d {
  size_t ny, nz;
  [[gnu::always_inline]] void operator()(size_t r, size_t* to) const {
    // Splits the row number back into y and z. With ny = nz = 8, row 23 is y = 7, z = 2; a
    // direction with ey = +1 and ez = 0 wraps y to 0 and lands in row 16. ny must not be zero,
    // which step() ensures by returning early on an empty grid.
    const size_t y = r % ny, z = r / ny;
#pragma GCC unroll 19
    for (int i = 0; i < 19; ++i) to[i] = wrap_add(y, kE[1][i], ny) + ny * wrap_add(z, kE[2][i], nz);
  }
};

// Treats the volume as ny * nz rows along x and passes all of them, since no layer is handled
// separately here.
template <simd::Level L>
[[gnu::always_inline]] inline void pass_body(const PassPlanes& p, size_t ny, size_t nz,
                                             const Bgk3<true>& fast, const Bgk3<false>& exact) {
  fused_pass_at<L, D3q19Set>(p, ny * nz, p.W * ny * nz, RowsOf3d{ny, nz}, fast, exact);
}
KINETRA_SIMD_DISPATCH_BY_LEVEL(void, fused_pass, pass_body,
                               (const PassPlanes& p, size_t ny, size_t nz, const Bgk3<true>& fast,
                                const Bgk3<false>& exact),
                               (p, ny, nz, fast, exact))

}  // namespace

// The cell count goes through checked_mul at both products. Any zero extent gives an empty
// lattice, and all kinds start as 0, which is Fluid.
PyLbm3dSimulation::PyLbm3dSimulation(const PyLbm3dConfig& config)
    : nx_(config.nx), ny_(config.ny), nz_(config.nz) {
  n_ = checked_mul(checked_mul(nx_, ny_), nz_);
  omega_ = omega_of(config.viscosity);
  body_force_ = config.body_force;
  const auto& u0 = config.init_velocity;
  const auto& F = config.body_force;
  double feq[19];
  // The starting velocity is init_velocity plus the body force, component by component: at rest
  // with a force of 1e-4 along x, the populations start at ux = 1e-4. The two-dimensional
  // constructor uses init_velocity alone.
  equilibrium(config.init_density, u0[0] + F[0], u0[1] + F[1], u0[2] + F[2], feq);
  pop_.init(19, n_, feq);
  boundary_.assign(n_, 0);
}

// Reads the current planes and writes the next ones, so the pass, the bounce-back and the swap
// must keep this order. Swapping earlier would make bounce-back work on the old state.
void PyLbm3dSimulation::step() {
  // Besides saving work, this keeps a zero ny from reaching the division in RowsOf3d. The step is
  // still counted.
  if (n_ == 0) {
    ++step_count_;
    return;
  }
  const Bgk3<true> fast{omega_,         1.0 - omega_,   2.0 * omega_,
                        body_force_[0], body_force_[1], body_force_[2]};
  // Copies the coefficients of the fast collision, so a row that is redone differs only in its
  // formulas.
  const Bgk3<false> exact{fast.omega, fast.keep, fast.two_omega, fast.fx, fast.fy, fast.fz};
  // The list must be current before its pointer and size are taken for the pass.
  if (walls_stale_) {
    list_walls(boundary_.data(), n_, walls_);
    walls_stale_ = false;
  }
  const PassPlanes p{pop_.cur(),       pop_.next(),   pop_.stride(), nx_,
                     boundary_.data(), walls_.data(), walls_.size()};
  fused_pass(p, ny_, nz_, fast, exact);
  bounce_back<19>(pop_.next(), pop_.stride(), kOpposite, walls_.data(), walls_.size());
  pop_.swap();
  ++step_count_;
}

void PyLbm3dSimulation::run(uint64_t steps) {
  run_interruptibly(steps, n_, [&] { step(); });
}

// Coordinates outside the grid give 0, which is indistinguishable from an empty cell. Wall cells
// report the density of their stored populations.
double PyLbm3dSimulation::density_at(uint64_t x, uint64_t y, uint64_t z) const {
  if (!in_range(x, y, z)) return 0.0;
  const size_t c = index(x, y, z);
  double f[19];
#pragma GCC unroll 19
  for (int i = 0; i < 19; ++i) f[i] = population(c, i);
  return density(f);
}

// Walls, positions outside the grid and densities below 1e-15 all read as zero velocity. A NaN
// density is not caught by the threshold and gives NaN components. The force shift of the
// collision is not included.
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

// Positions outside the grid are ignored silently. The stale flag delays the new wall list until
// the next step, so many edits cost one rebuild.
void PyLbm3dSimulation::set_boundary(uint64_t x, uint64_t y, uint64_t z, LbmBoundary kind) {
  if (in_range(x, y, z)) {
    boundary_[index(x, y, z)] = static_cast<uint8_t>(kind);
    walls_stale_ = true;
  }
}

// Values follow cell order, x fastest and then y: in an 8 x 8 x 8 grid, cell (1, 2, 3) is at 1 + 8
// * (2 + 8 * 3) = 209. Wall cells are included.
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
