/*
 * Turns scalar values into colours for volume and particle display. Transfer functions interpolate
 * between sorted control points, while particles take their colours from a colormap. Particle
 * arrays are sized from the position count, with four colour values per particle.
 */
#include "engine/viz/volume.hpp"

#include <cmath>

namespace kinetra::viz {

PyTransferFunction PyTransferFunction::simple(const Rgba& low, const Rgba& high) {
  return PyTransferFunction{{TransferPoint{low, 0.0}, TransferPoint{high, 1.0}}};
}

// Values outside the control points take the nearest end colour; between them the first segment
// whose upper value reaches t is blended. This relies on the points being ascending.
Rgba PyTransferFunction::sample(double t) const {
  const size_t n = points.size();
  if (n == 0) return {0.0, 0.0, 0.0, 0.0};
  if (n == 1) return points[0].color;
  if (t <= points[0].value) return points[0].color;
  if (t >= points[n - 1].value) return points[n - 1].color;
  for (size_t i = 0; i + 1 < n; ++i) {
    const TransferPoint &a = points[i], &b = points[i + 1];
    if (t <= b.value) {
      const double d = b.value - a.value;
      // Points that share a value would divide by zero; the lower one's colour is used instead.
      const double f = std::fabs(d) < 1e-15 ? 0.0 : (t - a.value) / d;
      Rgba c;
      for (int k = 0; k < 4; ++k) c[k] = (b.color[k] - a.color[k]) * f + a.color[k];
      return c;
    }
  }
  // A NaN t fails every comparison above and ends here.
  return points[n - 1].color;
}

PyParticleRenderer::PyParticleRenderer(std::vector<double> pos) : positions(std::move(pos)) {
  // Counted from the member, since pos has already been moved from. One or two leftover
  // coordinates do not make a particle.
  const size_t n = particle_count();
  radii.assign(n, 0.05);
  colors.resize(4 * n);
  for (size_t j = 0; j < n; ++j) {
    double* c = &colors[4 * j];
    c[0] = 0.8, c[1] = 0.4, c[2] = 0.1, c[3] = 1.0;
  }
}

void PyParticleRenderer::set_uniform_radius(double radius) {
  radii.assign(particle_count(), radius);
}

void PyParticleRenderer::set_colors_from_scalars(const std::vector<double>& scalars,
                                                 const PyColormap& cm) {
  const PyColormap copy = cm;
  const size_t n = particle_count();
  colors.resize(4 * n);
  double* out = colors.data();
  // Surplus scalars are ignored and missing ones count as 0.0: with three particles and two
  // scalars, the third gets the colour of 0.0.
  const size_t given = scalars.size() < n ? scalars.size() : n;
  for (size_t j = 0; j < n; ++j) {
    const double s = j < given ? scalars[j] : 0.0;
    const Rgba c = map_value(copy.kind, copy.alpha, normalize(copy.vmin, copy.vmax, s));
    out[4 * j] = c[0], out[4 * j + 1] = c[1], out[4 * j + 2] = c[2], out[4 * j + 3] = c[3];
  }
  colormap = copy;
  has_colormap = true;
}

}  // namespace kinetra::viz
