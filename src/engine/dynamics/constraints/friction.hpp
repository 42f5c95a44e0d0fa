// Friction laws: the largest friction force a contact can transmit.
#pragma once

#include <cmath>
#include <variant>

namespace kinetra::dynamics::constraints {

struct Coulomb {};
struct Anisotropic {
  double mu_u;
  double mu_v;
};
struct Stribeck {
  double mu_static;
  double mu_kinetic;
  double stribeck_velocity;
};
using FrictionKind = std::variant<Coulomb, Anisotropic, Stribeck>;

/// The larger of two values, where a NaN gives way to the other one.
inline double larger(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}

struct PyFrictionModel {
  FrictionKind kind = Coulomb{};
  double mu = 0.0;
  double epsilon = 1e-4;  // read by nothing

  static PyFrictionModel coulomb(double mu) { return {Coulomb{}, mu, 1e-4}; }
  static PyFrictionModel anisotropic(double mu_u, double mu_v) {
    return {Anisotropic{mu_u, mu_v}, larger(mu_u, mu_v), 1e-4};
  }
  static PyFrictionModel stribeck(double mu_static, double mu_kinetic, double stribeck_velocity) {
    return {Stribeck{mu_static, mu_kinetic, stribeck_velocity}, mu_static, 1e-4};
  }

  double friction_limit(double normal_force, double slip_speed) const {
    double coefficient = mu;
    if (auto* a = std::get_if<Anisotropic>(&kind)) {
      coefficient = larger(a->mu_u, a->mu_v);
    } else if (auto* s = std::get_if<Stribeck>(&kind)) {
      coefficient = (s->mu_static - s->mu_kinetic) * std::exp(-slip_speed / s->stribeck_velocity) +
                    s->mu_kinetic;
    }
    return (normal_force > 0.0 ? normal_force : 0.0) * coefficient;
  }
};

}  // namespace kinetra::dynamics::constraints
