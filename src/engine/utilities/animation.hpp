// Keyframe tracks with easing, clips of per-body tracks and a player that steps through them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kinetra::utilities {

enum class EaseKind { Linear, EaseIn, EaseOut, EaseInOut, Step };

/// The Python spellings "Linear" ... "Step"; ValueError for anything else.
EaseKind parse_ease_name(const std::string& s);

struct Vec3Keyframe {
  double time;
  std::array<double, 3> value;
  EaseKind ease;
};

struct QuatKeyframe {
  double time;
  std::array<double, 4> value;  // x, y, z, w as given
  EaseKind ease;
};

struct Vec3Track {
  std::vector<Vec3Keyframe> keyframes;  // insertion order, never sorted
  bool looping = false;

  void push_keyframe(double time, const std::array<double, 3>& value, EaseKind ease) {
    keyframes.push_back({time, value, ease});
  }
  double duration() const { return keyframes.empty() ? 0.0 : keyframes.back().time; }
  std::array<double, 3> sample(double t) const;
};

struct QuatTrack {
  std::vector<QuatKeyframe> keyframes;
  bool looping = false;

  void push_keyframe(double time, const std::array<double, 4>& value, EaseKind ease) {
    keyframes.push_back({time, value, ease});
  }
  double duration() const { return keyframes.empty() ? 0.0 : keyframes.back().time; }
  std::array<double, 4> sample(double t) const;
};

struct BodyAnimation {
  std::string body_id;
  std::optional<Vec3Track> position;
  std::optional<QuatTrack> rotation;
  std::optional<Vec3Track> scale;
};

struct AnimationClip {
  std::string name;
  std::vector<BodyAnimation> body_animations;

  double duration() const;
};

/// Reads a clip document; ValueError "<description> at line L column C" on the first fault.
AnimationClip parse_animation_clip(std::string_view text);

struct AnimBodyState {
  std::string body_id;
  std::optional<std::array<double, 3>> position;
  std::optional<std::array<double, 4>> rotation;
  std::optional<std::array<double, 3>> scale;
};

struct AnimationPlayer {
  AnimationClip clip;
  double time = 0.0;
  double speed = 1.0;
  bool playing = false;
  bool looping = false;

  void play() { playing = true; }
  void pause() { playing = false; }
  void stop() {
    playing = false;
    time = 0.0;
  }
  std::vector<AnimBodyState> update(double dt);
  double progress() const;
  bool is_finished() const { return time >= clip.duration(); }
  /// Runs `update` and writes the states as compact JSON.
  std::string step_json(double dt);
};

std::string anim_states_to_json(const std::vector<AnimBodyState>& states);

}  // namespace kinetra::utilities
