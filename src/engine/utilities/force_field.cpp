/*
 * Evaluates force fields at a point and time. ForceFieldSystem::force_at walks its entries,
 * field_force dispatches each variant to the matching Eval overload, and the results are summed
 * with each entry's scale. The evaluation keeps no state, so equal inputs give equal forces,
 * including for the turbulent field, whose phase is hashed from the position.
 */
#include "engine/utilities/force_field.hpp"

#include <cmath>
#include <cstdint>

#include "engine/common/constants.hpp"

namespace kinetra::utilities {
namespace {

double norm(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Millimetre cell coordinate: truncated toward zero, saturating, NaN as 0.
int64_t quantise(double x) {
  double q = x * 1000.0;
  if (std::isnan(q)) return 0;
  // The bounds are tested first because converting an out-of-range double to an integer is
  // undefined; this literal rounds to 2^63 as a double, hence >=.
  if (q >= 9223372036854775807.0) return INT64_MAX;
  if (q <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(q);
}

// Magnitude is strength / distance^falloff along the line to the centre: strength 8, falloff 2 and
// distance 2 give 2. A sign of -1 pulls inward. At the centre there is no direction, so the force
// is zero.
V3 radial(const V3& center, double strength, double falloff, const V3& p, double sign) {
  V3 r{p[0] - center[0], p[1] - center[1], p[2] - center[2]};
  double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  if (r2 < 1e-12) return {0.0, 0.0, 0.0};
  double len = std::sqrt(r2);
  double s = sign * strength;
  double den = std::pow(len, falloff);
  return {s * (r[0] / len) / den, s * (r[1] / len) / den, s * (r[2] / len) / den};
}

struct Eval {
  // Held by reference, so an Eval must not outlive the point it was built from.
  const V3& p;
  double t;
  V3 operator()(const Uniform& f) const { return f.force; }
  V3 operator()(const RadialAttract& f) const {
    return radial(f.center, f.strength, f.falloff_exp, p, -1.0);
  }
  V3 operator()(const RadialRepel& f) const {
    return radial(f.center, f.strength, f.falloff_exp, p, 1.0);
  }
  V3 operator()(const Vortex& f) const {
    double al = norm(f.axis);
    // A vanishing axis cannot be normalised and falls back to +y.
    V3 a = al > 1e-15 ? V3{f.axis[0] / al, f.axis[1] / al, f.axis[2] / al} : V3{0.0, 1.0, 0.0};
    V3 r{p[0] - f.center[0], p[1] - f.center[1], p[2] - f.center[2]};
    double ra = r[0] * a[0] + r[1] * a[1] + r[2] * a[2];
    // Removing the part of r along the axis leaves the perpendicular offset; its length is the
    // distance from the axis, and the swirl grows linearly with it.
    V3 rho{r[0] - ra * a[0], r[1] - ra * a[1], r[2] - ra * a[2]};
    double rl = norm(rho);
    if (rl < 1e-12) return {0.0, 0.0, 0.0};
    V3 s = cross(a, rho);
    double sl = norm(s);
    s = sl > 1e-15 ? V3{s[0] / sl, s[1] / sl, s[2] / sl} : V3{0.0, 1.0, 0.0};
    double ts = f.tangential_strength * rl;
    return {f.axial_strength * a[0] + ts * s[0], f.axial_strength * a[1] + ts * s[1],
            f.axial_strength * a[2] + ts * s[2]};
  }
  V3 operator()(const Wind& f) const {
    double dl = norm(f.direction);
    V3 d = dl > 1e-15 ? V3{f.direction[0] / dl, f.direction[1] / dl, f.direction[2] / dl}
                      : V3{0.0, 1.0, 0.0};
    return {f.base_speed * d[0], f.base_speed * d[1], f.base_speed * d[2]};
  }
  V3 operator()(const Explosion& f) const {
    if (t < f.start_time) return {0.0, 0.0, 0.0};
    V3 r{p[0] - f.center[0], p[1] - f.center[1], p[2] - f.center[2]};
    double d = norm(r);
    if (d < 1e-12) return {0.0, 0.0, 0.0};
    // Signed distance from the expanding front. With wave_speed 10, half a second after the start
    // the front is at radius 5, where s = 0 and the full peak_force acts; the Gaussian fades it on
    // both sides.
    double s = d - (t - f.start_time) * f.wave_speed;
    double g = std::exp(-(s * s) / (2.0 * (f.thickness * f.thickness)));
    if (g < 1e-9) return {0.0, 0.0, 0.0};
    double k = f.peak_force * g;
    return {k * r[0] / d, k * r[1] / d, k * r[2] / d};
  }
  V3 operator()(const Turbulent& f) const {
    uint64_t qx = static_cast<uint64_t>(quantise(p[0]));
    uint64_t qy = static_cast<uint64_t>(quantise(p[1]));
    uint64_t qz = static_cast<uint64_t>(quantise(p[2]));
    uint64_t e = (qx * 2654435761ull) ^ (qy * 1234567891ull) ^ (qz * 9876543211ull);
    // Absolute value of the hash read as signed, taken in unsigned arithmetic because negating
    // INT64_MIN would overflow. The remainder below then maps to a phase in [0, 2*pi), shared by
    // all points of one cell.
    uint64_t mag = static_cast<int64_t>(e) < 0 ? 0 - e : e;
    double m = static_cast<double>(mag % 1000000ull);
    double phi = 2.0 * kPi * m / 1000000.0;
    double s = f.amplitude * std::sin(2.0 * kPi * f.frequency * t + phi);
    return {f.base_force[0] + s * std::sin(0.123 * phi),
            f.base_force[1] + s * std::cos(0.456 * phi),
            f.base_force[2] + s * std::sin(0.789 * phi)};
  }
};

}  // namespace

V3 field_force(const ForceFieldKind& kind, const V3& p, double t) {
  // Eval needs an overload for every alternative of the variant, or this does not compile.
  return std::visit(Eval{p, t}, kind);
}

// The magnitude is tested, so a negative scale, which reverses a field, still counts as active.
size_t ForceFieldSystem::active_count() const {
  size_t n = 0;
  for (const auto& e : entries)
    if (e.enabled && std::fabs(e.scale) > 1e-15) ++n;
  return n;
}

V3 ForceFieldSystem::force_at(const V3& p, double t) const {
  V3 sum{0.0, 0.0, 0.0};
  for (const auto& e : entries) {
    // A removed field (scale 0) contributes nothing, even where its own force is not finite.
    if (!e.enabled || e.scale == 0.0) continue;
    V3 f = field_force(e.kind, p, t);
    for (int i = 0; i < 3; ++i) sum[i] += e.scale * f[i];
  }
  return sum;
}

}  // namespace kinetra::utilities
