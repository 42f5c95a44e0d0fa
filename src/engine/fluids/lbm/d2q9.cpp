// The D2Q9 simulation: construction, the fused step, cell kinds and read-outs.
// Non-trapping arithmetic lets the selects of the collision vectorise; values are unchanged.
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math")

#include "engine/fluids/lbm/d2q9.hpp"

#include <cmath>
#include <string>

#include "engine/common/cancel.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/simd.hpp"
#include "engine/fluids/lbm/fused.hpp"
#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::lbm {

using namespace d2q9;

namespace {

// Advances a two-dimensional fluid by colliding each cell's nine populations and pushing the
// results to its neighbours in a second buffer. A step reads the current planes, fills the next
// ones from the collision pass and then from the lid, applies bounce-back at walls, and swaps the
// buffers last. Setters change only the kind bytes and mark the wall list stale; the next step
// lists the walls again before it uses them. The read-outs derive density and velocity from the
// current populations on each call, so they reflect the last completed step.
constexpr uint64_t kMaxPopulations = uint64_t{1} << 60;

// BGK collision with the body force entering through the equilibrium velocity. kFinite uses the
// short equilibrium, exact while the velocity is finite; checked_row redoes any other row with
// !kFinite. Without kDivX, fx / s is taken as fx: equal for a zero fx whenever every s is
// positive (see divides_force).
template <bool kFinite, bool kDivX, bool kDivY>
struct BgkForced {
  // The caller must supply consistent values: keep is 1 - omega and two_omega is 2 * omega;
  // nothing here derives them.
  double omega, keep, two_omega, fx, fy;
  template <class T>
  [[gnu::always_inline]] void operator()(const T* f, T* o) const {
    const T rho = density(f);
    const T jx = momentum_x(f);
    const T jy = momentum_y(f);
    const auto pos = rho > 1e-15;
    // Branch-free: every lane divides, the selects pick what the scheme asks for.
    const T inv_all = 1.0 / (pos ? rho : 1.0);
    // At or below the threshold, or for a NaN density, the momentum term is multiplied by zero, so
    // finite momentum leaves only the force term in the velocity.
    const T inv = pos ? inv_all : 0.0;
    // The force shifts the velocity by fx / (2 omega rho). For channel_flow, omega is 1 / 0.53,
    // about 1.887, so at density 1 a force of 1e-4 adds about 2.65e-5. The 1e-15 floor keeps a
    // vanishing density from making the divisor zero.
    const T s = two_omega * (pos ? rho : 1e-15);
    T ux, uy;
    if constexpr (kDivX) {
      ux = jx * inv + fx / s;
    } else {
      // The zero is added rather than dropped because it can matter to the sign: -0.0 + 0.0 is
      // 0.0.
      ux = jx * inv + fx;
    }
    if constexpr (kDivY) {
      uy = jy * inv + fy / s;
    } else {
      uy = jy * inv + fy;
    }
    T feq[9];
    if (kFinite) {
      equilibrium_finite(rho, ux, uy, feq);
    } else {
      equilibrium(rho, ux, uy, feq);
    }
#pragma GCC unroll 19
    for (int i = 0; i < 9; ++i) o[i] = omega * feq[i] + keep * f[i];
  }
};

// Whether the collision must divide a force component by s = two_omega * max(rho, 1e-15): a zero
// divided by a positive s (finite or infinite) is that zero, and s is positive for every density
// when two_omega * 1e-15 is (rounding keeps the order of products).
bool divides_force(double f, double two_omega) { return !(f == 0.0 && two_omega * 1e-15 > 0.0); }

// Gives, for source row y, the destination row of each direction, periodic in y: with H = 4, row 3
// moves to row 0 for a direction with ey = +1.
struct RowsOf2d {
  size_t H;
  [[gnu::always_inline]] void operator()(size_t y, size_t* to) const {
#pragma GCC unroll 9
    for (int i = 0; i < 9; ++i) to[i] = wrap_add(y, kEy[i], H);
  }
};

// Builds the fast collision from the same coefficients as the exact one, so the two differ only in
// formula. The exact one keeps both divisions whatever the flags are.
template <simd::Level L, bool kDivX, bool kDivY>
[[gnu::always_inline]] inline void pass_with(const PassPlanes& p, size_t H, size_t rows,
                                             const BgkForced<false, true, true>& exact) {
  const BgkForced<true, kDivX, kDivY> fast{exact.omega, exact.keep, exact.two_omega, exact.fx,
                                           exact.fy};
  // The wrap length and the cell count stay those of the full grid even when rows is H - 1,
  // because the cells below a lid still stream into the top row and across the periodic edge.
  fused_pass_at<L, D2q9Set>(p, rows, p.W * H, RowsOf2d{H}, fast, exact);
}

// Picks one of four instantiations once per pass, so the choice of divisions costs nothing per
// cell. A zero force still divides when two_omega is 0, as with an infinite viscosity, since 0 / 0
// must give NaN there.
template <simd::Level L>
[[gnu::always_inline]] inline void pass_body(const PassPlanes& p, size_t H, size_t rows,
                                             const BgkForced<false, true, true>& exact) {
  const bool dx = divides_force(exact.fx, exact.two_omega);
  const bool dy = divides_force(exact.fy, exact.two_omega);
  if (dx && dy) {
    pass_with<L, true, true>(p, H, rows, exact);
  } else if (dx) {
    pass_with<L, true, false>(p, H, rows, exact);
  } else if (dy) {
    pass_with<L, false, true>(p, H, rows, exact);
  } else {
    pass_with<L, false, false>(p, H, rows, exact);
  }
}
KINETRA_SIMD_DISPATCH_BY_LEVEL(void, fused_pass, pass_body,
                               (const PassPlanes& p, size_t H, size_t rows,
                                const BgkForced<false, true, true>& exact),
                               (p, H, rows, exact))

}  // namespace

// A zero width or height is accepted and gives an empty lattice. The starting populations are the
// equilibrium at init_velocity alone; the body force first acts in the collision. All kinds start
// as 0, which is Fluid.
PyLbmSimulation::PyLbmSimulation(const PyLbmConfig& config)
    : width_(config.width), height_(config.height) {
  // 9 * width * height must stay below 2^60; the checks also keep the products from wrapping.
  const uint64_t w = config.width, h = config.height;
  // The order matters: the division test runs first, so w * h is evaluated only when it cannot
  // wrap. For w = h = 2^32 the product would wrap to 0, but h > 2^28 already rejects it.
  if (w != 0 && h != 0 && (h > kMaxPopulations / w || w * h > (kMaxPopulations - 1) / 9)) {
    throw Panic("lattice of " + std::to_string(w) + " x " + std::to_string(h) +
                " cells is too large");
  }
  n_ = static_cast<size_t>(w * h);
  omega_ = omega_of(config.viscosity);
  body_force_ = config.body_force;
  double feq[9];
  equilibrium(config.init_density, config.init_velocity[0], config.init_velocity[1], feq);
  pop_.init(9, n_, feq);
  boundary_.assign(n_, 0);
}

// The pass and the lid both write into the next planes, bounce-back then works on what arrived
// there, and only the swap makes the result current. The current planes therefore keep the
// start-of-step state until the end.
void PyLbmSimulation::step() {
  if (lid_ && width_ > 0 && height_ == 0)
    throw Panic("a lid needs a top row: the grid has no rows");
  // An empty grid has nothing to stream, but the step still counts.
  if (n_ == 0) {
    ++step_count_;
    return;
  }
  const size_t W = width_, H = height_;
  const BgkForced<false, true, true> exact{omega_, 1.0 - omega_, 2.0 * omega_, body_force_[0],
                                           body_force_[1]};
  // This must come before the pointers are taken below, since it may rebuild the list.
  const std::vector<size_t>& walls = wall_cells();
  const PassPlanes p{pop_.cur(),       pop_.next(),  pop_.stride(), W,
                     boundary_.data(), walls.data(), walls.size()};
  // With a lid, the top row is left out as a source; the block below pushes that row's values
  // instead.
  fused_pass(p, H, lid_ ? H - 1 : H, exact);

  if (lid_) {
    // Unit-density lid equilibrium, scaled by each top cell's density of the start of the step.
    double leq[9];
    equilibrium(1.0, (*lid_)[0], (*lid_)[1], leq);
    const size_t y = H - 1;
    for (size_t x = 0; x < W; ++x) {
      const size_t c = x + y * W;
      double f[9];
#pragma GCC unroll 19
      for (int i = 0; i < 9; ++i) f[i] = pop_.get(c, i);
      const double rho = density(f);
      // The floor of 0.01 keeps the lid driving nearly empty cells: density 0.5 scales by 0.5,
      // density 0 by 0.01. A NaN density fails the comparison and also gives 0.01.
      const double rl = rho > 0.01 ? rho : 0.01;
#pragma GCC unroll 19
      for (int i = 0; i < 9; ++i) {
        // Streaming wraps in y as well, so upward lid populations land in row 0. Kinds are not
        // consulted, so top cells marked as walls also push lid values.
        const size_t dc = wrap_add(x, kEx[i], W) + wrap_add(y, kEy[i], H) * W;
        pop_.next_at(dc, i) = leq[i] * rl;
      }
    }
  }

  // Runs after the lid block so that walls also treat the populations the lid has just sent them.
  bounce_back<9>(pop_.next(), pop_.stride(), kOpposite, walls.data(), walls.size());
  pop_.swap();
  ++step_count_;
}

void PyLbmSimulation::run(uint64_t steps) {
  run_interruptibly(steps, n_, [&] { step(); });
}

// Coordinates outside the grid are ignored silently. Any accepted change marks the list stale,
// since it may add or remove a wall.
void PyLbmSimulation::set_boundary(uint64_t x, uint64_t y, LbmBoundary kind) {
  if (x < width_ && y < height_) {
    boundary_[x + y * width_] = static_cast<uint8_t>(kind);
    walls_stale_ = true;
  }
}

// Rebuilds the list at most once per batch of edits, which is why it is not const. The returned
// reference shows new contents after a later rebuild.
const std::vector<size_t>& PyLbmSimulation::wall_cells() {
  if (walls_stale_) {
    list_walls(boundary_.data(), n_, walls_);
    walls_stale_ = false;
  }
  return walls_;
}

std::optional<LbmBoundary> PyLbmSimulation::get_boundary(uint64_t x, uint64_t y) const {
  if (x >= width_ || y >= height_) return std::nullopt;
  return static_cast<LbmBoundary>(boundary_[x + y * width_]);
}

void PyLbmSimulation::add_top_wall() {
  if (width_ == 0 || height_ == 0) return;
  for (uint64_t x = 0; x < width_; ++x) set_boundary(x, height_ - 1, LbmBoundary::NoSlipWall);
}

void PyLbmSimulation::add_bottom_wall() {
  if (width_ == 0 || height_ == 0) return;
  for (uint64_t x = 0; x < width_; ++x) set_boundary(x, 0, LbmBoundary::NoSlipWall);
}

// Corners are set twice, which is harmless. A 4 x 3 grid ends with 10 wall cells: 4 below, 4 above
// and one on each side between them.
void PyLbmSimulation::add_enclosing_walls() {
  if (width_ == 0 || height_ == 0) return;
  add_bottom_wall();
  add_top_wall();
  for (uint64_t y = 0; y < height_; ++y) {
    set_boundary(0, y, LbmBoundary::NoSlipWall);
    set_boundary(width_ - 1, y, LbmBoundary::NoSlipWall);
  }
}

// Marks cells whose squared distance from the centre is at most r * r. With centre (5, 5) and r =
// 2, (7, 5) gives 4 and becomes a wall, while (7, 6) gives 5 and keeps its kind. A radius of 0
// marks just the centre, if it lies in the grid.
void PyLbmSimulation::add_circular_obstacle(uint64_t cx, uint64_t cy, uint64_t r) {
  if (width_ == 0 || height_ == 0) return;
  using u128 = unsigned __int128;
  // Squares of 64-bit distances need up to 128 bits.
  const u128 r2 = u128{r} * r;
  // The disk's bounding box, clipped to the grid (saturating, since the centre may lie outside).
  const uint64_t x_lo = cx > r ? cx - r : 0;
  const uint64_t y_lo = cy > r ? cy - r : 0;
  // Comparing r with the room left avoids computing cx + r when it could overflow: with width 64,
  // cx = 60 and r = 5, only 3 columns remain, so the bound is 63.
  const uint64_t x_hi = cx > width_ - 1 || r > width_ - 1 - cx ? width_ - 1 : cx + r;
  const uint64_t y_hi = cy > height_ - 1 || r > height_ - 1 - cy ? height_ - 1 : cy + r;
  for (uint64_t y = y_lo; y <= y_hi && y < height_; ++y) {
    const uint64_t dy = y > cy ? y - cy : cy - y;
    const u128 dy2 = u128{dy} * dy;
    // The subtraction r2 - dy2 below is unsigned and needs dy2 <= r2.
    if (dy2 > r2) continue;
    for (uint64_t x = x_lo; x <= x_hi && x < width_; ++x) {
      const uint64_t dx = x > cx ? x - cx : cx - x;
      if (u128{dx} * dx <= r2 - dy2) boundary_[x + y * width_] = kWallByte;
    }
  }
  // The loop writes the bytes directly instead of through set_boundary, so the list has to be
  // marked stale here.
  walls_stale_ = true;
}

// Components after the second are ignored; no value, or fewer than two components, removes the
// lid. The grid's height is checked in step(), not here.
void PyLbmSimulation::set_lid_velocity(const std::optional<std::vector<double>>& vel) {
  if (vel && vel->size() >= 2) {
    lid_ = std::array<double, 2>{(*vel)[0], (*vel)[1]};
  } else {
    lid_.reset();
  }
}

// Overwrites the populations of all cells, walls included, and leaves the kinds, the lid and the
// step count as they are.
void PyLbmSimulation::reset_to_equilibrium(double rho, double ux, double uy) {
  double feq[9];
  equilibrium(rho, ux, uy, feq);
  pop_.fill_both(feq, n_);
}

// Wall cells report the density of their stored populations, whereas their velocity reads as zero.
double PyLbmSimulation::density_at(uint64_t x, uint64_t y) const {
  if (x >= width_ || y >= height_) return 0.0;
  const size_t c = x + y * width_;
  double f[9];
#pragma GCC unroll 19
  for (int i = 0; i < 9; ++i) f[i] = population(c, i);
  return density(f);
}

// Returns momentum over density without the force shift used in the collision. Densities below
// 1e-15 give zero velocity, but a NaN density passes that test and yields NaN.
std::array<double, 2> PyLbmSimulation::cell_velocity(size_t c) const {
  if (is_wall(c)) return {0.0, 0.0};
  double f[9];
#pragma GCC unroll 19
  for (int i = 0; i < 9; ++i) f[i] = population(c, i);
  const double rho = density(f);
  if (rho < 1e-15) return {0.0, 0.0};
  return {momentum_x(f) / rho, momentum_y(f) / rho};
}

std::array<double, 2> PyLbmSimulation::velocity_at(uint64_t x, uint64_t y) const {
  if (x >= width_ || y >= height_) return {0.0, 0.0};
  return cell_velocity(x + y * width_);
}

std::vector<double> PyLbmSimulation::density_field() const {
  std::vector<double> out(n_);
  for (size_t c = 0; c < n_; ++c) {
    double f[9];
#pragma GCC unroll 19
    for (int i = 0; i < 9; ++i) f[i] = population(c, i);
    out[c] = density(f);
  }
  return out;
}

std::vector<double> PyLbmSimulation::velocity_field() const {
  return d2q9::velocity_pairs(n_, [this](size_t c) { return cell_velocity(c); });
}

std::vector<double> PyLbmSimulation::speed_field() const {
  std::vector<double> out(n_);
  for (size_t c = 0; c < n_; ++c) {
    const auto u = cell_velocity(c);
    out[c] = std::sqrt(u[0] * u[0] + u[1] * u[1]);
  }
  return out;
}

// Takes central differences, d(uy)/dx - d(ux)/dy, on interior cells; the border stays 0, as does
// any grid under 3 cells across. If uy is 0.3 to the right and 0.1 to the left, the first term is
// 0.1. Neighbouring walls enter with zero velocity.
std::vector<double> PyLbmSimulation::vorticity_field() const {
  std::vector<double> out(n_, 0.0);
  const size_t W = width_, H = height_;
  if (W < 3 || H < 3) return out;
  const std::vector<double> u = velocity_field();
  for (size_t y = 1; y + 1 < H; ++y) {
    for (size_t x = 1; x + 1 < W; ++x) {
      const size_t c = x + y * W;
      const double duy = u[2 * (c + 1) + 1] - u[2 * (c - 1) + 1];
      const double dux = u[2 * (c + W)] - u[2 * (c - W)];
      out[c] = 0.5 * duy - 0.5 * dux;
    }
  }
  return out;
}

double PyLbmSimulation::enstrophy() const {
  // Negative zero is the neutral start of a sum, so an empty grid returns -0.0, the same as the
  // default in LbmStats.
  double s = -0.0;
  for (double w : vorticity_field()) s += 0.5 * w * w;
  return s;
}

// Inverts omega_of for the omega passed in, not the simulation's own, and uses half the height as
// the length. With omega = 1, nu is 1/6, so a peak speed of 0.1 at height 32 gives 9.6. An omega
// of 2 or more leaves no positive viscosity and returns 0.
double PyLbmSimulation::reynolds_number(double omega) const {
  const double nu = (1.0 / omega - 0.5) / 3.0;
  if (nu < 1e-15) return 0.0;
  return max_speed() * (static_cast<double>(height_) * 0.5) / nu;
}

double PyLbmSimulation::max_speed() const {
  double m = 0.0;
  for (size_t c = 0; c < n_; ++c) {
    if (is_wall(c)) continue;
    const auto u = cell_velocity(c);
    const double s = std::sqrt(u[0] * u[0] + u[1] * u[1]);
    // A NaN speed fails this comparison and is skipped, so the maximum does not reveal a diverged
    // cell.
    if (s > m) m = s;
  }
  return m;
}

// Averages over every cell that is not a wall, including inlet, outlet and periodic kinds; a grid
// with no such cell gives 0.
double PyLbmSimulation::mean_density() const {
  double sum = 0.0;
  size_t count = 0;
  for (size_t c = 0; c < n_; ++c) {
    if (is_wall(c)) continue;
    double f[9];
#pragma GCC unroll 19
    for (int i = 0; i < 9; ++i) f[i] = population(c, i);
    sum += density(f);
    ++count;
  }
  return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

uint64_t PyLbmSimulation::wall_cell_count() const {
  uint64_t k = 0;
  for (uint8_t b : boundary_) k += b == kWallByte;
  return k;
}

// Counts kind 0 alone. Inlet, outlet and periodic cells fall in neither this count nor the wall
// count, so the two need not add up to the cell count.
uint64_t PyLbmSimulation::fluid_cell_count() const {
  uint64_t k = 0;
  for (uint8_t b : boundary_) k += b == 0;
  return k;
}

LbmStats PyLbmSimulation::collect_stats() const {
  LbmStats s;
  s.step_count = step_count_;
  s.mean_density = mean_density();
  s.max_speed = max_speed();
  s.enstrophy = enstrophy();
  s.fluid_cell_count = fluid_cell_count();
  s.wall_cell_count = wall_cell_count();
  return s;
}

}  // namespace kinetra::fluids::lbm
