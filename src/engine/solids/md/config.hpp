// Parameter records of the molecular-dynamics area, in Lennard-Jones reduced units.
#pragma once

#include <optional>
#include <string>

namespace kinetra::solids::md {

/// Parameters of one simulation; a simulation copies them when it is created.
struct PyMdConfig {
  double box_size = 10.0;
  double lj_epsilon = 1.0;
  double lj_sigma = 1.0;
  double cutoff = 2.5;
  double particle_mass = 1.0;
  /// None means a constant-energy run.
  std::optional<double> target_temperature = 1.2;
  /// Stored and returned; no step reads it.
  double thermostat_tau = 0.1;

  static PyMdConfig argon_reduced() { return PyMdConfig{}; }
};

/// One atomic species.
struct AtomTypeDesc {
  std::string name;
  double mass = 0.0;
  double charge = 0.0;
  double lj_epsilon = 0.0;
  double lj_sigma = 0.0;

  static AtomTypeDesc argon() { return {"Ar", 1.0, 0.0, 1.0, 1.0}; }
  static AtomTypeDesc sodium_ion() { return {"Na+", 22.99, 1.0, 0.35, 2.35}; }
  static AtomTypeDesc chloride_ion() { return {"Cl-", 35.45, -1.0, 0.71, 4.4}; }
};

}  // namespace kinetra::solids::md
