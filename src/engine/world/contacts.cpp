// The contact phase. Its result is defined by the plain loop over all pairs (i < j, both
// ascending), each overlapping pair resolved at once so that later pairs see what it moved. The
// faster paths give the same bits: a non-overlap test has no effect, so skipping pairs that
// provably do not overlap at the moment of their test, and running the test itself over a flat copy
// of the positions, changes nothing as long as overlapping pairs are met in the same order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/world/physics_world.hpp"

namespace kinetra::world {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

/// Answers one overlapping pair (A = lower handle) and records its contact.
void resolve_pair(InternalBody& A, InternalBody& B, uint32_t ha, uint32_t hb, double ra, double rb,
                  const Vec3& d, double dist2, double dt, double beta,
                  std::vector<WorldContact>& out) {
  const double dist = std::sqrt(dist2);
  const Vec3 n = dist > 1e-12 ? Vec3{d[0] / dist, d[1] / dist, d[2] / dist} : Vec3{0.0, 1.0, 0.0};
  const double depth = ra + rb - dist;
  const double vn = dot(sub(A.velocity, B.velocity), n);
  const double wa = (A.mass > 0.0 && !A.is_static) ? 1.0 / A.mass : 0.0;
  const double wb = (B.mass > 0.0 && !B.is_static) ? 1.0 / B.mass : 0.0;
  const double e = (A.restitution + B.restitution) / 2.0;
  const double mu = (A.friction + B.friction) / 2.0;
  double jn = 0.0;
  if (vn > 0.0 && wa + wb > 1e-12) jn = -(1.0 + e) * vn / (wa + wb);
  const double c = beta * depth / std::fmax(dt, 1e-6);

  WorldContact w;
  w.contact_point = add(A.position, scale(n, ra));
  w.normal = n;
  w.depth = depth;
  w.friction = mu;
  w.restitution = e;
  w.impulse = jn;
  w.body_a = ha;
  w.body_b = hb;
  out.push_back(w);

  if (!A.is_static && !A.sleeping && A.mass > 0.0) {
    const double dv = jn / A.mass, dp = c / A.mass * dt;
    for (int k = 0; k < 3; ++k) {
      A.velocity[k] = A.velocity[k] + dv * n[k];
      A.position[k] = A.position[k] - dp * n[k];
    }
  }
  if (!B.is_static && !B.sleeping && B.mass > 0.0) {
    const double dv = jn / B.mass, dp = c / B.mass * dt;
    for (int k = 0; k < 3; ++k) {
      B.velocity[k] = B.velocity[k] - dv * n[k];
      B.position[k] = B.position[k] + dp * n[k];
    }
  }
}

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
constexpr double kLargeRadius =
    4.0;  // radius over the median from which a sphere stays out of the grid

}  // namespace

void PyPhysicsWorld::find_contacts(double dt) {
  contacts_.clear();
  scratch_.pair_tests = 0;
  scratch_.used_grid = false;
  if (path_ == ContactPath::Reference) {
    contacts_reference(dt);
    return;
  }
  load_scratch();
  if (path_ != ContactPath::Scan && contacts_grid(dt)) {
    scratch_.used_grid = true;
    return;
  }
  contacts_scan(dt);
}

void PyPhysicsWorld::contacts_reference(double dt) {
  const double beta = config_.baumgarte_factor;
  const size_t n = slots_.size();
  // The first sphere of a body cannot change during the phase; look it up once.
  std::vector<double>& radius = scratch_.radius_of_slot;
  radius.assign(n, kNaN);
  std::vector<uint8_t>& has_sphere = scratch_.has_sphere_of_slot;
  has_sphere.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!slots_[i]) continue;
    if (auto r = slots_[i]->first_sphere_radius()) {
      radius[i] = *r;
      has_sphere[i] = 1;
    }
  }
  uint64_t tests = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!slots_[i] || !has_sphere[i] || radius[i] <= 0.0) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (!slots_[j] || !has_sphere[j] || radius[j] <= 0.0) continue;
      InternalBody& A = *slots_[i];
      InternalBody& B = *slots_[j];
      const double ra = radius[i], rb = radius[j];
      const Vec3 d = sub(B.position, A.position);
      const double dist2 = dot(d, d);
      ++tests;
      if (!(dist2 < (ra + rb) * (ra + rb))) continue;
      resolve_pair(A, B, static_cast<uint32_t>(i), static_cast<uint32_t>(j), ra, rb, d, dist2, dt,
                   beta, contacts_);
    }
  }
  scratch_.pair_tests = tests;
}

void PyPhysicsWorld::load_scratch() {
  ContactScratch& s = scratch_;
  s.handle.clear();
  s.px.clear();
  s.py.clear();
  s.pz.clear();
  s.r.clear();
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i]) continue;
    auto r = slots_[i]->first_sphere_radius();
    // A radius <= 0 is passed over; a NaN radius never passes the overlap test. Neither can take
    // part in a contact, so neither needs a place in the copy.
    if (!r || !(*r > 0.0)) continue;
    const Vec3& p = slots_[i]->position;
    s.handle.push_back(static_cast<uint32_t>(i));
    s.px.push_back(p[0]);
    s.py.push_back(p[1]);
    s.pz.push_back(p[2]);
    s.r.push_back(*r);
  }
}

namespace {

#if defined(__GNUC__)
typedef double V2 __attribute__((vector_size(16)));
typedef long long M2 __attribute__((vector_size(16)));
inline V2 load2(const double* p) {
  V2 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
#endif

/// Index of the first k in [from, m) whose sphere overlaps the sphere (x, y, z, r), or m.
/// Blocks of eight are tested without branches, two lanes at a time; lane arithmetic is the
/// scalar arithmetic, so a block finds exactly the pairs that the scalar test finds.
size_t first_overlap_sse2(const double* px, const double* py, const double* pz, const double* pr,
                          size_t from, size_t m, double x, double y, double z, double r) {
  size_t k = from;
#if defined(__GNUC__)
  for (; k + 8 <= m; k += 8) {
    M2 hit = {0, 0};
    for (size_t q = k; q < k + 8; q += 2) {
      const V2 dx = load2(px + q) - x, dy = load2(py + q) - y, dz = load2(pz + q) - z;
      const V2 rs = r + load2(pr + q);
      hit |= (dx * dx + dy * dy + dz * dz < rs * rs);
    }
    if (hit[0] | hit[1]) break;
  }
#endif
  for (; k < m; ++k) {
    const double dx = px[k] - x, dy = py[k] - y, dz = pz[k] - z;
    const double rs = r + pr[k];
    if (dx * dx + dy * dy + dz * dz < rs * rs) return k;
  }
  return m;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same with four lanes where the processor has them. Only plain IEEE adds, subtractions,
// products and comparisons are used (no fused multiply-add), so the results are those of the
// scalar test.
typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));

__attribute__((target("avx2"))) size_t first_overlap_avx2(const double* px, const double* py,
                                                          const double* pz, const double* pr,
                                                          size_t from, size_t m, double x, double y,
                                                          double z, double r) {
  size_t k = from;
  for (; k + 16 <= m; k += 16) {
    M4 hit = {0, 0, 0, 0};
    for (size_t q = k; q < k + 16; q += 4) {
      V4 vx, vy, vz, vr;
      std::memcpy(&vx, px + q, sizeof vx);
      std::memcpy(&vy, py + q, sizeof vy);
      std::memcpy(&vz, pz + q, sizeof vz);
      std::memcpy(&vr, pr + q, sizeof vr);
      const V4 dx = vx - x, dy = vy - y, dz = vz - z;
      const V4 rs = r + vr;
      hit |= (dx * dx + dy * dy + dz * dz < rs * rs);
    }
    if (hit[0] | hit[1] | hit[2] | hit[3]) break;
  }
  for (; k < m; ++k) {
    const double dx = px[k] - x, dy = py[k] - y, dz = pz[k] - z;
    const double rs = r + pr[k];
    if (dx * dx + dy * dy + dz * dz < rs * rs) return k;
  }
  return m;
}
#endif

size_t first_overlap(const double* px, const double* py, const double* pz, const double* pr,
                     size_t from, size_t m, double x, double y, double z, double r) {
#if defined(__GNUC__) && defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return first_overlap_avx2(px, py, pz, pr, from, m, x, y, z, r);
#endif
  return first_overlap_sse2(px, py, pz, pr, from, m, x, y, z, r);
}

}  // namespace

void PyPhysicsWorld::contacts_scan(double dt) {
  ContactScratch& s = scratch_;
  const double beta = config_.baumgarte_factor;
  const size_t m = s.handle.size();
  for (size_t a = 0; a + 1 < m; ++a) {
    size_t from = a + 1;
    while (from < m) {
      const size_t b = first_overlap(s.px.data(), s.py.data(), s.pz.data(), s.r.data(), from, m,
                                     s.px[a], s.py[a], s.pz[a], s.r[a]);
      if (b == m) break;
      InternalBody& A = *slots_[s.handle[a]];
      InternalBody& B = *slots_[s.handle[b]];
      const Vec3 d{s.px[b] - s.px[a], s.py[b] - s.py[a], s.pz[b] - s.pz[a]};
      resolve_pair(A, B, s.handle[a], s.handle[b], s.r[a], s.r[b], d, dot(d, d), dt, beta,
                   contacts_);
      s.px[a] = A.position[0], s.py[a] = A.position[1], s.pz[a] = A.position[2];
      s.px[b] = B.position[0], s.py[b] = B.position[1], s.pz[b] = B.position[2];
      from = b + 1;
    }
    s.pair_tests += m - a - 1;
  }
}

namespace {

struct GridShape {
  double ox, oy, oz, inv_s;
  int64_t nx, ny, nz;

  static int64_t coord(double x, double o, double inv_s, int64_t n) {
    const double u = std::floor((x - o) * inv_s);
    if (!(u >= 0.0)) return 0;
    if (u > static_cast<double>(n - 1)) return n - 1;
    return static_cast<int64_t>(u);
  }
  /// Cell of a position, or -1 when a coordinate is not finite: such a body fails every overlap
  /// test (its differences are infinite or NaN, and every (r1 + r2)^2 is finite here).
  int32_t cell(double x, double y, double z) const {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return -1;
    const int64_t cx = coord(x, ox, inv_s, nx), cy = coord(y, oy, inv_s, ny),
                  cz = coord(z, oz, inv_s, nz);
    return static_cast<int32_t>((cz * ny + cy) * nx + cx);
  }
};

}  // namespace

bool PyPhysicsWorld::contacts_grid(double dt) {
  ContactScratch& s = scratch_;
  const size_t m = s.handle.size();
  if (m < 2 || m > static_cast<size_t>(INT32_MAX) / 4) return false;  // cell indices are int32
  if (path_ == ContactPath::Auto && m < kGridMinBodies) return false;

  // Spheres much larger than the typical one stay out of the grid (its cells would have to be
  // as large as they are): every other body is tested against them explicitly. At most `lmax`
  // of them, so that this stays cheap; the grid's cells grow instead.
  const size_t lmax = std::max<size_t>(8, m / 64);
  s.radius_sorted.assign(s.r.begin(), s.r.end());
  auto nth = [&](size_t i) {
    std::nth_element(s.radius_sorted.begin(), s.radius_sorted.begin() + static_cast<ptrdiff_t>(i),
                     s.radius_sorted.end());
    return s.radius_sorted[i];
  };
  double large_from = kLargeRadius * nth(m / 2);
  if (m > lmax) large_from = std::max(large_from, nth(m - 1 - lmax));
  s.large.clear();
  s.is_large.assign(m, 0);
  double rmax = 0.0;
  for (size_t k = 0; k < m; ++k) {
    if (!(s.r[k] <= large_from)) {
      s.is_large[k] = 1;
      s.large.push_back(static_cast<uint32_t>(k));
    } else {
      rmax = std::max(rmax, s.r[k]);
    }
  }
  if (!(rmax >= kMinRadius && rmax <= kMaxRadius)) return false;

  // Bounding box of the finite positions of the bodies in the grid.
  double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  size_t finite = 0;
  for (size_t k = 0; k < m; ++k) {
    const double p[3] = {s.px[k], s.py[k], s.pz[k]};
    if (s.is_large[k] || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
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
  if (path_ == ContactPath::Auto && dims[0] * dims[1] * dims[2] < 27) return false;

  GridShape g{lo[0], lo[1], lo[2], 1.0 / edge, dims[0], dims[1], dims[2]};
  const size_t ncells = static_cast<size_t>(dims[0] * dims[1] * dims[2]);

  // Cells as compressed rows, filled in ascending body order. A body that a push carries into
  // another cell has its row entry overwritten by 0 (body 0 is never a candidate: candidates
  // come after the body being tested) and is chained to its new cell, each chain entry valid
  // only for the body's latest move; so every body has exactly one valid entry.
  s.body_cell.resize(m);
  s.body_moves.assign(m, 0);
  s.body_entry.assign(m, UINT32_MAX);  // no entry for a body outside the grid
  s.cell_start.assign(ncells + 1, 0);
  for (size_t k = 0; k < m; ++k) {
    s.body_cell[k] = s.is_large[k] ? -1 : g.cell(s.px[k], s.py[k], s.pz[k]);
    if (s.body_cell[k] >= 0) ++s.cell_start[static_cast<size_t>(s.body_cell[k]) + 1];
  }
  for (size_t c = 0; c < ncells; ++c) s.cell_start[c + 1] += s.cell_start[c];
  s.cell_fill.assign(s.cell_start.begin(), s.cell_start.end() - 1);
  s.cell_items.resize(s.cell_start[ncells]);
  for (size_t k = 0; k < m; ++k) {
    if (s.body_cell[k] >= 0) {
      const uint32_t q = s.cell_fill[static_cast<size_t>(s.body_cell[k])]++;
      s.cell_items[q] = static_cast<uint32_t>(k);
      s.body_entry[k] = q;
    }
  }
  s.extra_head.assign(ncells, -1);
  s.row_has_extra.assign(static_cast<size_t>(dims[1] * dims[2]), 0);
  s.extra_nodes.clear();
  s.xyzr.resize(m);
  for (size_t k = 0; k < m; ++k) s.xyzr[k] = {s.px[k], s.py[k], s.pz[k], s.r[k]};

  auto relocate = [&](size_t k) {
    if (s.is_large[k]) return;
    const auto& p = s.xyzr[k];
    const int32_t c = g.cell(p[0], p[1], p[2]);
    if (c == s.body_cell[k]) return;
    s.body_cell[k] = c;
    const uint32_t moves = ++s.body_moves[k];
    if (moves == 1 && s.body_entry[k] < s.cell_items.size()) s.cell_items[s.body_entry[k]] = 0;
    if (c < 0) return;
    const size_t uc = static_cast<size_t>(c);
    s.extra_nodes.push_back({static_cast<uint32_t>(k), moves, s.extra_head[uc]});
    s.extra_head[uc] = static_cast<int32_t>(s.extra_nodes.size() - 1);
    s.row_has_extra[uc / static_cast<size_t>(g.nx)] = 1;
  };
  // Bodies after `a` in the 27 cells around `cell`, then the large ones after `a` (unordered;
  // each at most once), into s.candidates[0, ncand). Local copies of the arrays keep the loops
  // in registers.
  size_t ncand = 0;
  auto gather = [&](int32_t cell, size_t a) {
    ncand = 0;
    const int64_t cx = cell % g.nx, cy = (cell / g.nx) % g.ny, cz = cell / (g.nx * g.ny);
    const int64_t x0 = std::max<int64_t>(cx - 1, 0), x1 = std::min(cx + 1, g.nx - 1);
    const uint32_t* start = s.cell_start.data();
    const uint32_t* items = s.cell_items.data();
    const uint8_t* row_extra = s.row_has_extra.data();
    for (int64_t z = std::max<int64_t>(cz - 1, 0); z <= std::min(cz + 1, g.nz - 1); ++z) {
      for (int64_t y = std::max<int64_t>(cy - 1, 0); y <= std::min(cy + 1, g.ny - 1); ++y) {
        const size_t row = static_cast<size_t>(z * g.ny + y);
        const size_t base = row * static_cast<size_t>(g.nx);
        // The cells x0..x1 of a row are adjacent, and so are their entries.
        const uint32_t q0 = start[base + static_cast<size_t>(x0)];
        const uint32_t q1 = start[base + static_cast<size_t>(x1) + 1];
        if (s.candidates.size() < ncand + (q1 - q0)) s.candidates.resize(2 * (ncand + (q1 - q0)));
        uint32_t* out = s.candidates.data();
        size_t n = ncand;
        for (uint32_t q = q0; q < q1; ++q) {
          const uint32_t k = items[q];
          out[n] = k;
          n += k > a;
        }
        ncand = n;
        if (!row_extra[row]) continue;
        for (int64_t x = x0; x <= x1; ++x) {
          for (int32_t e = s.extra_head[base + static_cast<size_t>(x)]; e >= 0;) {
            const ContactScratch::ExtraNode& node = s.extra_nodes[static_cast<size_t>(e)];
            if (node.body > a && node.moves == s.body_moves[node.body]) {
              if (s.candidates.size() <= ncand) s.candidates.resize(2 * ncand + 16);
              s.candidates[ncand++] = node.body;
            }
            e = node.next;
          }
        }
      }
    }
    if (s.candidates.size() < ncand + s.large.size()) {
      s.candidates.resize(2 * (ncand + s.large.size()));
    }
    for (const uint32_t k : s.large) {
      if (k > a) s.candidates[ncand++] = k;
    }
  };

  // For each body a in order, the reference meets, after the last contact partner `last`, the
  // lowest-numbered b > last that overlaps a under the current positions. Between two contacts
  // only a and its partner move, so that b is the lowest overlapping candidate above `last`.
  const double beta = config_.baumgarte_factor;
  uint64_t tests = 0;
  auto resolve = [&](size_t a, size_t b) {
    const auto pa = s.xyzr[a];
    const double dx = s.xyzr[b][0] - pa[0], dy = s.xyzr[b][1] - pa[1], dz = s.xyzr[b][2] - pa[2];
    InternalBody& A = *slots_[s.handle[a]];
    InternalBody& B = *slots_[s.handle[b]];
    resolve_pair(A, B, s.handle[a], s.handle[b], pa[3], s.xyzr[b][3], Vec3{dx, dy, dz},
                 dx * dx + dy * dy + dz * dz, dt, beta, contacts_);
    s.xyzr[a] = {A.position[0], A.position[1], A.position[2], pa[3]};
    s.xyzr[b] = {B.position[0], B.position[1], B.position[2], s.xyzr[b][3]};
    relocate(b);
    relocate(a);
  };
  auto overlaps = [&](const std::array<double, 4>& pa, size_t k) {
    ++tests;
    const auto& pk = s.xyzr[k];
    const double dx = pk[0] - pa[0], dy = pk[1] - pa[1], dz = pk[2] - pa[2];
    const double rs = pa[3] + pk[3];
    return dx * dx + dy * dy + dz * dz < rs * rs;
  };
  for (size_t a = 0; a + 1 < m; ++a) {
    if (s.is_large[a]) {
      // A large body is tested against every later body, in order.
      for (size_t k = a + 1; k < m; ++k) {
        if (overlaps(s.xyzr[a], k)) resolve(a, k);
      }
      continue;
    }
    int32_t cell = s.body_cell[a];
    if (cell < 0) continue;
    gather(cell, a);
    size_t last = a;
    for (;;) {
      const auto pa = s.xyzr[a];
      size_t best = m;
      const uint32_t* cand = s.candidates.data();
      for (size_t c = 0; c < ncand; ++c) {
        const uint32_t k = cand[c];
        if (k <= last || k >= best) continue;
        if (overlaps(pa, k)) best = k;
      }
      if (best == m) break;
      resolve(a, best);
      last = best;
      if (s.body_cell[a] != cell) {
        // a left its cell: the later candidates come from its new neighbourhood.
        cell = s.body_cell[a];
        if (cell < 0) break;
        gather(cell, a);
      }
    }
  }
  s.pair_tests = tests;
  return true;
}

}  // namespace kinetra::world
