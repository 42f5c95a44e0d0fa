/*
 * Builds triangle meshes as flat arrays, three doubles per vertex for positions and for normals
 * and three indices per triangle, and converts HSV colours to RGB. The sphere checks its counts
 * before it allocates, then writes vertices row by row, an order its index arithmetic relies on.
 * The box gives each face its own four vertices, because a shared corner could hold only one
 * normal.
 */
#include "engine/viz/mesh_gen.hpp"

#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/memory.hpp"
#include "engine/common/text.hpp"

namespace kinetra::viz {

std::array<double, 3> hsv_to_rgb(double h, double s, double v) {
  if (s == 0.0) return {v, v, v};
  const double x = h * 6.0;
  const double fl = std::floor(x);
  int32_t i = 0;
  // Converting a double outside the int32_t range is undefined, so large values saturate first;
  // NaN fails all three tests and leaves i at 0.
  if (fl >= 2147483647.0)
    i = INT32_MAX;
  else if (fl <= -2147483648.0)
    i = INT32_MIN;
  else if (fl == fl)
    i = static_cast<int32_t>(fl);
  const double f = x - fl;
  const double p = (1.0 - s) * v;
  const double q = (1.0 - f * s) * v;
  const double t = (1.0 - (1.0 - f) * s) * v;
  // The remainder wraps the hue: h = 1 gives i = 6 and f = 0, hence case 0 with t equal to p, the
  // same colour as h = 0.
  switch (i % 6) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:  // 5 and every negative remainder
      return {v, p, q};
  }
}

GeneratedMesh generate_sphere_mesh(double r, uint32_t L, uint32_t M) {
  const uint64_t rows = uint64_t(L) + 1, cols = uint64_t(M) + 1;
  const uint64_t nv = rows * cols;  // only used once the check below has passed
  // Divides because rows * cols can wrap in 64 bits. Exactly 2^32 vertices pass, as the last index
  // is then 2^32 - 1.
  if (rows > (uint64_t(1) << 32) / cols)
    throw ValueError(text::format(
        "a sphere of {} x {} segments has more vertices than 32-bit indices can number", L, M));
  const uint64_t ntri = 2 * uint64_t(L) * M;
  require_memory(nv, 6 * sizeof(double) + 1);
  require_memory(ntri, 3 * sizeof(uint32_t));
  GeneratedMesh g;
  g.vertices.reserve(3 * nv);
  g.normals.reserve(3 * nv);
  const double pi = 3.141592653589793;
  for (uint64_t a = 0; a <= L; ++a) {
    const double theta = (double(a) * pi) / double(L);
    const double st = std::sin(theta), ct = std::cos(theta);
    // Runs to M inclusive, repeating the first column's position at the seam, so the quads below
    // need no wrap-around.
    for (uint64_t b = 0; b <= M; ++b) {
      const double phi = (double(b) * (2.0 * pi)) / double(M);
      const double nx = std::cos(phi) * st, ny = ct, nz = std::sin(phi) * st;
      g.vertices.push_back(r * nx);
      g.vertices.push_back(ct * r);
      g.vertices.push_back(r * nz);
      g.normals.push_back(nx);
      g.normals.push_back(ny);
      g.normals.push_back(nz);
    }
  }
  if (L > 0 && M > 0) {
    g.indices.reserve(3 * ntri);
    for (uint64_t a = 0; a < L; ++a) {
      for (uint64_t b = 0; b < M; ++b) {
        // With M = 4, cols is 5, so a = 1, b = 2 gives first = 7 and second = 12: triangles 7, 12,
        // 13 and 7, 13, 8.
        const uint32_t first = static_cast<uint32_t>(a * cols + b);
        const uint32_t second = static_cast<uint32_t>(first + cols);
        g.indices.insert(g.indices.end(), {first, second, second + 1});
        g.indices.insert(g.indices.end(), {first, second + 1, first + 1});
      }
    }
  }
  return g;
}

GeneratedMesh generate_box_mesh(const std::array<double, 3>& he) {
  const double hx = he[0], hy = he[1], hz = he[2];
  static const double kNormals[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                        {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  GeneratedMesh g;
  g.vertices.reserve(72);
  g.normals.reserve(72);
  g.indices.reserve(36);
  for (uint32_t f = 0; f < 6; ++f) {
    const double* n = kNormals[f];
    const double c[3] = {n[0] * hx, n[1] * hy, n[2] * hz};
    double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
    if (std::fabs(n[0]) > 0.5) {
      A[1] = hy, B[2] = hz;
    } else if (std::fabs(n[1]) > 0.5) {
      A[0] = hx, B[2] = hz;
    } else {
      A[0] = hx, B[1] = hy;
    }
    // The signs walk round the face, so 0-1-2 and 0-2-3 share a diagonal. Half extents {1, 2, 3}
    // give face 0 the corners (1, -2, -3), (1, 2, -3), (1, 2, 3), (1, -2, 3).
    const double sa[4] = {-1, 1, 1, -1}, sb[4] = {-1, -1, 1, 1};
    for (int k = 0; k < 4; ++k) {
      for (int d = 0; d < 3; ++d) {
        const double withA = sa[k] > 0 ? c[d] + A[d] : c[d] - A[d];
        g.vertices.push_back(sb[k] > 0 ? withA + B[d] : withA - B[d]);
      }
      g.normals.insert(g.normals.end(), n, n + 3);
    }
    const uint32_t base = 4 * f;
    g.indices.insert(g.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return g;
}

}  // namespace kinetra::viz
