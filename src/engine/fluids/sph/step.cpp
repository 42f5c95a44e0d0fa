#include "engine/fluids/sph/step.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "engine/common/memory.hpp"

namespace kinetra::fluids::sph {

namespace {

constexpr double kPi = 3.14159265358979323846;

// x^9 and x^6 by binary powering (x^8 * x and x^2 * x^4).
double pow9(double x) {
  const double x2 = x * x, x4 = x2 * x2, x8 = x4 * x4;
  return x * x8;
}
double pow6(double x) {
  const double x2 = x * x, x4 = x2 * x2;
  return x2 * x4;
}

struct Factors {
  double h, h2, w, g, m, mu;
};

// A uniform grid over the particles' bounding box.
struct GridShape {
  Vec3 lo;
  double cs;
  std::array<size_t, 3> dims;
};

// The grid for neighbours closer than h, or false when it cannot guarantee them.
bool plan_grid(const std::vector<Vec3>& x, double h, GridShape& g) {
  const size_t n = x.size();
  if (!(std::isfinite(h) && h > 0.0)) return false;
  if (n > std::numeric_limits<uint32_t>::max() / 2) return false;
  Vec3 lo{x[0]}, hi{x[0]};
  for (const Vec3& p : x) {
    for (int k = 0; k < 3; ++k) {
      if (!std::isfinite(p[k])) return false;
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  Vec3 extent;
  for (int k = 0; k < 3; ++k) {
    extent[k] = hi[k] - lo[k];
    if (!std::isfinite(extent[k])) return false;
  }
  // A cell a little wider than h absorbs the rounding of the cell coordinates: two particles
  // whose squared distance is below h^2 never land more than one cell apart on any axis (the
  // coordinates' relative error, about 2^-52 times the cells along the axis, stays far below the
  // 1e-6 margin while an axis has at most 2^24 cells). Wider cells only add candidates, so the
  // grid is coarsened until it has about two cells per particle.
  double cs = h * (1.0 + 1e-6);
  const double limit = std::max(64.0, 2.0 * static_cast<double>(n));
  for (;;) {
    double total = 1.0;
    for (int k = 0; k < 3; ++k) {
      const double d = std::isfinite(cs) ? std::floor(extent[k] / cs) + 1.0 : 1.0;
      total *= d > 16777216.0 ? std::numeric_limits<double>::infinity() : d;
      g.dims[k] = total <= limit ? static_cast<size_t>(d) : 0;
    }
    if (total <= limit) break;
    cs *= 2.0;
  }
  g.lo = lo;
  g.cs = cs;
  return true;
}

// Bins the particles into the grid's cells and lays their coordinates out in cell order, so
// that scanning a run of cells reads contiguous memory.
void bin_particles(const std::vector<Vec3>& x, const GridShape& g, StepWorkspace& ws) {
  const size_t n = x.size();
  ws.coord.resize(n);
  ws.cells.build(g.dims[0] * g.dims[1] * g.dims[2], n, [&](size_t i) {
    size_t key = 0;
    for (int k = 2; k >= 0; --k) {
      double v = std::isfinite(g.cs) ? std::floor((x[i][k] - g.lo[k]) / g.cs) : 0.0;
      if (!(v >= 0.0)) v = 0.0;
      if (v > static_cast<double>(g.dims[k] - 1)) v = static_cast<double>(g.dims[k] - 1);
      ws.coord[i][k] = static_cast<uint32_t>(v);
      key = key * g.dims[k] + ws.coord[i][k];
    }
    return key;
  });
  ws.cell_x.resize(n);
  ws.cell_y.resize(n);
  ws.cell_z.resize(n);
  const uint32_t* items = ws.cells.items();
  for (size_t k = 0; k < n; ++k) {
    const Vec3& p = x[items[k]];
    ws.cell_x[k] = p[0];
    ws.cell_y[k] = p[1];
    ws.cell_z[k] = p[2];
  }
}

// Ascending order of a list that arrives as a few ascending runs.
void sort_indices(uint32_t* first, size_t len) {
  if (len > 256) {
    std::sort(first, first + len);
    return;
  }
  for (size_t a = 1; a < len; ++a) {
    const uint32_t v = first[a];
    size_t b = a;
    for (; b > 0 && first[b - 1] > v; --b) first[b] = first[b - 1];
    first[b] = v;
  }
}

// Appends particle i's neighbours (every j with |x_i - x_j|^2 < h^2, i included) in ascending
// order, from the 3 x 3 x 3 cells around its own.
void gather_neighbours(const std::vector<Vec3>& x, const GridShape& g, double h2, size_t i,
                       StepWorkspace& ws) {
  const size_t begin = ws.nb.size();
  const auto& ci = ws.coord[i];
  const auto& dims = g.dims;
  const size_t z0 = ci[2] > 0 ? ci[2] - 1 : 0, z1 = std::min<size_t>(ci[2] + 1, dims[2] - 1);
  const size_t y0 = ci[1] > 0 ? ci[1] - 1 : 0, y1 = std::min<size_t>(ci[1] + 1, dims[1] - 1);
  const size_t x0 = ci[0] > 0 ? ci[0] - 1 : 0, x1 = std::min<size_t>(ci[0] + 1, dims[0] - 1);
  const double xi = x[i][0], yi = x[i][1], zi = x[i][2];
  const uint32_t* items = ws.cells.items();
  for (size_t cz = z0; cz <= z1; ++cz) {
    for (size_t cy = y0; cy <= y1; ++cy) {
      const size_t base = (cz * dims[1] + cy) * dims[0];
      const size_t k0 = ws.cells.begin(base + x0), k1 = ws.cells.end(base + x1);
      for (size_t k = k0; k < k1; ++k) {
        // The same operations as dist2(x[i], x[j]).
        const double dx = xi - ws.cell_x[k], dy = yi - ws.cell_y[k], dz = zi - ws.cell_z[k];
        if (dx * dx + dy * dy + dz * dz < h2) ws.nb.push_back(items[k]);
      }
    }
  }
  sort_indices(ws.nb.data() + begin, ws.nb.size() - begin);
}

// Builds every particle's neighbour list through a cell grid. Returns false when the grid
// cannot guarantee them.
bool build_neighbours(const std::vector<Vec3>& x, const Factors& f, StepWorkspace& ws) {
  GridShape g;
  if (!plan_grid(x, f.h, g)) return false;
  bin_particles(x, g, ws);
  const size_t n = x.size();
  ws.nb_start.assign(n + 1, 0);
  ws.nb.clear();
  for (size_t i = 0; i < n; ++i) {
    gather_neighbours(x, g, f.h2, i, ws);
    if (ws.nb.size() > std::numeric_limits<uint32_t>::max()) return false;
    ws.nb_start[i + 1] = static_cast<uint32_t>(ws.nb.size());
  }
  return true;
}

inline double density_term(const Factors& f, double q) {
  const double t = f.h2 - q;
  return f.w * (t * t * t);
}

inline double finish_density(double s) { return s > 0.001 ? s : 0.001; }

// Adds the pressure and viscous terms of neighbour j to (fp, fv) of particle i.
inline void add_force(const Factors& f, const Particles& p, size_t i, size_t j, Vec3& fp,
                      Vec3& fv) {
  const Vec3& xi = p.positions[i];
  const Vec3& xj = p.positions[j];
  const double q = dist2(xi, xj);
  if (!(q >= 1e-20 && q < f.h2)) return;
  const double r = std::sqrt(q);
  const double hr = f.h - r;
  const double rho_j = p.densities[j];
  const double cp = f.m * (p.pressures[i] + p.pressures[j]) / (2.0 * rho_j) * f.g * (hr * hr) / r;
  const double cv = f.mu * f.m / rho_j * f.g * hr;
  const Vec3& vi = p.velocities[i];
  const Vec3& vj = p.velocities[j];
  for (int k = 0; k < 3; ++k) {
    fp[k] += cp * (xi[k] - xj[k]);
    fv[k] += cv * (vj[k] - vi[k]);
  }
}

// Calls fn(j) for particle i's neighbours in ascending order: from the lists when `grid`,
// else for every particle (fn keeps only those within h).
template <class Fn>
inline void for_each_candidate(const StepWorkspace& ws, bool grid, size_t n, size_t i, Fn&& fn) {
  if (grid) {
    for (uint32_t k = ws.nb_start[i]; k < ws.nb_start[i + 1]; ++k) fn(ws.nb[k]);
  } else {
    for (size_t j = 0; j < n; ++j) fn(j);
  }
}

// Densities and pressures, from the start-of-step positions.
void densities(Particles& p, const SphParams& params, PressureLaw law, const Factors& f, bool grid,
               const StepWorkspace& ws) {
  const size_t n = p.positions.size();
  for (size_t i = 0; i < n; ++i) {
    double s = 0.0;
    for_each_candidate(ws, grid, n, i, [&](size_t j) {
      const double q = dist2(p.positions[i], p.positions[j]);
      if (q < f.h2) s += density_term(f, q);
    });
    const double rho = finish_density(s);
    p.densities[i] = rho;
    p.pressures[i] = law == PressureLaw::Relative
                         ? params.stiffness * (rho / params.rest_density - 1.0)
                         : params.stiffness * (rho - params.rest_density);
  }
}

// Accelerations of all particles before any moves.
void accelerations(const Particles& p, const SphParams& params, const Factors& f, bool grid,
                   StepWorkspace& ws) {
  const size_t n = p.positions.size();
  ws.acc.resize(n);
  for (size_t i = 0; i < n; ++i) {
    Vec3 fp{0.0, 0.0, 0.0}, fv{0.0, 0.0, 0.0};
    for_each_candidate(ws, grid, n, i, [&](size_t j) {
      if (j != i) add_force(f, p, i, j, fp, fv);
    });
    const double rho_i = p.densities[i];
    for (int k = 0; k < 3; ++k) ws.acc[i][k] = (fp[k] + fv[k]) / rho_i + params.gravity[k];
  }
}

// Semi-implicit Euler: the new velocity moves the particle.
void integrate(Particles& p, const StepWorkspace& ws, double dt) {
  for (size_t i = 0; i < p.positions.size(); ++i) {
    Vec3& v = p.velocities[i];
    Vec3& x = p.positions[i];
    for (int k = 0; k < 3; ++k) {
      v[k] += ws.acc[i][k] * dt;
      x[k] += v[k] * dt;
    }
  }
}

}  // namespace

void reserve_block(Particles& p, size_t nx, size_t ny, size_t nz) {
  const size_t max = std::numeric_limits<size_t>::max();
  size_t count = nx;
  if (ny != 0 && count > max / ny) throw std::bad_alloc();
  count *= ny;
  if (nz != 0 && count > max / nz) throw std::bad_alloc();
  count *= nz;
  const size_t n = p.positions.size();
  if (count > p.positions.max_size() - n) throw std::bad_alloc();
  // Positions and velocities, densities and pressures of every particle, old and new.
  require_memory(n + count, 2 * sizeof(Vec3) + 2 * sizeof(double));
  p.positions.reserve(n + count);
  p.velocities.reserve(n + count);
  p.densities.reserve(n + count);
  p.pressures.reserve(n + count);
}

void sph_step(Particles& p, const SphParams& params, PressureLaw law, double dt,
              StepWorkspace& ws) {
  const double h = params.h, m = params.particle_mass;
  const Factors f{h, h * h,           315.0 * m / (64.0 * kPi * pow9(h)), 45.0 / (kPi * pow6(h)),
                  m, params.viscosity};
  const bool grid = build_neighbours(p.positions, f, ws);
  densities(p, params, law, f, grid, ws);
  accelerations(p, params, f, grid, ws);
  integrate(p, ws, dt);
}

}  // namespace kinetra::fluids::sph
