// Non-trapping arithmetic lets the selects of the collision vectorise; values are unchanged.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "engine/fluids/world/lbm_grid.hpp"

#include "engine/common/simd.hpp"
#include "engine/fluids/lbm/fused.hpp"
#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::world {

using namespace lbm::d2q9;

namespace {

// BGK collision; the force shifts every cell's velocity by the same 0.5 F / omega. kFinite takes
// the short momentum and equilibrium, exact while the cell's density and velocity are finite (a
// finite density means finite populations); checked_row redoes any other row with !kFinite.
template <bool kFinite>
struct BgkShifted {
  // keep is 1 - omega, so the weights of the old and the equilibrium populations add up to 1.
  double omega, keep, sx, sy;
  // T may be a plain double or a SIMD vector, so per-cell choices are written as selects rather
  // than branches.
  template <class T>
  [[gnu::always_inline]] void operator()(const T* f, T* o) const {
    const T rho = density(f);
    const T jx = kFinite ? momentum_x(f) : momentum_sum_x(f);
    const T jy = kFinite ? momentum_y(f) : momentum_sum_y(f);
    const auto pos = rho > 1e-15;
    // A select on vectors evaluates both sides, so the divisor itself is replaced by 1 where the
    // density is at most 1e-15 or NaN. Such a cell takes zero velocity plus the force shift.
    const T safe = pos ? rho : 1.0;
    const T ux = (pos ? jx / safe : 0.0) + sx;
    const T uy = (pos ? jy / safe : 0.0) + sy;
    T feq[9];
    if (kFinite) {
      equilibrium_finite(rho, ux, uy, feq);
    } else {
      equilibrium(rho, ux, uy, feq);
    }
#pragma GCC unroll 19
    // With omega 0.8 and keep 0.2, a population of 0.10 and an equilibrium of 0.20 give 0.02 +
    // 0.16 = 0.18.
    for (int i = 0; i < 9; ++i) o[i] = keep * f[i] + omega * feq[i];
  }
};

// Finds, for each of the nine directions, the row reached from y by that direction's y component,
// wrapped at H. With H = 4, row 3 and a component of +1 lead to row 0, which makes the grid
// periodic in y.
struct RowsOf2d {
  size_t H;
  [[gnu::always_inline]] void operator()(size_t y, size_t* to) const {
#pragma GCC unroll 9
    for (int i = 0; i < 9; ++i) to[i] = lbm::wrap_add(y, kEy[i], H);
  }
};

// Takes the SIMD level as a template parameter so that the dispatcher below can choose among
// instances of the same body.
template <simd::Level L>
[[gnu::always_inline]] inline void pass_body(const lbm::PassPlanes& p, size_t H,
                                             const BgkShifted<true>& fast,
                                             const BgkShifted<false>& exact) {
  lbm::fused_pass_at<L, lbm::D2q9Set>(p, H, p.W * H, RowsOf2d{H}, fast, exact);
}
KINETRA_SIMD_DISPATCH_BY_LEVEL(void, fused_pass, pass_body,
                               (const lbm::PassPlanes& p, size_t H, const BgkShifted<true>& fast,
                                const BgkShifted<false>& exact),
                               (p, H, fast, exact))

}  // namespace

PyLbmGrid::PyLbmGrid(const PyLbmConfig& config) : width_(config.width), height_(config.height) {
  // The cell count must be known before the planes are sized from it, and the product goes through
  // checked_mul because both factors come from the caller.
  n_ = lbm::checked_mul(width_, height_);
  // A viscosity of 0.01 gives 1 / 0.53, about 1.887; omega approaches 2 as the viscosity
  // approaches 0.
  omega_ = config.omega();
  body_force_ = config.body_force;
  // The D2Q9 weights sum to 1 and carry no net momentum, so the fluid starts at rest with density
  // 1.
  pop_.init(9, n_, kWeights);
}

void PyLbmGrid::step() {
  // An empty grid has nothing to stream, yet the step still counts.
  if (n_ == 0) {
    ++step_count_;
    return;
  }
  // The values follow the field order omega, keep, sx, sy. A force of 0.001 with omega 0.5 gives a
  // shift of 0.001.
  const BgkShifted<true> fast{omega_, 1.0 - omega_, 0.5 * body_force_[0] / omega_,
                              0.5 * body_force_[1] / omega_};
  // Both collisions must share the same coefficients, or a row redone with the exact one would
  // relax differently from its neighbours.
  const BgkShifted<false> exact{fast.omega, fast.keep, fast.sx, fast.sy};
  const lbm::PassPlanes p{pop_.cur(), pop_.next(), pop_.stride(), width_, nullptr, nullptr, 0};
  fused_pass(p, height_, fast, exact);
  // The pass reads the current planes and writes the next ones; the swap makes its result current
  // for the following step.
  pop_.swap();
  ++step_count_;
}

double PyLbmGrid::cell_density(size_t c) const {
  double f[9];
#pragma GCC unroll 19
  for (int i = 0; i < 9; ++i) f[i] = pop_.get(c, i);
  return density(f);
}

std::array<double, 2> PyLbmGrid::cell_velocity(size_t c) const {
  double f[9];
#pragma GCC unroll 19
  for (int i = 0; i < 9; ++i) f[i] = pop_.get(c, i);
  const double rho = density(f);
  // A nearly empty cell reports zero velocity instead of dividing by its density. The velocity
  // returned here is the plain momentum over density, without the force shift that the collision
  // adds.
  if (rho < 1e-15) return {0.0, 0.0};
  return {momentum_sum_x(f) / rho, momentum_sum_y(f) / rho};
}

double PyLbmGrid::density_at(uint64_t x, uint64_t y) const {
  // Positions outside the grid read as 0; they do not wrap, although streaming does.
  if (x >= width_ || y >= height_) return 0.0;
  // Cells are numbered row by row: with width 64, (3, 2) is cell 131.
  return cell_density(x + y * width_);
}

std::array<double, 2> PyLbmGrid::velocity_at(uint64_t x, uint64_t y) const {
  if (x >= width_ || y >= height_) return {0.0, 0.0};
  return cell_velocity(x + y * width_);
}

std::vector<double> PyLbmGrid::density_field() const {
  std::vector<double> out(n_);
  for (size_t c = 0; c < n_; ++c) out[c] = cell_density(c);
  return out;
}

std::vector<double> PyLbmGrid::velocity_field() const {
  return lbm::d2q9::velocity_pairs(n_, [this](size_t c) { return cell_velocity(c); });
}

}  // namespace kinetra::fluids::world
