// Vec3Track, QuatTrack and AnimationPlayer.
#include <array>
#include <string>

#include "bind/bind.hpp"
#include "engine/utilities/animation.hpp"

using kinetra::utilities::AnimationPlayer;
using kinetra::utilities::QuatTrack;
using kinetra::utilities::Vec3Track;

// Makes keyframe animation available to Python in two independent ways. A track is filled by hand
// with timed values and can be sampled at a chosen time without holding a clock. A player instead
// takes a whole clip as JSON and owns a clock, which play, pause and stop control and step_json
// advances while returning the sampled body states.
BIND_CLASS(Vec3Track, "Vec3Track") {
  namespace u = kinetra::utilities;
  c.doc("Keyframes of a three-component value, sampled with an easing curve per segment.");
  // A track starts without keyframes; looping is the only setting made at construction.
  c.ctor("Vec3Track(looping)", [](bool looping) {
    Vec3Track t;
    t.looping = looping;
    return t;
  });
  c.method("add_keyframe($self, time, value, ease)",
           "Appends a keyframe; ease is Linear, EaseIn, EaseOut, EaseInOut or Step.",
           [](Vec3Track& t, double time, std::array<double, 3> value, std::string ease) {
             // The easing name is turned into the engine's value once, when the keyframe is added,
             // so sampling does not handle strings.
             t.push_keyframe(time, value, u::parse_ease_name(ease));
           });
  // The last keyframe added counts, not the latest in time: adding times 0, 2 and 1 gives 1. Add
  // keyframes in ascending time.
  c.method("duration($self)", "Time of the last keyframe added (0 when empty).",
           [](const Vec3Track& t) { return t.duration(); });
  c.method("len($self)", "Number of keyframes.",
           [](const Vec3Track& t) { return t.keyframes.size(); });
  c.method("is_empty($self)", "Whether there are no keyframes.",
           [](const Vec3Track& t) { return t.keyframes.empty(); });
  c.method("sample($self, t)", "The value [x, y, z] at time t.",
           [](const Vec3Track& tr, double t) { return tr.sample(t); });
}

// Works like the vector track, with the scalar part last, so the identity orientation is [0, 0, 0,
// 1].
BIND_CLASS(QuatTrack, "QuatTrack") {
  namespace u = kinetra::utilities;
  c.doc("Keyframes of an orientation [x, y, z, w], blended by spherical interpolation.");
  c.ctor("QuatTrack(looping)", [](bool looping) {
    QuatTrack t;
    t.looping = looping;
    return t;
  });
  // Since the value is stored unchanged, the caller should supply unit quaternions.
  c.method("add_keyframe($self, time, value, ease)",
           "Appends a keyframe (stored as given); ease as for Vec3Track.",
           [](QuatTrack& t, double time, std::array<double, 4> value, std::string ease) {
             t.push_keyframe(time, value, u::parse_ease_name(ease));
           });
  c.method("duration($self)", "Time of the last keyframe added (0 when empty).",
           [](const QuatTrack& t) { return t.duration(); });
  c.method("sample($self, t)", "The orientation [x, y, z, w] at time t.",
           [](const QuatTrack& tr, double t) { return tr.sample(t); });
}

BIND_CLASS(AnimationPlayer, "AnimationPlayer") {
  namespace u = kinetra::utilities;
  c.doc("Plays an animation clip read from JSON and reports every body's sampled state.");
  // The clip is parsed once here, and later steps reuse the parsed form.
  c.ctor("AnimationPlayer(clip_json)", [](std::string clip_json) {
    AnimationPlayer p;
    p.clip = u::parse_animation_clip(clip_json);
    return p;
  });
  // After pause this resumes from the held time; after stop it begins again at 0.
  c.method("play($self)", "Starts the clock where it stands.",
           [](AnimationPlayer& p) { p.play(); });
  c.method("pause($self)", "Holds the clock.", [](AnimationPlayer& p) { p.pause(); });
  c.method("stop($self)", "Holds the clock and resets it to 0.",
           [](AnimationPlayer& p) { p.stop(); });
  c.method("is_playing($self)", "Whether the clock runs.",
           [](const AnimationPlayer& p) { return p.playing; });
  // With the clock at 1.5 and a clip of 6.0 the result is 0.25.
  c.method("progress($self)", "Clock over clip duration, in [0, 1].",
           [](const AnimationPlayer& p) { return p.progress(); });
  c.method("is_finished($self)", "Whether the clock has reached the clip duration.",
           [](const AnimationPlayer& p) { return p.is_finished(); });
  // Reading the states and moving the clock are one operation, so call it once per frame; a second
  // call while playing would advance the time again.
  c.method("step_json($self, dt)", "Advances the clock by dt; JSON list of the body states.",
           [](AnimationPlayer& p, double dt) { return p.step_json(dt); });
}
