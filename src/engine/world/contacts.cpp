// The contact phase. Its result is defined by the plain loop over all pairs (i < j, both
// ascending), each overlapping pair resolved at once so that later pairs see what it moved. The
// faster paths give the same bits: a non-overlap test has no effect, so skipping pairs that
// provably do not overlap at the moment of their test, and running the test itself over a flat copy
// of the positions, changes nothing as long as overlapping pairs are met in the same order.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/common/simd.hpp"
#include "engine/world/contact_grid.hpp"
#include "engine/world/contact_pair.hpp"

namespace kinetra::world {

void PyPhysicsWorld::find_contacts(double dt) {
  contacts_.clear();
  ContactGrid& g = *grid_;
  const double beta = config_.baumgarte_factor;
  g.pair_tests = 0;
  g.used_grid = false;
  if (path_ == ContactPath::Reference) {
    g.reference(slots_, dt, beta, contacts_);
    return;
  }
  g.load(slots_);
  if (path_ != ContactPath::Scan && g.build(path_)) {
    g.used_grid = true;
    g.run(slots_, dt, beta, contacts_);
    return;
  }
  g.scan(slots_, dt, beta, contacts_);
}

uint64_t PyPhysicsWorld::last_pair_tests() const { return grid_->pair_tests; }
bool PyPhysicsWorld::last_used_grid() const { return grid_->used_grid; }

void ContactGrid::reference(Slots& slots, double dt, double beta, std::vector<WorldContact>& out) {
  const size_t n = slots.size();
  // Gathered once: the same lookups as every pair would make.
  std::vector<double>& radius = radius_of_slot_;
  radius.assign(n, std::numeric_limits<double>::quiet_NaN());
  std::vector<uint8_t>& has_sphere = has_sphere_of_slot_;
  has_sphere.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    if (!slots[i] || !slots[i]->has_sphere) continue;
    radius[i] = slots[i]->sphere_radius;
    has_sphere[i] = 1;
  }
  uint64_t tests = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!slots[i] || !has_sphere[i] || radius[i] <= 0.0) continue;
    for (size_t j = i + 1; j < n; ++j) {
      if (!slots[j] || !has_sphere[j] || radius[j] <= 0.0) continue;
      InternalBody& A = *slots[i];
      InternalBody& B = *slots[j];
      const double ra = radius[i], rb = radius[j];
      const Vec3 d = sub(B.position, A.position);
      const double dist2 = dot(d, d);
      ++tests;
      if (!(dist2 < (ra + rb) * (ra + rb))) continue;
      resolve_pair(A, B, static_cast<uint32_t>(i), static_cast<uint32_t>(j), ra, rb, d, dist2, dt,
                   beta, out);
    }
  }
  pair_tests = tests;
}

void ContactGrid::load(const Slots& slots) {
  handle_.clear();
  px_.clear();
  py_.clear();
  pz_.clear();
  r_.clear();
  loaded_.clear();
  makes_.clear();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const InternalBody& b = *slots[i];
    // A radius <= 0 is passed over; a NaN radius never passes the overlap test. Neither can take
    // part in a contact, so neither needs a place in the copy.
    if (!b.has_sphere || !(b.sphere_radius > 0.0)) continue;
    handle_.push_back(static_cast<uint32_t>(i));
    px_.push_back(b.position[0]);
    py_.push_back(b.position[1]);
    pz_.push_back(b.position[2]);
    r_.push_back(b.sphere_radius);
    // Alike when every bit is (the answer then reads the same values).
    const Make make{b.mass, b.restitution, b.friction, b.is_static, b.sleeping};
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    const auto alike = [&](const Make& o) {
      return same(o.mass, make.mass) && same(o.restitution, make.restitution) &&
             same(o.friction, make.friction) && o.is_static == make.is_static &&
             o.sleeping == make.sleeping;
    };
    if (makes_.empty() || !alike(makes_.back())) makes_.push_back(make);
    loaded_.push_back({{b.position[0], b.position[1], b.position[2], b.sphere_radius},
                       b.velocity,
                       static_cast<uint32_t>(loaded_.size()),
                       static_cast<uint32_t>(makes_.size() - 1)});
  }
}

namespace {

typedef double V8 __attribute__((vector_size(64)));
typedef long long M8 __attribute__((vector_size(64)));

/// Index of the first k in [from, m) whose sphere overlaps the sphere (x, y, z, r), or m.
/// Blocks of sixteen are tested without branches, eight lanes at a time; lane arithmetic is the
/// scalar arithmetic (plain IEEE operations, no fused multiply-add), so a block finds exactly the
/// pairs that the scalar test finds.
[[gnu::always_inline]] inline size_t first_overlap_body(const double* px, const double* py,
                                                        const double* pz, const double* pr,
                                                        size_t from, size_t m, double x, double y,
                                                        double z, double r) {
  size_t k = from;
  for (; k + 16 <= m; k += 16) {
    M8 hit = {};
    for (size_t q = k; q < k + 16; q += 8) {
      V8 vx, vy, vz, vr;
      std::memcpy(&vx, px + q, sizeof vx);
      std::memcpy(&vy, py + q, sizeof vy);
      std::memcpy(&vz, pz + q, sizeof vz);
      std::memcpy(&vr, pr + q, sizeof vr);
      const V8 dx = vx - x, dy = vy - y, dz = vz - z;
      const V8 rs = r + vr;
      hit |= (dx * dx + dy * dy + dz * dz < rs * rs);
    }
    long long any = 0;
    for (int l = 0; l < 8; ++l) any |= hit[l];
    if (any) break;
  }
  for (; k < m; ++k) {
    const double dx = px[k] - x, dy = py[k] - y, dz = pz[k] - z;
    const double rs = r + pr[k];
    if (dx * dx + dy * dy + dz * dz < rs * rs) return k;
  }
  return m;
}

KINETRA_SIMD_DISPATCH(size_t, first_overlap, first_overlap_body,
                      (const double* px, const double* py, const double* pz, const double* pr,
                       size_t from, size_t m, double x, double y, double z, double r),
                      (px, py, pz, pr, from, m, x, y, z, r))

}  // namespace

void ContactGrid::scan(Slots& slots, double dt, double beta, std::vector<WorldContact>& out) {
  const size_t m = handle_.size();
  for (size_t a = 0; a + 1 < m; ++a) {
    size_t from = a + 1;
    while (from < m) {
      const size_t b = first_overlap(px_.data(), py_.data(), pz_.data(), r_.data(), from, m, px_[a],
                                     py_[a], pz_[a], r_[a]);
      if (b == m) break;
      InternalBody& A = *slots[handle_[a]];
      InternalBody& B = *slots[handle_[b]];
      const Vec3 d{px_[b] - px_[a], py_[b] - py_[a], pz_[b] - pz_[a]};
      resolve_pair(A, B, handle_[a], handle_[b], r_[a], r_[b], d, dot(d, d), dt, beta, out);
      px_[a] = A.position[0], py_[a] = A.position[1], pz_[a] = A.position[2];
      px_[b] = B.position[0], py_[b] = B.position[1], pz_[b] = B.position[2];
      from = b + 1;
    }
    pair_tests += m - a - 1;
  }
}

}  // namespace kinetra::world
