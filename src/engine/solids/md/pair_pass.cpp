#include "engine/solids/md/pair_pass.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kinetra::solids::md {
namespace {

struct PairConstants {
  double half_box;
  double rc2;
  double sig2;
  double shift;  // the potential at the cut-off
};

PairConstants constants(const LjParams& p) {
  const double q = p.sigma / p.cutoff;
  const double q2 = q * q;
  const double c6 = q2 * q2 * q2;
  return {p.box_size / 2.0, p.cutoff * p.cutoff, p.sigma * p.sigma,
          4.0 * p.epsilon * c6 * (c6 - 1.0)};
}

inline double min_image(double d, double box, double half) {
  if (d > half) return d - box;
  if (d < -half) return d + box;
  return d;
}

// One pair (j, k): adds to force k, to (fj) and to the energy exactly as the all-pairs loop.
inline void pair(const LjParams& p, const PairConstants& c, const double* xj, const double* xk,
                 double* fk, double fj[3], double& energy) {
  const double dx = min_image(xk[0] - xj[0], p.box_size, c.half_box);
  const double dy = min_image(xk[1] - xj[1], p.box_size, c.half_box);
  const double dz = min_image(xk[2] - xj[2], p.box_size, c.half_box);
  const double r2 = (dx * dx + dy * dy) + dz * dz;
  if (r2 >= c.rc2 || r2 < 1e-20) return;
  const double s2 = c.sig2 / r2;
  const double s6 = s2 * s2 * s2;
  const double g = (2.0 * s6 * s6 - s6) * 24.0 * p.epsilon / r2;
  const double gx = g * dx, gy = g * dy, gz = g * dz;
  fk[0] += gx;
  fk[1] += gy;
  fk[2] += gz;
  fj[0] -= gx;
  fj[1] -= gy;
  fj[2] -= gz;
  energy += 4.0 * p.epsilon * s6 * (s6 - 1.0) - c.shift;
}

bool same_params(const LjParams& a, const LjParams& b) {
  return a.box_size == b.box_size && a.epsilon == b.epsilon && a.sigma == b.sigma &&
         a.cutoff == b.cutoff;
}

}  // namespace

double lj_all_pairs(const LjParams& p, const std::vector<double>& pos, std::vector<double>& force) {
  const PairConstants c = constants(p);
  const size_t n = pos.size() / 3;
  double energy = 0.0;
  for (size_t j = 0; j < n; ++j) {
    double fj[3] = {force[3 * j], force[3 * j + 1], force[3 * j + 2]};
    for (size_t k = j + 1; k < n; ++k)
      pair(p, c, &pos[3 * j], &pos[3 * k], &force[3 * k], fj, energy);
    force[3 * j] = fj[0];
    force[3 * j + 1] = fj[1];
    force[3 * j + 2] = fj[2];
  }
  return energy;
}

// Margins below are far above the rounding of coordinates in [0, L] (about 1e-16 L), so a pair
// left out of the list can never pass the cut-off test.
bool PairPass::list_usable(const LjParams& p, const std::vector<double>& pos) const {
  const double box = p.box_size;
  if (!(box > 0.0) || !std::isfinite(box)) return false;
  const double rc2 = p.cutoff * p.cutoff;
  if (!std::isfinite(rc2)) return false;
  const double rcut = std::sqrt(rc2);
  const double tiny = 1e-9 * (box + rcut);
  if (!(box / 3.0 - rcut - 8.0 * tiny >= 0.0)) return false;
  if (pos.size() / 3 > std::numeric_limits<uint32_t>::max()) return false;
  for (double x : pos)
    if (!std::isfinite(x)) return false;
  return true;
}

bool PairPass::needs_rebuild(const LjParams& p, const std::vector<double>& pos) const {
  if (!valid_ || ref_pos_.size() != pos.size() || !same_params(p, built_for_)) return true;
  const double box = p.box_size, half = box / 2.0;
  for (size_t i = 0; i < pos.size(); i += 3) {
    const double dx = min_image(pos[i] - ref_pos_[i], box, half);
    const double dy = min_image(pos[i + 1] - ref_pos_[i + 1], box, half);
    const double dz = min_image(pos[i + 2] - ref_pos_[i + 2], box, half);
    if (!((dx * dx + dy * dy) + dz * dz <= rebuild_limit2_)) return true;
  }
  return false;
}

void PairPass::rebuild(const LjParams& p, const std::vector<double>& pos) {
  valid_ = false;
  const size_t n = pos.size() / 3;
  const double box = p.box_size, half = box / 2.0;
  const double rcut = std::sqrt(p.cutoff * p.cutoff);
  const double tiny = 1e-9 * (box + rcut);
  skin_ = std::max(0.0, std::min(0.3 * rcut, box / 3.0 - rcut - 8.0 * tiny));
  const double reach = rcut + skin_ + 2.0 * tiny;
  const double reach2 = reach * reach;
  const double half_skin = 0.5 * skin_ - tiny;
  rebuild_limit2_ = half_skin > 0.0 ? half_skin * half_skin : -1.0;

  // Cells at least `reach` wide, at least three per side, no more cells than atoms need.
  size_t nc = static_cast<size_t>(std::floor(box / (reach + 2.0 * tiny)));
  nc = std::max<size_t>(3, std::min<size_t>(nc, 256));
  while (nc > 3 && nc * nc * nc > std::max<size_t>(27, 2 * n)) --nc;
  const size_t ncells = nc * nc * nc;
  const double inv = static_cast<double>(nc) / box;
  auto cell_coord = [&](double x) {
    double f = std::floor(x * inv);
    if (!(f >= 0.0)) return size_t{0};
    size_t c = static_cast<size_t>(std::min(f, static_cast<double>(nc - 1)));
    return c;
  };

  cell_of_.resize(n);
  cell_start_.assign(ncells + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const size_t c = (cell_coord(pos[3 * i]) * nc + cell_coord(pos[3 * i + 1])) * nc +
                     cell_coord(pos[3 * i + 2]);
    cell_of_[i] = static_cast<uint32_t>(c);
    ++cell_start_[c + 1];
  }
  for (size_t c = 0; c < ncells; ++c) cell_start_[c + 1] += cell_start_[c];
  cell_atoms_.resize(n);
  {
    std::vector<uint32_t>& fill = scratch_;
    fill.assign(cell_start_.begin(), cell_start_.end() - 1);
    for (size_t i = 0; i < n; ++i) cell_atoms_[fill[cell_of_[i]]++] = static_cast<uint32_t>(i);
  }

  offsets_.assign(n + 1, 0);
  partners_.clear();
  max_partners_ = 0;
  for (size_t j = 0; j < n; ++j) {
    const uint32_t cj = cell_of_[j];
    const size_t cz = cj % nc, cy = (cj / nc) % nc, cx = cj / (nc * nc);
    const double* xj = &pos[3 * j];
    const size_t first = partners_.size();
    for (size_t ox = 0; ox < 3; ++ox) {
      const size_t x = (cx + nc + ox - 1) % nc;
      for (size_t oy = 0; oy < 3; ++oy) {
        const size_t y = (cy + nc + oy - 1) % nc;
        for (size_t oz = 0; oz < 3; ++oz) {
          const size_t z = (cz + nc + oz - 1) % nc;
          const size_t c = (x * nc + y) * nc + z;
          const uint32_t* b = cell_atoms_.data() + cell_start_[c];
          const uint32_t* e = cell_atoms_.data() + cell_start_[c + 1];
          for (const uint32_t* it = std::upper_bound(b, e, static_cast<uint32_t>(j)); it != e;
               ++it) {
            const double* xk = &pos[3 * *it];
            const double dx = min_image(xk[0] - xj[0], box, half);
            const double dy = min_image(xk[1] - xj[1], box, half);
            const double dz = min_image(xk[2] - xj[2], box, half);
            if ((dx * dx + dy * dy) + dz * dz < reach2) partners_.push_back(*it);
          }
        }
      }
    }
    std::sort(partners_.begin() + static_cast<std::ptrdiff_t>(first), partners_.end());
    offsets_[j + 1] = partners_.size();
    max_partners_ = std::max(max_partners_, partners_.size() - first);
  }
  buf_.resize(4 * max_partners_);
  kept_.resize(max_partners_);
  ref_pos_ = pos;
  built_for_ = p;
  valid_ = true;
}

double PairPass::compute(const LjParams& p, const std::vector<double>& pos,
                         std::vector<double>& force) {
  used_list_ = false;
  const double rc2 = p.cutoff * p.cutoff;
  if (rc2 == 0.0) return 0.0;  // no pair can pass r2 < rc2
  if (!list_usable(p, pos)) {
    valid_ = false;
    return lj_all_pairs(p, pos, force);
  }
  if (needs_rebuild(p, pos)) rebuild(p, pos);
  used_list_ = true;
  const PairConstants c = constants(p);
  const size_t n = pos.size() / 3;
  const double box = p.box_size, half = c.half_box;
  double energy = 0.0;
  // Per atom j: first the separations of all listed partners, keeping those that pass the
  // cut-off test (written unconditionally, kept by advancing the count, so there is no
  // unpredictable branch); then the kept pairs in list order.
  double* bx = buf_.data();
  double* by = bx + max_partners_;
  double* bz = by + max_partners_;
  double* br2 = bz + max_partners_;
  uint32_t* kept = kept_.data();
  for (size_t j = 0; j < n; ++j) {
    const double xj = pos[3 * j], yj = pos[3 * j + 1], zj = pos[3 * j + 2];
    const uint32_t* list = partners_.data() + offsets_[j];
    const size_t m = offsets_[j + 1] - offsets_[j];
    size_t cnt = 0;
    for (size_t t = 0; t < m; ++t) {
      const uint32_t k = list[t];
      const double dx = min_image(pos[3 * k] - xj, box, half);
      const double dy = min_image(pos[3 * k + 1] - yj, box, half);
      const double dz = min_image(pos[3 * k + 2] - zj, box, half);
      const double r2 = (dx * dx + dy * dy) + dz * dz;
      bx[cnt] = dx;
      by[cnt] = dy;
      bz[cnt] = dz;
      br2[cnt] = r2;
      kept[cnt] = k;
      cnt += !(r2 >= c.rc2 || r2 < 1e-20);
    }
    double fjx = force[3 * j], fjy = force[3 * j + 1], fjz = force[3 * j + 2];
    for (size_t u = 0; u < cnt; ++u) {
      const double r2 = br2[u];
      const double s2 = c.sig2 / r2;
      const double s6 = s2 * s2 * s2;
      const double g = (2.0 * s6 * s6 - s6) * 24.0 * p.epsilon / r2;
      const double gx = g * bx[u], gy = g * by[u], gz = g * bz[u];
      double* fk = &force[3 * static_cast<size_t>(kept[u])];
      fk[0] += gx;
      fk[1] += gy;
      fk[2] += gz;
      fjx -= gx;
      fjy -= gy;
      fjz -= gz;
      energy += 4.0 * p.epsilon * s6 * (s6 - 1.0) - c.shift;
    }
    force[3 * j] = fjx;
    force[3 * j + 1] = fjy;
    force[3 * j + 2] = fjz;
  }
  return energy;
}

}  // namespace kinetra::solids::md
