// Tyre coefficient records, the force-law choice with its variant classes, tyres, tyre heat.
#include "python/vehicle/types.hpp"

namespace bind = kinetra::bind;
using kinetra::vehicle::FialaParams;
using kinetra::vehicle::PacejkaCoeffs;
using kinetra::vehicle::PyTireModel;
using kinetra::vehicle::PyTireThermal;
using kinetra::vehicle::TireModelKind;

// Binds the tyre data and force laws, from raw coefficients up to a complete tyre and its heat
// model. PacejkaCoeffs and FialaParams are plain records that TireModelKind wraps as alternatives
// of one variant, which Python sees as separate classes. PyTireModel turns slip and load into
// forces, and PyTireThermal runs beside it with its own state, updated by time steps. Records read
// from a variant are copies, so editing them leaves the variant unchanged.
BIND_CLASS(kinetra::vehicle::PacejkaCoeffs, "PacejkaCoeffs") {
  c.doc(
      "Magic-formula coefficients: stiffness B, shape C, peak D (fraction of the load) and "
      "curvature E. B is per degree of slip angle laterally and per percent of slip ratio "
      "longitudinally.");
  // The third letter is spelled cc because c already names the class binder in this scope.
  c.ctor("PacejkaCoeffs(b, c, d, e)", [](double b, double cc, double d, double e) {
    return PacejkaCoeffs{b, cc, d, e};
  });
  c.static_method("road_lateral()", "Lateral coefficients of a road tyre (10, 1.9, 1, 0.97).",
                  [] { return PacejkaCoeffs::road_lateral(); });
  c.static_method("road_longitudinal()",
                  "Longitudinal coefficients of a road tyre (11, 1.65, 1, 0); slicks use them too.",
                  [] { return PacejkaCoeffs::road_longitudinal(); });
  // D scales the load directly: at 4000 N, the slick's 1.4 allows a peak of 5600 N where the road
  // tyre's 1 allows 4000 N.
  c.static_method("slick_lateral()", "Lateral coefficients of a slick tyre (12, 2, 1.4, 0.95).",
                  [] { return PacejkaCoeffs::slick_lateral(); });
  c.field("b", &PacejkaCoeffs::b, "Stiffness factor B.");
  c.field("c", &PacejkaCoeffs::c, "Shape factor C.");
  c.field("d", &PacejkaCoeffs::d, "Peak factor D, as a fraction of the normal load.");
  c.field("e", &PacejkaCoeffs::e, "Curvature factor E.");
}

// Unlike the magic-formula record, this one exposes its force law directly, so it can be evaluated
// without building a tyre.
BIND_CLASS(kinetra::vehicle::FialaParams, "FialaParams") {
  c.doc("Coefficients of the Fiala lateral law: cornering stiffness (N/rad) and friction mu.");
  c.ctor("FialaParams(cornering_stiffness, mu)", [](double cs, double mu) {
    return FialaParams{cs, mu};
  });
  // With mu 1.0 and fz 4000, the magnitude stops at 4000 N however large the slip angle. A
  // positive alpha gives a negative force.
  c.method(
      "lateral_force($self, alpha, fz)",
      "Lateral force (N) at slip angle alpha (rad) and normal load fz (N), limited to "
      "fz * mu; it opposes the slip angle.",
      [](const FialaParams& p, double alpha, double fz) { return p.lateral_force(alpha, fz); });
  c.field("cornering_stiffness", &FialaParams::cornering_stiffness, "Cornering stiffness (N/rad).");
  c.field("mu", &FialaParams::mu, "Friction coefficient.");
}

// All the variant classes wrap the same C++ type. Its member v holds the active alternative, and
// the accessors below pick it out with std::get.
BIND_CLASS(kinetra::vehicle::TireModelKind, "TireModelKind") {
  using C = bind::Class<TireModelKind>;
  using K = TireModelKind;
  c.doc(
      "The force law of a tyre and its coefficients: one of the variant classes "
      "TireModelKind.Pacejka, TireModelKind.Fiala and TireModelKind.Linear.");
  c.base_type();
  // A variant is described by its name, its signature, a factory, a callback that adds its
  // properties, and a list of field names. That list repeats the property names in constructor
  // order, so a new field has to be added in all of these places.
  c.variant(
      "Pacejka", "Pacejka(lateral, longitudinal)",
      [](PacejkaCoeffs lat, PacejkaCoeffs lon) {
        return K{K::Pacejka{lat, lon}};
      },
      [](C& v) {
        // std::get throws std::bad_variant_access when another alternative is active. These
        // accessors therefore belong on the Pacejka class and not on the common base.
        v.prop("lateral", "Lateral magic-formula coefficients (a copy).",
               [](const K& k) { return std::get<K::Pacejka>(k.v).lateral; });
        v.prop("longitudinal", "Longitudinal magic-formula coefficients (a copy).",
               [](const K& k) { return std::get<K::Pacejka>(k.v).longitudinal; });
      },
      {"lateral", "longitudinal"});
  // This variant has one unnamed payload, exposed both as _0 and as element 0 of a sequence of
  // length one.
  c.variant(
      "Fiala", "Fiala(_0)", [](FialaParams p) { return K{K::Fiala{p}}; },
      [](C& v) {
        v.prop("_0", "The Fiala coefficients (a copy).",
               [](const K& k) { return std::get<K::Fiala>(k.v).params; });
        v.sequence_like([](const K&) { return size_t{1}; },
                        [](const K& k, size_t i) {
                          // Index 0 passes and 1 is rejected. Python's plain sequence protocol
                          // also relies on IndexError to end a loop, so another exception type
                          // would escape from iteration.
                          if (i >= 1) throw kinetra::IndexError("tuple index out of range");
                          return std::get<K::Fiala>(k.v).params;
                        });
      },
      {"_0"});
  // Both stiffnesses are stored directly in the alternative, so its properties return plain
  // numbers and not a coefficient record.
  c.variant(
      "Linear", "Linear(cornering_stiffness, longitudinal_stiffness)",
      [](double cs, double ls) {
        return K{K::Linear{cs, ls}};
      },
      [](C& v) {
        v.prop("cornering_stiffness", "Cornering stiffness (N/rad).",
               [](const K& k) { return std::get<K::Linear>(k.v).cornering_stiffness; });
        v.prop("longitudinal_stiffness", "Longitudinal stiffness (per unit of slip ratio).",
               [](const K& k) { return std::get<K::Linear>(k.v).longitudinal_stiffness; });
      },
      {"cornering_stiffness", "longitudinal_stiffness"});
}

// No constructor is registered, and the force law is not among the properties. Python code selects
// the law by choosing a preset or by taking the tyre from a car.
BIND_CLASS(kinetra::vehicle::PyTireModel, "PyTireModel") {
  c.doc(
      "A tyre: its force law and its rolling radius, width and unloaded radius (m). Obtained "
      "from the presets road_pacejka and slick_pacejka, or from a car.");
  c.static_method("road_pacejka(radius)", "A road tyre of the given radius (m), width 0.225.",
                  [](double r) { return PyTireModel::road_pacejka(r); });
  c.static_method("slick_pacejka(radius)", "A slick tyre of the given radius (m), width 0.3.",
                  [](double r) { return PyTireModel::slick_pacejka(r); });
  // Mind the crossed order: the lateral input alpha comes before kappa, but the longitudinal force
  // Fx comes before Fy in the result.
  c.method("compute_forces($self, alpha, kappa, fz)",
           "(Fx, Fy) in newtons for slip angle alpha (rad), slip ratio kappa and normal load "
           "fz (N).",
           [](const PyTireModel& t, double alpha, double kappa, double fz) {
             return t.compute_forces(alpha, kappa, fz);
           });
  c.field("radius", &PyTireModel::radius, "Rolling radius (m).");
  c.field("width", &PyTireModel::width, "Tyre width (m).");
  c.field("unloaded_radius", &PyTireModel::unloaded_radius, "Unloaded radius (m).");
}

// The layers form a chain from surface to bulk to carcass to ambient air, with one conductance for
// each link.
BIND_CLASS(kinetra::vehicle::PyTireThermal, "PyTireThermal") {
  c.doc(
      "Three-layer thermal model of a tyre (surface, bulk, carcass, temperatures in degrees "
      "Celsius) with a grip rating from the surface temperature.");
  c.ctor("PyTireThermal()", [] { return PyTireThermal{}; });
  // An explicit step uses the temperatures from its start, so dt must stay small against the
  // layers' heat capacity divided by conductance. Too large a step makes the temperatures
  // oscillate or diverge.
  c.method("update($self, power, dt)",
           "Advances the three layer temperatures by one explicit step, power (W) heating the "
           "surface.",
           [](PyTireThermal& t, double power, double dt) { t.update(power, dt); });
  // With an optimum of 90 and a window of 20, grip is full from 80 to 100 degrees. The factor does
  // not fall below 0.3, even for a very cold or overheated tyre.
  c.method("grip_scale($self)",
           "Grip factor from 0.3 to 1.0 for the current surface temperature: full grip within "
           "half a window of the optimum.",
           [](const PyTireThermal& t) { return t.grip_scale(); });
  c.field("surface_temp", &PyTireThermal::surface_temp, "Surface layer temperature.");
  c.field("bulk_temp", &PyTireThermal::bulk_temp, "Bulk layer temperature.");
  c.field("carcass_temp", &PyTireThermal::carcass_temp, "Carcass layer temperature.");
  c.field("ambient_temp", &PyTireThermal::ambient_temp, "Ambient temperature (never changed).");
  c.field("k_surface_bulk", &PyTireThermal::k_surface_bulk,
          "Conductance between surface and bulk (W/K).");
  c.field("k_bulk_carcass", &PyTireThermal::k_bulk_carcass,
          "Conductance between bulk and carcass (W/K).");
  c.field("k_carcass_ambient", &PyTireThermal::k_carcass_ambient,
          "Conductance between carcass and ambient air (W/K).");
  c.field("optimal_temp", &PyTireThermal::optimal_temp, "Surface temperature of maximum grip.");
  c.field("optimal_window", &PyTireThermal::optimal_window,
          "Width of the temperature window of full grip.");
}
