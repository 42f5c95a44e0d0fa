/*
 * Computes the aerodynamic force and torque on each entry from its velocity relative to a shared
 * wind. Body drag adds force alone, while each wing adds lift and drag plus the torque of that
 * force about the body origin. Results keep the order of the entries, and apply_json writes the
 * same results as an array of objects. Nothing is stored back, so the caller has to apply the
 * forces.
 */
#include "engine/utilities/aero.hpp"

#include <cmath>

#include "engine/common/json_writer.hpp"
#include "engine/common/vec.hpp"

namespace kinetra::utilities {
namespace {

// The matrix holds the body axes one after another, three values each: the local y axis (0, 1, 0)
// maps to m[3], m[4], m[5].
Vec3 to_world(const std::array<double, 9>& m, const Vec3& u) {
  return {u[0] * m[0] + u[1] * m[3] + u[2] * m[6], u[0] * m[1] + u[1] * m[4] + u[2] * m[7],
          u[0] * m[2] + u[1] * m[5] + u[2] * m[8]};
}

// Wing force and its lever arm from the body origin.
void wing_force(const WingSurface& w, const AeroEntry& e, const Vec3& wind, Vec3& F, Vec3& r) {
  Vec3 v = sub(e.velocity, wind);
  double V = length(v);
  if (V < 1e-6) {
    F = {0.0, 0.0, 0.0};
    r = {0.0, 0.0, 0.0};
    return;
  }
  Vec3 vh{v[0] / V, v[1] / V, v[2] / V};
  Vec3 n = to_world(e.rotation, w.normal_local);
  double vn = dot(vh, n);
  double s = -vn;
  // Rounding can push the dot product of two unit vectors slightly past 1, where asin would return
  // NaN.
  if (s < -1.0) s = -1.0;
  if (s > 1.0) s = 1.0;
  // Positive when the wing moves against its normal: with s = 0.0998, alpha is about 0.1 rad.
  double alpha = std::asin(s);
  double cl = w.cl0 + w.cl_slope * alpha;
  double q = 0.5 * w.air_density * (V * V);
  double S = w.chord * w.span;
  // The part of the normal perpendicular to the motion, so lift does no work against the relative
  // wind.
  Vec3 l{n[0] - vn * vh[0], n[1] - vn * vh[1], n[2] - vn * vh[2]};
  double ll = length(l);
  Vec3 lift{0.0, 0.0, 0.0};
  // When the normal lies along the motion there is no lift direction to normalise, and drag alone
  // remains.
  if (!(ll < 1e-12)) {
    double k = cl * q * S;
    lift = {k * l[0] / ll, k * l[1] / ll, k * l[2] / ll};
  }
  double kd = -w.cd_const * q * S;
  Vec3 drag{kd * vh[0], kd * vh[1], kd * vh[2]};
  F = add(lift, drag);
  r = to_world(e.rotation, w.center_local);
}

}  // namespace

std::vector<AeroForce> AeroSystem::apply() const {
  std::vector<AeroForce> out;
  out.reserve(entries.size());
  for (const auto& e : entries) {
    Vec3 v = sub(e.velocity, wind);
    AeroForce f;
    if (e.body_drag) {
      const BodyDrag& b = *e.body_drag;
      // One factor of speed sits in k and the other in v, so drag grows with speed squared and
      // opposes the motion.
      double k = -0.5 * b.air_density * b.drag_coeff * b.cross_section * length(v);
      // Accumulated onto the zero start, so a still component reads 0.0, not -0.0.
      f.force = add(f.force, {k * v[0], k * v[1], k * v[2]});
    }
    for (const auto& w : e.wings) {
      Vec3 F, r;
      wing_force(w, e, wind, F, r);
      f.force = add(f.force, F);
      f.torque = add(f.torque, cross(r, F));
    }
    out.push_back(f);
  }
  return out;
}

std::string AeroSystem::apply_json() const {
  json::Writer w;
  w.begin_array();
  for (const auto& f : apply()) {
    w.begin_object();
    w.key("force").array(f.force);
    w.key("torque").array(f.torque);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace kinetra::utilities
