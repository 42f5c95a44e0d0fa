#include "engine/utilities/ik.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/common/constants.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/vec.hpp"

namespace kinetra::utilities {
namespace {

// The plain length, except where its squares overflow: long bones and far targets still get
// their true (finite) distance instead of +inf, which would turn directions into zeros.
double norm(const Vec3& v) {
  double l = length(v);
  if (!std::isinf(l)) return l;
  double m = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
  if (!std::isfinite(m)) return l;
  return m * length({v[0] / m, v[1] / m, v[2] / m});
}

Vec3 normalized_or(const Vec3& v, const Vec3& fallback) {
  double l = norm(v);
  if (l < 1e-12) return fallback;
  return {v[0] / l, v[1] / l, v[2] / l};
}

bool finite(const Vec3& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// cos A of the two-bone triangle with sides l1, l2 (bones) and d (root to tip).
double elbow_cosine(double l1, double l2, double d) {
  // d = 0 only when l1 == l2 and the target is on the root: the limit of cos A as d -> 0.
  if (d == 0.0) return 0.0;
  double c = (d * d + l1 * l1 - l2 * l2) / (2.0 * l1 * d);
  if (std::isfinite(c)) return c;
  // The squares overflowed: the same ratio on sides scaled by a power of two.
  int e = 0;
  std::frexp(std::max({l1, l2, d}), &e);
  double a = std::ldexp(l1, -e), b = std::ldexp(l2, -e), s = std::ldexp(d, -e);
  c = (s * s + a * a - b * b) / (2.0 * a * s);
  // Still 0/0 only when d vanishes beside two equal bones, as above.
  return std::isnan(c) ? 0.0 : c;
}

void clamp_cone(const std::optional<Vec3>& parent, const Vec3& pivot, Vec3& child, double limit,
                double len) {
  if (limit >= kPi - 1e-6 || !parent) return;
  Vec3 a = sub(pivot, *parent);
  Vec3 b = sub(child, pivot);
  double la = norm(a), lb = norm(b);
  if (la < 1e-12 || lb < 1e-12) return;
  Vec3 ah{a[0] / la, a[1] / la, a[2] / la};
  Vec3 bh{b[0] / lb, b[1] / lb, b[2] / lb};
  double c = dot(ah, bh);
  if (c < -1.0) c = -1.0;
  if (c > 1.0) c = 1.0;
  double angle = std::acos(c);
  if (limit >= angle) return;
  Vec3 k = cross(ah, bh);
  double lk = length(k);
  if (lk < 1e-12) return;
  Vec3 kh{k[0] / lk, k[1] / lk, k[2] / lk};
  double ct = std::cos(limit), st = std::sin(limit);
  Vec3 kxa = cross(kh, ah);
  double ka = dot(kh, ah);
  Vec3 w;
  for (int i = 0; i < 3; ++i) w[i] = ah[i] * ct + kxa[i] * st + kh[i] * ka * (1.0 - ct);
  Vec3 wh = normalized_or(w, ah);
  for (int i = 0; i < 3; ++i) child[i] = pivot[i] + len * wh[i];
}

}  // namespace

IkChain IkChain::create(const std::array<double, 3>& root,
                        const std::vector<std::array<double, 3>>& segments) {
  IkChain c;
  c.root = root;
  c.joints.reserve(segments.size());
  c.lengths.reserve(segments.size());
  for (const auto& s : segments) {
    c.joints.push_back({{0.0, -s[0], 0.0}, s[1], s[2]});
    c.lengths.push_back(s[0]);
  }
  return c;
}

double IkChain::total_reach() const {
  double sum = -0.0;
  for (double l : lengths) sum += l;
  return sum;
}

std::vector<std::array<double, 3>> IkChain::world_positions() const {
  std::vector<Vec3> p;
  p.reserve(joints.size() + 1);
  p.push_back(root);
  for (const auto& j : joints) p.push_back(add(p.back(), j.offset));
  return p;
}

IkResult IkChain::solve(const IkSolver& solver, const std::array<double, 3>& t) {
  const size_t n = joints.size();
  const Vec3 r = root;
  // A pose goes into the chain only when every offset and joint position is finite; otherwise
  // (a pose beyond the range of doubles) the chain keeps its pose and the solve is refused.
  auto commit = [&](const std::vector<Vec3>& p, IkResult res) -> IkResult {
    std::vector<Vec3> offsets(n);
    Vec3 q = r;
    for (size_t k = 0; k < n; ++k) {
      offsets[k] = sub(p[k + 1], p[k]);
      q = add(q, offsets[k]);
      if (!finite(offsets[k]) || !finite(q))
        return {0, std::numeric_limits<double>::infinity(), false};
    }
    for (size_t k = 0; k < n; ++k) joints[k].offset = offsets[k];
    return res;
  };
  if (solver.method == IkMethod::TwoBone) {
    if (n != 2) return {0, std::numeric_limits<double>::infinity(), false};
    double l1 = lengths[0], l2 = lengths[1];
    double lo = std::fabs(l1 - l2);
    double hi = l1 + l2 - 1e-9;
    // The clamp below needs a non-empty range: bones too short (or NaN) to hold one are refused.
    if (!(hi >= lo))
      throw ValueError(
          "two-bone solve needs bone lengths with l1 + l2 - 1e-9 >= |l1 - l2| (both at least "
          "5e-10, neither NaN)");
    Vec3 tr = sub(t, r);
    double D = norm(tr);
    double d = D < lo ? lo : (D > hi ? hi : D);
    double cos_a = elbow_cosine(l1, l2, d);
    if (cos_a < -1.0) cos_a = -1.0;
    if (cos_a > 1.0) cos_a = 1.0;
    double sin_a = std::sqrt(std::max(0.0, 1.0 - cos_a * cos_a));
    Vec3 dir = D < 1e-12 ? Vec3{1.0, 0.0, 0.0} : Vec3{tr[0] / D, tr[1] / D, tr[2] / D};
    double ax = std::fabs(dir[0]), ay = std::fabs(dir[1]), az = std::fabs(dir[2]);
    Vec3 e;
    if (ax <= ay && ax <= az)
      e = {1.0, 0.0, 0.0};
    else if (ay <= az && ay <= ax)
      e = {0.0, 1.0, 0.0};
    else
      e = {0.0, 0.0, 1.0};
    Vec3 bend = normalized_or(cross(dir, e), {0.0, 1.0, 0.0});
    Vec3 elbow;
    for (int i = 0; i < 3; ++i) elbow[i] = r[i] + l1 * (cos_a * dir[i] + sin_a * bend[i]);
    Vec3 u = normalized_or(sub(t, elbow), dir);
    Vec3 tip;
    for (int i = 0; i < 3; ++i) tip[i] = elbow[i] + l2 * u[i];
    double res = norm(sub(t, tip));
    return commit({r, elbow, tip}, {1, res, res < 1e-4});
  }

  if (n == 0) return {0, norm(sub(t, r)), false};
  std::vector<Vec3> p = world_positions();
  double reach = total_reach();
  double dist = norm(sub(t, r));
  if (dist > reach) {
    Vec3 tr = sub(t, r);
    Vec3 u = dist < 1e-12 ? Vec3{1.0, 0.0, 0.0} : Vec3{tr[0] / dist, tr[1] / dist, tr[2] / dist};
    for (size_t k = 0; k < n; ++k)
      for (int i = 0; i < 3; ++i) p[k + 1][i] = p[k][i] + lengths[k] * u[i];
    return commit(p, {0, norm(sub(t, p[n])), false});
  }
  IkResult res{solver.max_iterations, 0.0, false};
  bool done = false;
  for (uint64_t it = 1; it <= solver.max_iterations; ++it) {
    p[n] = t;
    for (size_t k = n; k-- > 0;) {
      Vec3 dv = normalized_or(sub(p[k], p[k + 1]), {0.0, 1.0, 0.0});
      for (int i = 0; i < 3; ++i) p[k][i] = p[k + 1][i] + lengths[k] * dv[i];
      if (k >= 1) clamp_cone(p[k - 1], p[k], p[k + 1], joints[k].cone_limit, lengths[k]);
    }
    p[0] = r;
    for (size_t k = 0; k < n; ++k) {
      Vec3 dv = normalized_or(sub(p[k + 1], p[k]), {0.0, -1.0, 0.0});
      for (int i = 0; i < 3; ++i) p[k + 1][i] = p[k][i] + lengths[k] * dv[i];
      if (k + 1 <= n - 1)
        clamp_cone(p[k], p[k + 1], p[k + 2], joints[k + 1].cone_limit, lengths[k + 1]);
    }
    double residual = norm(sub(t, p[n]));
    res.residual = residual;
    if (residual < solver.tolerance) {
      res = {it, residual, true};
      done = true;
      break;
    }
  }
  if (!done) res.iterations = solver.max_iterations;
  return commit(p, res);
}

std::string IkChain::solve_json(IkMethod method, const std::array<double, 3>& target) {
  IkSolver s;
  s.method = method;
  IkResult r = solve(s, target);
  json::Writer w;
  w.begin_object();
  w.key("converged").value(r.converged);
  w.key("iterations").value(r.iterations);
  w.key("positions").begin_array();
  for (const auto& q : world_positions())
    w.begin_array().value(q[0]).value(q[1]).value(q[2]).end_array();
  w.end_array();
  w.key("residual").value(r.residual);
  w.end_object();
  return w.take();
}

}  // namespace kinetra::utilities
