/*
 * Plays keyframed motion: the player advances its clock, then samples the tracks of each body at
 * that time and can write the result as JSON. Sampling goes through pick, which chooses a stored
 * keyframe or a segment with an eased parameter; vectors are then blended linearly and quaternions
 * along the arc. The player's looping flag wraps the clip time, while a track's own flag wraps
 * again over that track's last keyframe time. Keyframe times must ascend, since nothing here sorts
 * them.
 */
#include "engine/utilities/animation.hpp"

#include <cmath>

#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/text.hpp"

namespace kinetra::utilities {

EaseKind parse_ease_name(const std::string& s) {
  if (s == "Linear") return EaseKind::Linear;
  if (s == "EaseIn") return EaseKind::EaseIn;
  if (s == "EaseOut") return EaseKind::EaseOut;
  if (s == "EaseInOut") return EaseKind::EaseInOut;
  if (s == "Step") return EaseKind::Step;
  throw ValueError("Unknown ease kind: " + s +
                   ". Use one of: Linear, EaseIn, EaseOut, EaseInOut, Step");
}

namespace {

double ease(EaseKind k, double u) {
  switch (k) {
    case EaseKind::Linear:
      return u;
    case EaseKind::EaseIn:
      return u * u * u;
    case EaseKind::EaseOut: {
      double v = 1.0 - u;
      return 1.0 - v * v * v;
    }
    case EaseKind::EaseInOut: {
      // Both halves meet at 0.5: for u = 0.5 the second gives v = 1 and 1 - 0.5 = 0.5.
      if (u < 0.5) return 4.0 * (u * u * u);
      double v = 2.0 - 2.0 * u;
      return 1.0 - 0.5 * (v * v * v);
    }
    case EaseKind::Step:
      break;
  }
  return u < 1.0 ? 0.0 : 1.0;
}

// Remainder with the sign of t, shifted into [0, L).
double wrap(double t, double L) {
  double r = std::fmod(t, L);
  // fmod keeps the sign of t, so t = -0.5 with L = 2 gives -0.5 and becomes 1.5 here.
  if (r < 0.0) r += L;
  return r;
}

// Shared steps of sampling: either the index of a keyframe to return as stored (kind 0), or
// a segment i0 -> i0 + 1 with its eased parameter (kind 1).
struct Pick {
  bool segment;
  size_t i0;
  double e;
};

template <class K>
Pick pick(const std::vector<K>& ks, bool looping, double t) {
  const size_t n = ks.size();
  if (n == 1) return {false, 0, 0.0};
  double L = ks[n - 1].time;
  // The loop runs over [0, L), not from the first keyframe, so t = L restarts at 0 and times
  // before the first keyframe hold its value.
  if (looping && L > 0.0) t = wrap(t, L);
  if (t <= ks[0].time) return {false, 0, 0.0};
  if (t >= ks[n - 1].time) return {false, n - 1, 0.0};
  // Binary search for the last keyframe at or before t. With times 0, 1, 2, 3 and t = 1.5 it
  // rejects index 2, accepts index 1 and yields the segment 1 -> 2. The last keyframe was ruled
  // out above, so base never reaches it and i1 stays in range.
  size_t base = 0, size = n;
  while (size > 1) {
    size_t half = size / 2;
    if (t >= ks[base + half].time) base += half;
    size -= half;
  }
  size_t j = t >= ks[base].time ? base + 1 : base;
  size_t i0 = j == 0 ? 0 : j - 1;
  size_t i1 = i0 + 1;
  double h = ks[i1].time - ks[i0].time;
  // Keyframes at practically the same time would divide by about zero; u = 1 selects the later one
  // instead.
  double u = h > 1e-12 ? (t - ks[i0].time) / h : 1.0;
  if (u < 0.0) u = 0.0;
  if (u > 1.0) u = 1.0;
  // The easing belongs to the keyframe that starts the segment.
  return {true, i0, ease(ks[i0].ease, u)};
}

}  // namespace

std::array<double, 3> Vec3Track::sample(double t) const {
  if (keyframes.empty()) return {0.0, 0.0, 0.0};
  Pick p = pick(keyframes, looping, t);
  if (!p.segment) return keyframes[p.i0].value;
  const auto& a = keyframes[p.i0].value;
  const auto& b = keyframes[p.i0 + 1].value;
  return {a[0] + (b[0] - a[0]) * p.e, a[1] + (b[1] - a[1]) * p.e, a[2] + (b[2] - a[2]) * p.e};
}

std::array<double, 4> QuatTrack::sample(double t) const {
  if (keyframes.empty()) return {0.0, 0.0, 0.0, 1.0};
  Pick p = pick(keyframes, looping, t);
  if (!p.segment) return keyframes[p.i0].value;
  const auto& q0 = keyframes[p.i0].value;
  auto q1 = keyframes[p.i0 + 1].value;
  double d = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
  // q and -q are the same rotation; flipping one end makes the blend take the shorter arc.
  if (d < 0.0)
    for (double& c : q1) c = -c;
  double a = std::fabs(d);
  std::array<double, 4> q;
  // Nearly parallel ends make sin(theta) vanish in the slerp divisions, so they are blended
  // linearly and the normalisation below restores unit length.
  if (a > 0.9995) {
    for (int i = 0; i < 4; ++i) q[i] = q0[i] + (q1[i] - q0[i]) * p.e;
  } else {
    double theta = std::acos(a);
    double st = std::sin(theta);
    double s1 = std::sin(p.e * theta) / st;
    // Equals sin((1 - e) * theta) / sin(theta), expanded with a = cos(theta): the weights are 1
    // and 0 at e = 0, and 0 and 1 at e = 1.
    double s0 = std::cos(p.e * theta) - a * std::sin(p.e * theta) / st;
    for (int i = 0; i < 4; ++i) q[i] = s0 * q0[i] + s1 * q1[i];
  }
  double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (n > 1e-12) return {q[0] / n, q[1] / n, q[2] / n, q[3] / n};
  return {0.0, 0.0, 0.0, 1.0};
}

double AnimationClip::duration() const {
  // Maxima from 0 that pass over NaN.
  double D = 0.0;
  auto fold = [&D](double x) {
    if (x > D) D = x;
  };
  for (const auto& b : body_animations) {
    if (b.position) fold(b.position->duration());
    if (b.rotation) fold(b.rotation->duration());
    if (b.scale) fold(b.scale->duration());
  }
  return D;
}

// States are sampled after the clock moves, and also while paused, when dt has no effect. With a
// duration of 2, time 1.9 and a step of 0.2, a looping player lands near 0.1; otherwise it stops
// at 2 and clears playing. A clip of zero duration takes the stopping branch even when looping,
// which avoids wrapping by zero.
std::vector<AnimBodyState> AnimationPlayer::update(double dt) {
  if (playing) {
    double D = clip.duration();
    double n = time + dt * speed;
    if (D > 0.0 && looping) {
      time = wrap(n, D);
    } else {
      time = n < D ? n : D;  // a NaN n gives D
      if (time >= D) playing = false;
    }
  }
  std::vector<AnimBodyState> out;
  out.reserve(clip.body_animations.size());
  for (const auto& b : clip.body_animations) {
    AnimBodyState s;
    s.body_id = b.body_id;
    if (b.position) s.position = b.position->sample(time);
    if (b.rotation) s.rotation = b.rotation->sample(time);
    if (b.scale) s.scale = b.scale->sample(time);
    out.push_back(std::move(s));
  }
  return out;
}

double AnimationPlayer::progress() const {
  if (clip.body_animations.empty()) return 1.0;
  double D = clip.duration();
  if (!(D > 0.0)) return 1.0;
  double p = time / D;
  if (p < 0.0) return 0.0;
  if (p > 1.0) return 1.0;
  return p;
}

namespace {
// Shortest round-trip digits without exponent; a non-finite component (from overflow) is null.
void put_number(std::string& s, double x) {
  if (std::isfinite(x))
    s += text::display(x);
  else
    s += "null";
}
template <size_t N>
void put_array(std::string& s, const std::optional<std::array<double, N>>& v) {
  // An absent track gives null for the whole array, unlike a null component inside one.
  if (!v) {
    s += "null";
    return;
  }
  s += '[';
  for (size_t i = 0; i < N; ++i) {
    if (i) s += ',';
    put_number(s, (*v)[i]);
  }
  s += ']';
}
}  // namespace

std::string anim_states_to_json(const std::vector<AnimBodyState>& states) {
  std::string s = "[";
  for (size_t i = 0; i < states.size(); ++i) {
    if (i) s += ',';
    s += "{\"body_id\":";
    s += json::quote(states[i].body_id);
    s += ",\"position\":";
    put_array(s, states[i].position);
    s += ",\"rotation\":";
    put_array(s, states[i].rotation);
    s += ",\"scale\":";
    put_array(s, states[i].scale);
    s += '}';
  }
  s += ']';
  return s;
}

std::string AnimationPlayer::step_json(double dt) { return anim_states_to_json(update(dt)); }

}  // namespace kinetra::utilities
