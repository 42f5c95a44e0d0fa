/*
 * Stores a grid of heights row by row and derives a continuous surface from it. height_at
 * interpolates between the four surrounding samples, and both the normals and the ray march are
 * built on it. scale_x and scale_z are the sample spacings, while scale_y is applied on reading,
 * so stored heights stay unscaled. Beyond the grid the surface continues at the height of its
 * edge.
 */
#include "engine/geometry/heightfield.hpp"

#include <cmath>
#include <new>

#include "engine/common/errors.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/text.hpp"
#include "engine/geometry/numeric.hpp"

namespace kinetra::geometry {

namespace {

// Beyond this many samples (2 GiB of heights) a field is refused as too large to hold.
constexpr uint64_t kMaxSamples = uint64_t{1} << 28;

// n must be at least 1, since n - 1 would wrap at 0. With n = 8, -3 becomes 0 and 9 becomes 7.
uint64_t clamp_index(int64_t v, uint64_t n) {
  if (v < 0) return 0;
  const uint64_t u = static_cast<uint64_t>(v);
  return u > n - 1 ? n - 1 : u;
}

}  // namespace

PyHeightfield::PyHeightfield(uint64_t c, uint64_t r, double sx, double sz, double sy)
    : cols(c), rows(r), scale_x(sx), scale_z(sz), scale_y(sy) {
  uint64_t n = 0;
  // The product is checked for overflow and against the limit before any storage is requested, so
  // a wrapped count cannot pass for a small grid.
  if (__builtin_mul_overflow(c, r, &n) || n > kMaxSamples) throw std::bad_alloc();
  require_memory(n, sizeof(double));
  data.assign(n, 0.0);
}

double PyHeightfield::sample(uint64_t i, uint64_t j) const {
  uint64_t at = 0;
  // Guards the flat index, including overflow in forming it, against the stored samples. It does
  // not compare i with cols, so callers keep the column in range themselves.
  if (__builtin_mul_overflow(j, cols, &at) || __builtin_add_overflow(at, i, &at) ||
      at >= data.size()) {
    throw Panic(text::format("heightfield sample (col {}, row {}) is beyond the {} stored samples",
                             i, j, data.size()));
  }
  return data[at];
}

void PyHeightfield::set_height(uint64_t col, uint64_t row, double h) {
  // A position outside the grid is ignored, whereas reading past the stored samples throws.
  if (col >= cols || row >= rows) return;
  sample(col, row);  // checks the index against the stored samples
  data[row * cols + col] = h;
}

double PyHeightfield::height_at(double x, double z) const {
  // Must come first, because clamp_index needs at least one column and one row.
  if (cols == 0 || rows == 0) throw Panic("heightfield has no samples (cols or rows is 0)");
  const double u = x / scale_x, v = z / scale_z;
  // Saturation keeps the conversion defined for coordinates too large for a 64-bit integer, and
  // the saturating add below does the same for the neighbour index.
  const int64_t ix = saturate_i64(std::floor(u)), iz = saturate_i64(std::floor(v));
  // Outside the grid both indices clamp to the same edge sample, so interpolation along that axis
  // returns the edge value whatever the fraction is.
  const uint64_t i0 = clamp_index(ix, cols), i1 = clamp_index(saturating_add(ix, 1), cols);
  const uint64_t j0 = clamp_index(iz, rows), j1 = clamp_index(saturating_add(iz, 1), rows);
  const double tx = u - static_cast<double>(ix), tz = v - static_cast<double>(iz);
  const double h00 = sample(i0, j0) * scale_y;
  const double h10 = sample(i1, j0) * scale_y;
  const double h01 = sample(i0, j1) * scale_y;
  const double h11 = sample(i1, j1) * scale_y;
  // Interpolates along x in both rows, then along z between them. Heights 0 and 2 in the first
  // row, 4 and 6 in the second, with tx 0.5 and tz 0.25, give a = 1, b = 5 and the result 2.
  const double a = tx * (h10 - h00) + h00;
  const double b = tx * (h11 - h01) + h01;
  return (b - a) * tz + a;
}

std::vector<double> PyHeightfield::normal_at(double x, double z) const {
  // Half the smaller spacing, so the two samples of each central difference lie at most one cell
  // apart.
  const double e = 0.5 * std::fmin(scale_x, scale_z);
  const double hxp = height_at(x + e, z);
  const double hxm = height_at(x - e, z);
  const double hzp = height_at(x, z + e);
  const double hzm = height_at(x, z - e);
  const double gx = (hxp - hxm) / (2.0 * e), gz = (hzp - hzm) / (2.0 * e);
  const double len = std::sqrt(gx * gx + 1.0 + gz * gz);
  if (len < 1e-15) return {0.0, 0.0, 0.0};
  const double inv = 1.0 / len;
  // The upward normal of a surface with slopes gx and gz is (-gx, 1, -gz), scaled to unit length.
  // A slope of 1 along x alone gives about (-0.707, 0.707, 0).
  return {-gx * inv, 1.0 * inv, -gz * inv};
}

std::optional<double> PyHeightfield::raycast(const std::vector<double>& origin,
                                             const std::vector<double>& direction) const {
  if (origin.size() < 3 || direction.size() < 3) return std::nullopt;
  const double ox = origin[0], oy = origin[1], oz = origin[2];
  double dx = direction[0], dy = direction[1], dz = direction[2];
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // With no usable direction the march stays at the origin, so the answer is 0 if that point is at
  // or below the surface and empty otherwise.
  if (len < 1e-15) {
    dx = dy = dz = 0.0;
  } else {
    const double inv = 1.0 / len;
    dx *= inv;
    dy *= inv;
    dz *= inv;
  }
  // Twice the sum of both side lengths, cut into 1000 steps: a 64 by 64 grid with unit spacing has
  // a reach of 256 and a step of 0.256.
  const double reach =
      2.0 * (static_cast<double>(cols) * scale_x + static_cast<double>(rows) * scale_z);
  const double step = reach / 1000.0;
  double t = 0.0;
  for (int k = 0; k < 1000; ++k) {
    const double h = height_at(ox + dx * t, oz + dz * t);
    // Returns the first sampled distance at or below the surface, without refining it, so it can
    // lie up to one step past the crossing. An origin already below the surface gives 0.
    if (h >= oy + dy * t) return t;
    t += step;
  }
  return std::nullopt;
}

}  // namespace kinetra::geometry
