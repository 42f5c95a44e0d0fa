// CharacterController: a kinematic capsule that falls under gravity.
#include <array>

#include "bind/bind.hpp"
#include "engine/dynamics/character_controller.hpp"

using kinetra::dynamics::CharacterController;
using Vec = std::array<double, 3>;

// State is reached through get and set methods instead of attributes; the slope and step limits
// have a setter but no getter here.
BIND_CLASS(kinetra::dynamics::CharacterController, "CharacterController") {
  c.doc(
      "Kinematic capsule character controller.\n\n"
      "Holds a position, a velocity and the capsule's size; `apply_gravity` moves it. It tests\n"
      "for no collisions.");
  c.ctor("CharacterController(position, radius, half_height)",
         [](Vec position, double radius, double half_height) {
           return CharacterController(position, radius, half_height);
         });
  // The lambda returns a copy, so editing the result in Python does not move the character;
  // set_position does.
  c.method("position($self)", "Current position `[x, y, z]`.",
           [](const CharacterController& k) { return k.position; });
  // Writes the position alone: the velocity and the grounded flag keep their values across a
  // teleport.
  c.method("set_position($self, position)", "Teleport to `position`.",
           [](CharacterController& k, Vec position) { k.position = position; });
  c.method("velocity($self)", "Current velocity `[vx, vy, vz]`.",
           [](const CharacterController& k) { return k.velocity; });
  c.method("set_velocity($self, velocity)", "Replace the velocity.",
           [](CharacterController& k, Vec velocity) { k.velocity = velocity; });
  // Reads the stored flag and runs no ground test of its own.
  c.method("is_grounded($self)", "Whether the character stands on ground.",
           [](const CharacterController& k) { return k.grounded; });
  // gy comes before dt, and both are plain numbers, so swapped arguments raise no type error. A gy
  // that should pull down along y is negative.
  c.method("apply_gravity($self, gy, dt)", "Apply one gravity step of `dt` seconds along y.",
           [](CharacterController& k, double gy, double dt) { k.apply_gravity(gy, dt); });
  c.method("set_max_slope_deg($self, deg)", "Set the steepest walkable slope, in degrees.",
           [](CharacterController& k, double deg) { k.max_slope_deg = deg; });
  c.method("set_step_offset($self, offset)", "Set the greatest height that can be stepped over.",
           [](CharacterController& k, double offset) { k.step_offset = offset; });
}
