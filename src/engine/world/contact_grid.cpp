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
constexpr uint32_t kUnrolled = 4;     // entries of a row tested without a loop
constexpr size_t kSweepBodiesPerContact =
    4;  // the sweep runs below one contact per this many bodies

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

  // Entries: each cell's members in ascending body order, then the bodies outside the grid. A
  // body that a push carries into another cell has its number in its entry voided and is
  // chained to its new cell, each chain node valid only for the body's latest move; so every
  // body is met through exactly one place. Its entry keeps its current position throughout.
  body_cell_.resize(m);
  for (size_t k = 0; k < m; ++k) {
    body_cell_[k] = is_large_[k] ? -1 : shape_.cell(px_[k], py_[k], pz_[k]);
  }
  cells_.build(ncells, m, [&](size_t k) {
    return body_cell_[k] < 0 ? CellLists::kNoCell : static_cast<uint32_t>(body_cell_[k]);
  });
  body_moves_.assign(m, 0);
  body_entry_.resize(m);
  // Rows are read a few entries past their end (see partner).
  entry_.resize(m + kUnrolled);
  number_.assign(m + kUnrolled, 0);
  const uint32_t* items = cells_.items();
  const size_t grid_entries = cells_.entries();
  size_t q = 0;
  auto place = [&](size_t k) {
    body_entry_[k] = static_cast<uint32_t>(q);
    number_[q] = static_cast<uint32_t>(k);
    entry_[q++] = {px_[k], py_[k], pz_[k], r_[k]};
  };
  for (; q < grid_entries;) place(items[q]);
  for (size_t k = 0; k < m; ++k) {
    if (body_cell_[k] < 0) place(k);
  }
  extra_head_.assign(ncells, -1);
  row_has_extra_.assign(static_cast<size_t>(dims[1] * dims[2]), 0);
  extra_nodes_.clear();
  return true;
}

void ContactGrid::set_position(size_t k, const Vec3& p) {
  auto& e = entry_[body_entry_[k]];
  e[0] = p[0], e[1] = p[1], e[2] = p[2];
}

void ContactGrid::relocate(size_t k) {
  if (is_large_[k]) return;
  const size_t q = body_entry_[k];
  const int32_t c = shape_.cell(entry_[q][0], entry_[q][1], entry_[q][2]);
  if (c == body_cell_[k]) return;
  body_cell_[k] = c;
  const uint32_t moves = ++body_moves_[k];
  // Body 0 is never a candidate (candidates come after the body being tested).
  if (moves == 1) number_[q] = 0;
  if (c < 0) return;
  const size_t uc = static_cast<size_t>(c);
  extra_nodes_.push_back({static_cast<uint32_t>(k), moves, extra_head_[uc]});
  extra_head_[uc] = static_cast<int32_t>(extra_nodes_.size() - 1);
  row_has_extra_[uc / static_cast<size_t>(shape_.nx)] = 1;
}

size_t ContactGrid::rows_around(int32_t cell, uint32_t* ranges, bool* extras) const {
  const uint32_t uc = static_cast<uint32_t>(cell), nx = static_cast<uint32_t>(shape_.nx),
                 ny = static_cast<uint32_t>(shape_.ny), nz = static_cast<uint32_t>(shape_.nz);
  const uint32_t cx = uc % nx, cy = (uc / nx) % ny, cz = uc / nx / ny;
  const uint32_t x0 = cx > 0 ? cx - 1 : 0, x1 = cx + 1 < nx ? cx + 1 : cx;
  const uint32_t* start = cells_.starts();
  size_t n = 0;
  bool any = false;
  // The cells x0..x1 of a row are adjacent, and so are their entries.
  for (uint32_t z = cz > 0 ? cz - 1 : 0; z <= cz + 1 && z < nz; ++z) {
    for (uint32_t y = cy > 0 ? cy - 1 : 0; y <= cy + 1 && y < ny; ++y) {
      const size_t row = static_cast<size_t>(z) * ny + y;
      ranges[2 * n] = start[row * nx + x0];
      ranges[2 * n + 1] = start[row * nx + x1 + 1];
      ++n;
      any |= row_has_extra_[row] != 0;
    }
  }
  *extras = any;
  return n;
}

namespace {

/// Calls hit(q) for each entry q in [lo, hi) whose sphere overlaps pa, in order. The first
/// entries are tested without branches (rows are short and of varying length, and loops over
/// them mispredict their exits); this reads up to kUnrolled entries past hi.
template <class Hit>
[[gnu::always_inline]] inline uint64_t overlaps_in(const std::array<double, 4>* entry,
                                                   const std::array<double, 4>& pa, uint32_t lo,
                                                   uint32_t hi, Hit&& hit) {
  auto test = [&](uint32_t q) {
    const double dx = entry[q][0] - pa[0], dy = entry[q][1] - pa[1], dz = entry[q][2] - pa[2];
    const double rs = pa[3] + entry[q][3];
    return dx * dx + dy * dy + dz * dz < rs * rs;
  };
  const uint32_t len = hi - lo;
  const unsigned found = (test(lo) & (len > 0)) | (test(lo + 1) & (len > 1)) << 1 |
                         (test(lo + 2) & (len > 2)) << 2 | (test(lo + 3) & (len > 3)) << 3;
  if (found) {
    for (uint32_t j = 0; j < kUnrolled; ++j) {
      if (found >> j & 1) hit(lo + j);
    }
  }
  for (uint32_t q = lo + kUnrolled; q < hi; ++q) {
    if (test(q)) hit(q);
  }
  return len;
}

}  // namespace

void ContactGrid::sweep() {
  const size_t m = handle_.size();
  first_.assign(m, static_cast<uint32_t>(m));
  stale_.assign(m, 0);
  const uint32_t nx = static_cast<uint32_t>(shape_.nx), ny = static_cast<uint32_t>(shape_.ny),
                 nz = static_cast<uint32_t>(shape_.nz);
  const uint32_t* start = cells_.starts();
  const uint32_t* number = number_.data();
  const std::array<double, 4>* entry = entry_.data();
  uint64_t tests = 0;
  // Each pair of neighbouring cells once: the cell itself (later entries), then the 13 cells
  // after it in (z, y, x) order, as up to five runs of adjacent cells.
  for (uint32_t z = 0; z < nz; ++z) {
    for (uint32_t y = 0; y < ny; ++y) {
      const size_t row = static_cast<size_t>(z) * ny + y;
      for (uint32_t x = 0; x < nx; ++x) {
        const size_t c = row * nx + x;
        const uint32_t s = start[c], e = start[c + 1];
        if (s == e) continue;
        const uint32_t x0 = x > 0 ? x - 1 : 0, x1 = x + 1 < nx ? x + 1 : x;
        uint32_t runs[8];
        size_t nruns = 0;
        auto run_of = [&](uint32_t zz, uint32_t yy) {
          const size_t r = static_cast<size_t>(zz) * ny + yy;
          runs[2 * nruns] = start[r * nx + x0];
          runs[2 * nruns + 1] = start[r * nx + x1 + 1];
          ++nruns;
        };
        if (y + 1 < ny) run_of(z, y + 1);
        if (z + 1 < nz) {
          for (uint32_t yy = y > 0 ? y - 1 : 0; yy <= y + 1 && yy < ny; ++yy) run_of(z + 1, yy);
        }
        const uint32_t own_end = start[c + (x + 1 < nx ? 2 : 1)];  // this cell and the next
        for (uint32_t q = s; q < e; ++q) {
          const uint32_t kq = number[q];
          auto hit = [&](uint32_t p) {
            const uint32_t kp = number[p];
            const uint32_t lo = std::min(kq, kp), hi = std::max(kq, kp);
            first_[lo] = std::min(first_[lo], hi);
          };
          tests += overlaps_in(entry, entry[q], q + 1, own_end, hit);
          for (size_t i = 0; i < nruns; ++i) {
            tests += overlaps_in(entry, entry[q], runs[2 * i], runs[2 * i + 1], hit);
          }
        }
      }
    }
  }
  tests_ += tests;
}

void ContactGrid::mark_between(int32_t cell, size_t a, size_t b) {
  uint32_t ranges[18];
  bool extras;
  const size_t n = rows_around(cell, ranges, &extras);
  const uint32_t* number = number_.data();
  uint8_t* stale = stale_.data();
  for (size_t i = 0; i < n; ++i) {
    for (uint32_t q = ranges[2 * i]; q < ranges[2 * i + 1]; ++q) {
      const size_t k = number[q];
      stale[k] |= static_cast<uint8_t>((k > a) & (k < b));
    }
  }
}

size_t ContactGrid::partner(size_t a, int32_t cell, size_t last) {
  const size_t m = handle_.size();
  const auto pa = entry_[body_entry_[a]];
  uint32_t ranges[18];
  bool extras;
  const size_t nranges = rows_around(cell, ranges, &extras);
  const uint32_t* number = number_.data();
  const std::array<double, 4>* entry = entry_.data();
  size_t best = m;
  uint64_t tests = 0;
  for (size_t i = 0; i < nranges; ++i) {
    // Without branches for the first four entries of a row (most rows have no more): about half
    // the entries come before a, in no predictable pattern, and short loops of varying length
    // mispredict their exits.
    const uint32_t q0 = ranges[2 * i], len = ranges[2 * i + 1] - q0;
    auto one = [&](uint32_t q, bool valid) {
      const size_t k = number[q];
      const double dx = entry[q][0] - pa[0], dy = entry[q][1] - pa[1], dz = entry[q][2] - pa[2];
      const double rs = pa[3] + entry[q][3];
      const bool above = valid & (k > last);
      tests += above;
      const bool hit = above & (k < best) & (dx * dx + dy * dy + dz * dz < rs * rs);
      best = hit ? k : best;
    };
    one(q0, len > 0);
    one(q0 + 1, len > 1);
    one(q0 + 2, len > 2);
    one(q0 + 3, len > 3);
    if (len > kUnrolled) {
      for (uint32_t q = q0 + kUnrolled; q < q0 + len; ++q) one(q, true);
    }
  }
  auto test = [&](uint32_t k) {
    ++tests;
    const auto& pk = entry[body_entry_[k]];
    const double dx = pk[0] - pa[0], dy = pk[1] - pa[1], dz = pk[2] - pa[2];
    const double rs = pa[3] + pk[3];
    if (dx * dx + dy * dy + dz * dz < rs * rs) best = k;
  };
  if (extras) {
    const Shape& g = shape_;
    const int64_t cx = cell % g.nx, cy = (cell / g.nx) % g.ny, cz = cell / (g.nx * g.ny);
    const int64_t x0 = std::max<int64_t>(cx - 1, 0), x1 = std::min(cx + 1, g.nx - 1);
    for (int64_t z = std::max<int64_t>(cz - 1, 0); z <= std::min(cz + 1, g.nz - 1); ++z) {
      for (int64_t y = std::max<int64_t>(cy - 1, 0); y <= std::min(cy + 1, g.ny - 1); ++y) {
        const size_t row = static_cast<size_t>(z * g.ny + y);
        if (!row_has_extra_[row]) continue;
        for (int64_t x = x0; x <= x1; ++x) {
          const size_t c = row * static_cast<size_t>(g.nx) + static_cast<size_t>(x);
          for (int32_t e = extra_head_[c]; e >= 0;) {
            const ExtraNode& node = extra_nodes_[static_cast<size_t>(e)];
            if (node.body > last && node.body < best && node.moves == body_moves_[node.body]) {
              test(node.body);
            }
            e = node.next;
          }
        }
      }
    }
  }
  for (const uint32_t k : large_) {
    if (k > last && k < best) test(k);
  }
  // Candidates are counted at a's first search only, as the reference meets each of them once.
  if (last == a) tests_ += tests;
  return best;
}

// A body that is not stale at its turn sees, in its neighbourhood, only bodies above it that
// have not moved since the build (any that moved marked it), and has not moved itself: its
// first search would meet exactly what the sweep met, so its first grid partner is first_.
// Only the large bodies, which move without marking, are tested again.
void ContactGrid::run(Slots& slots, double dt, double beta, std::vector<WorldContact>& out) {
  const size_t m = handle_.size();
  const size_t contacts_before = out.size();
  tests_ = 0;
  // The sweep pays when few bodies go stale, that is when contacts are few; the last step's
  // count is the guess (a choice of speed only: both ways give the same bits).
  const bool swept = contacts_last_ < m / kSweepBodiesPerContact;
  if (swept) {
    sweep();
  } else {
    stale_.assign(m, 1);
  }
  auto resolve = [&](size_t a, size_t b) {
    const auto pa = entry_[body_entry_[a]], pb = entry_[body_entry_[b]];
    const double dx = pb[0] - pa[0], dy = pb[1] - pa[1], dz = pb[2] - pa[2];
    InternalBody& A = *slots[handle_[a]];
    InternalBody& B = *slots[handle_[b]];
    resolve_pair(A, B, handle_[a], handle_[b], pa[3], pb[3], Vec3{dx, dy, dz},
                 dx * dx + dy * dy + dz * dz, dt, beta, out);
    set_position(a, A.position);
    set_position(b, B.position);
    stale_[a] = 1;
    const int32_t before = body_cell_[b];
    const bool moved = B.position[0] != pb[0] || B.position[1] != pb[1] || B.position[2] != pb[2];
    relocate(b);
    relocate(a);
    if (!swept || !moved || is_large_[b]) return;
    stale_[b] = 1;
    if (before >= 0) mark_between(before, a, b);
    if (body_cell_[b] != before && body_cell_[b] >= 0) mark_between(body_cell_[b], a, b);
  };
  for (size_t a = 0; a + 1 < m; ++a) {
    if (is_large_[a]) {
      // A large body is tested against every later body, in order.
      for (size_t k = a + 1; k < m; ++k) {
        ++tests_;
        const auto pa = entry_[body_entry_[a]];
        const auto& pk = entry_[body_entry_[k]];
        const double dx = pk[0] - pa[0], dy = pk[1] - pa[1], dz = pk[2] - pa[2];
        const double rs = pa[3] + pk[3];
        if (dx * dx + dy * dy + dz * dz < rs * rs) resolve(a, k);
      }
      continue;
    }
    int32_t cell = body_cell_[a];
    if (cell < 0) continue;
    size_t b;
    if (!stale_[a]) {
      b = first_[a];
      const auto pa = entry_[body_entry_[a]];
      for (const uint32_t k : large_) {
        if (k <= a || k >= b) continue;
        ++tests_;
        const auto& pk = entry_[body_entry_[k]];
        const double dx = pk[0] - pa[0], dy = pk[1] - pa[1], dz = pk[2] - pa[2];
        const double rs = pa[3] + pk[3];
        if (dx * dx + dy * dy + dz * dz < rs * rs) b = k;
      }
    } else {
      b = partner(a, cell, a);
    }
    while (b != m) {
      resolve(a, b);
      cell = body_cell_[a];
      if (cell < 0) break;
      b = partner(a, cell, b);
    }
  }
  pair_tests = tests_;
  contacts_last_ = out.size() - contacts_before;
}

}  // namespace kinetra::world
