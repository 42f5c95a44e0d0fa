// The grid path of the contact phase. For each body a in order, the reference meets, after the
// last contact partner `last`, the lowest-numbered b > last that overlaps a under the current
// positions. Between two contacts only a and its partner move, so that b is the lowest
// overlapping body above `last` among a's neighbours in the grid, the large bodies and the
// bodies that pushes carried into a's neighbourhood.
#include "engine/world/contact_grid.hpp"

#include <algorithm>
#include <cmath>

#include "engine/world/contact_pair.hpp"

namespace kinetra::world {

PyPhysicsWorld::Grid::Grid() : p_(std::make_unique<ContactGrid>()) {}
PyPhysicsWorld::Grid::Grid(const Grid& o) : p_(std::make_unique<ContactGrid>(*o.p_)) {}
PyPhysicsWorld::Grid& PyPhysicsWorld::Grid::operator=(const Grid& o) {
  if (this != &o) p_ = std::make_unique<ContactGrid>(*o.p_);
  return *this;
}
PyPhysicsWorld::Grid::Grid(Grid&&) noexcept = default;
PyPhysicsWorld::Grid& PyPhysicsWorld::Grid::operator=(Grid&&) noexcept = default;
PyPhysicsWorld::Grid::~Grid() = default;

namespace {

// Grid bounds: the cell edge is at least the largest diameter times (1 + kCellMargin), so two
// spheres that pass the overlap test lie in the same or adjacent cells on every axis, rounding of
// the test and of the cell coordinates included (both are far below the margin for grids of up to
// kMaxCellsPerAxis cells per axis). Radii outside [kMinRadius, kMaxRadius] would let squares
// underflow or overflow; such worlds take the scan.
constexpr double kCellMargin = 1e-6;
constexpr double kMinRadius = 1e-150;
constexpr double kMaxRadius = 1e150;
constexpr double kMaxCellsPerAxis = 1 << 20;
// Heuristics of the automatic choice (speed only, never results).
constexpr size_t kGridMinBodies = 1024;
constexpr double kLargeRadius = 4.0;  // radius over the median from which a sphere stays out

int64_t coord(double x, double o, double inv_s, int64_t n) {
  const double u = std::floor((x - o) * inv_s);
  if (!(u >= 0.0)) return 0;
  if (u > static_cast<double>(n - 1)) return n - 1;
  return static_cast<int64_t>(u);
}

}  // namespace

/// Cell of a position, or -1 when a coordinate is not finite: such a body fails every overlap
/// test (its differences are infinite or NaN, and every (r1 + r2)^2 is finite here).
int32_t ContactGrid::Shape::cell(double x, double y, double z) const {
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return -1;
  const int64_t cx = coord(x, ox, inv_s, nx), cy = coord(y, oy, inv_s, ny),
                cz = coord(z, oz, inv_s, nz);
  return static_cast<int32_t>((cz * ny + cy) * nx + cx);
}

bool ContactGrid::build(ContactPath path) {
  const size_t m = handle_.size();
  if (m < 2 || m > static_cast<size_t>(INT32_MAX) / 4) return false;  // cell indices are int32
  if (path == ContactPath::Auto && m < kGridMinBodies) return false;

  // Spheres much larger than the typical one stay out of the grid (its cells would have to be
  // as large as they are): every other body is tested against them explicitly. At most `lmax`
  // of them, so that this stays cheap; the grid's cells grow instead.
  const size_t lmax = std::max<size_t>(8, m / 64);
  radius_sorted_.assign(r_.begin(), r_.end());
  auto nth = [&](size_t i) {
    std::nth_element(radius_sorted_.begin(), radius_sorted_.begin() + static_cast<ptrdiff_t>(i),
                     radius_sorted_.end());
    return radius_sorted_[i];
  };
  double large_from = kLargeRadius * nth(m / 2);
  if (m > lmax) large_from = std::max(large_from, nth(m - 1 - lmax));
  large_.clear();
  is_large_.assign(m, 0);
  double rmax = 0.0;
  for (size_t k = 0; k < m; ++k) {
    if (!(r_[k] <= large_from)) {
      is_large_[k] = 1;
      large_.push_back(static_cast<uint32_t>(k));
    } else {
      rmax = std::max(rmax, r_[k]);
    }
  }
  if (!(rmax >= kMinRadius && rmax <= kMaxRadius)) return false;

  // Bounding box of the finite positions of the bodies in the grid.
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  size_t finite = 0;
  for (size_t k = 0; k < m; ++k) {
    const double p[3] = {px_[k], py_[k], pz_[k]};
    if (is_large_[k] || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      continue;
    }
    ++finite;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  if (finite < 2) return false;

  // Cell edge: at least the largest diameter in the grid with its margin, grown until the grid
  // has about as many cells as bodies.
  double ext[3];
  for (int a = 0; a < 3; ++a) ext[a] = hi[a] - lo[a];
  if (!std::isfinite(ext[0]) || !std::isfinite(ext[1]) || !std::isfinite(ext[2])) return false;
  const double budget = std::max(64.0, 2.0 * static_cast<double>(finite));
  double edge = 2.0 * rmax * (1.0 + kCellMargin);
  int64_t dims[3];
  for (;;) {
    double cells = 1.0;
    bool fits = true;
    for (int a = 0; a < 3; ++a) {
      const double na = std::floor(ext[a] / edge) + 1.0;
      if (!(na <= kMaxCellsPerAxis)) fits = false;
      dims[a] = fits ? static_cast<int64_t>(na) : 1;
      cells *= na;
    }
    if (fits && cells <= budget) break;
    edge *= 1.25;
  }
  // A grid of a few cells only sees the whole world from every cell: the scan is cheaper.
  if (path == ContactPath::Auto && dims[0] * dims[1] * dims[2] < 27) return false;

  shape_ = Shape{lo[0], lo[1], lo[2], 1.0 / edge, dims[0], dims[1], dims[2]};
  const size_t ncells = static_cast<size_t>(dims[0] * dims[1] * dims[2]);

  // Cells filled in ascending body order. A body that a push carries into another cell has its
  // entry overwritten by 0 (body 0 is never a candidate: candidates come after the body being
  // tested) and is chained to its new cell, each chain entry valid only for the body's latest
  // move; so every body has exactly one valid entry.
  body_cell_.resize(m);
  for (size_t k = 0; k < m; ++k) {
    body_cell_[k] = is_large_[k] ? -1 : shape_.cell(px_[k], py_[k], pz_[k]);
  }
  cells_.build(ncells, m, [&](size_t k) {
    return body_cell_[k] < 0 ? CellLists::kNoCell : static_cast<uint32_t>(body_cell_[k]);
  });
  body_moves_.assign(m, 0);
  body_entry_.assign(m, UINT32_MAX);  // no entry for a body outside the grid
  const uint32_t* items = cells_.items();
  for (uint32_t q = 0; q < cells_.entries(); ++q) body_entry_[items[q]] = q;
  extra_head_.assign(ncells, -1);
  row_has_extra_.assign(static_cast<size_t>(dims[1] * dims[2]), 0);
  extra_nodes_.clear();
  xyzr_.resize(m);
  for (size_t k = 0; k < m; ++k) xyzr_[k] = {px_[k], py_[k], pz_[k], r_[k]};
  return true;
}

void ContactGrid::relocate(size_t k) {
  if (is_large_[k]) return;
  const auto& p = xyzr_[k];
  const int32_t c = shape_.cell(p[0], p[1], p[2]);
  if (c == body_cell_[k]) return;
  body_cell_[k] = c;
  const uint32_t moves = ++body_moves_[k];
  if (moves == 1 && body_entry_[k] < cells_.entries()) cells_.items()[body_entry_[k]] = 0;
  if (c < 0) return;
  const size_t uc = static_cast<size_t>(c);
  extra_nodes_.push_back({static_cast<uint32_t>(k), moves, extra_head_[uc]});
  extra_head_[uc] = static_cast<int32_t>(extra_nodes_.size() - 1);
  row_has_extra_[uc / static_cast<size_t>(shape_.nx)] = 1;
}

// Unordered; each body at most once. Local copies of the arrays keep the loops in registers.
void ContactGrid::gather(int32_t cell, size_t a) {
  const Shape& g = shape_;
  size_t ncand = 0;
  const int64_t cx = cell % g.nx, cy = (cell / g.nx) % g.ny, cz = cell / (g.nx * g.ny);
  const int64_t x0 = std::max<int64_t>(cx - 1, 0), x1 = std::min(cx + 1, g.nx - 1);
  const uint32_t* start = cells_.starts();
  const uint32_t* items = cells_.items();
  const uint8_t* row_extra = row_has_extra_.data();
  for (int64_t z = std::max<int64_t>(cz - 1, 0); z <= std::min(cz + 1, g.nz - 1); ++z) {
    for (int64_t y = std::max<int64_t>(cy - 1, 0); y <= std::min(cy + 1, g.ny - 1); ++y) {
      const size_t row = static_cast<size_t>(z * g.ny + y);
      const size_t base = row * static_cast<size_t>(g.nx);
      // The cells x0..x1 of a row are adjacent, and so are their entries.
      const uint32_t q0 = start[base + static_cast<size_t>(x0)];
      const uint32_t q1 = start[base + static_cast<size_t>(x1) + 1];
      if (candidates_.size() < ncand + (q1 - q0)) candidates_.resize(2 * (ncand + (q1 - q0)));
      uint32_t* out = candidates_.data();
      size_t n = ncand;
      for (uint32_t q = q0; q < q1; ++q) {
        const uint32_t k = items[q];
        out[n] = k;
        n += k > a;
      }
      ncand = n;
      if (!row_extra[row]) continue;
      for (int64_t x = x0; x <= x1; ++x) {
        for (int32_t e = extra_head_[base + static_cast<size_t>(x)]; e >= 0;) {
          const ExtraNode& node = extra_nodes_[static_cast<size_t>(e)];
          if (node.body > a && node.moves == body_moves_[node.body]) {
            if (candidates_.size() <= ncand) candidates_.resize(2 * ncand + 16);
            candidates_[ncand++] = node.body;
          }
          e = node.next;
        }
      }
    }
  }
  if (candidates_.size() < ncand + large_.size()) candidates_.resize(2 * (ncand + large_.size()));
  for (const uint32_t k : large_) {
    if (k > a) candidates_[ncand++] = k;
  }
  ncand_ = ncand;
}

void ContactGrid::run(Slots& slots, double dt, double beta, std::vector<WorldContact>& out) {
  const size_t m = handle_.size();
  uint64_t tests = 0;
  auto resolve = [&](size_t a, size_t b) {
    const auto pa = xyzr_[a];
    const double dx = xyzr_[b][0] - pa[0], dy = xyzr_[b][1] - pa[1], dz = xyzr_[b][2] - pa[2];
    InternalBody& A = *slots[handle_[a]];
    InternalBody& B = *slots[handle_[b]];
    resolve_pair(A, B, handle_[a], handle_[b], pa[3], xyzr_[b][3], Vec3{dx, dy, dz},
                 dx * dx + dy * dy + dz * dz, dt, beta, out);
    xyzr_[a] = {A.position[0], A.position[1], A.position[2], pa[3]};
    xyzr_[b] = {B.position[0], B.position[1], B.position[2], xyzr_[b][3]};
    relocate(b);
    relocate(a);
  };
  auto overlaps = [&](const std::array<double, 4>& pa, size_t k) {
    ++tests;
    const auto& pk = xyzr_[k];
    const double dx = pk[0] - pa[0], dy = pk[1] - pa[1], dz = pk[2] - pa[2];
    const double rs = pa[3] + pk[3];
    return dx * dx + dy * dy + dz * dz < rs * rs;
  };
  for (size_t a = 0; a + 1 < m; ++a) {
    if (is_large_[a]) {
      // A large body is tested against every later body, in order.
      for (size_t k = a + 1; k < m; ++k) {
        if (overlaps(xyzr_[a], k)) resolve(a, k);
      }
      continue;
    }
    int32_t cell = body_cell_[a];
    if (cell < 0) continue;
    gather(cell, a);
    size_t last = a;
    for (;;) {
      const auto pa = xyzr_[a];
      size_t best = m;
      const uint32_t* cand = candidates_.data();
      for (size_t c = 0; c < ncand_; ++c) {
        const uint32_t k = cand[c];
        if (k <= last || k >= best) continue;
        if (overlaps(pa, k)) best = k;
      }
      if (best == m) break;
      resolve(a, best);
      last = best;
      if (body_cell_[a] != cell) {
        // a left its cell: the later candidates come from its new neighbourhood.
        cell = body_cell_[a];
        if (cell < 0) break;
        gather(cell, a);
      }
    }
  }
  pair_tests = tests;
}

}  // namespace kinetra::world
