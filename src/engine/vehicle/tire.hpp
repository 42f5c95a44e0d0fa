// Tyre force laws: the magic formula, the Fiala law and a linear law, and the slip functions.
#pragma once

#include <utility>
#include <variant>

namespace kinetra::vehicle {

struct PacejkaCoeffs {
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
  double e = 0.0;

  static PacejkaCoeffs road_lateral() { return {10.0, 1.9, 1.0, 0.97}; }
  static PacejkaCoeffs road_longitudinal() { return {11.0, 1.65, 1.0, 0.0}; }
  static PacejkaCoeffs slick_lateral() { return {12.0, 2.0, 1.4, 0.95}; }
};

struct FialaParams {
  double cornering_stiffness = 0.0;
  double mu = 0.0;

  /// Lateral force (N) at slip angle alpha (rad) and load fz (N); opposes the slip angle.
  double lateral_force(double alpha, double fz) const;
};

/// The force law of a tyre and its coefficients.
struct TireModelKind {
  struct Pacejka {
    PacejkaCoeffs lateral;
    PacejkaCoeffs longitudinal;
  };
  struct Fiala {
    FialaParams params;
  };
  struct Linear {
    double cornering_stiffness = 0.0;
    double longitudinal_stiffness = 0.0;
  };
  std::variant<Pacejka, Fiala, Linear> v;
};

struct PyTireModel {
  TireModelKind kind;
  double radius = 0.0;
  double width = 0.0;
  double unloaded_radius = 0.0;

  static PyTireModel road_pacejka(double radius);
  static PyTireModel slick_pacejka(double radius);

  /// (Fx, Fy) in newtons for slip angle alpha, slip ratio kappa and normal load fz.
  std::pair<double, double> compute_forces(double alpha, double kappa, double fz) const;
};

/// sin(C·atan(B·φ))·D with φ = (1 − E)·x + (E / B)·atan(B·x).
double magic_formula(double x, double b, double c, double d, double e);
double pacejka_fx(double kappa, double b, double c, double d, double e);
double pacejka_fy(double alpha, double b, double c, double d, double e);
double compute_slip_angle(double vy, double vx);
double compute_slip_ratio(double wheel_speed, double vehicle_speed);

}  // namespace kinetra::vehicle
