// One corner's suspension: spring, two-rate damper, bump stop and travel limits.
#pragma once

namespace kinetra::vehicle {

enum class SuspensionKind : int { MacPherson, DoubleWishbone, MultiLink, SpringDamper };

struct PySuspension {
  SuspensionKind kind = SuspensionKind::MacPherson;
  double spring_rate = 0.0;
  double damper_compression = 0.0;
  double damper_rebound = 0.0;
  double arb_stiffness = 0.0;
  double bump_stop_rate = 0.0;
  double bump_stop_clearance = 0.0;
  double displacement = 0.0;
  double velocity = 0.0;
  double max_compression = 0.0;
  double max_droop = 0.0;

  static PySuspension macpherson();
  static PySuspension double_wishbone();
  double force() const;
  /// Follows an imposed displacement within the travel limits; ValueError on an empty interval.
  void step(double external_displacement, double dt);
};

}  // namespace kinetra::vehicle
