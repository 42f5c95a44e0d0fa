// The `md` submodule: Lennard-Jones molecular dynamics in reduced units.
#include <vector>

#include "bind/bind.hpp"
#include "engine/solids/md/atom_set.hpp"
#include "engine/solids/md/nose_hoover.hpp"
#include "engine/solids/md/simulation.hpp"
#include "python/registry.hpp"
#include "python/solids/types.hpp"

using kinetra::solids::md::AtomSet;
using kinetra::solids::md::AtomTypeDesc;
using kinetra::solids::md::first_three_or_origin;
using kinetra::solids::md::NoseHooverThermostat;
using kinetra::solids::md::PyMdAtom;
using kinetra::solids::md::PyMdConfig;
using kinetra::solids::md::PyMdSimulation;
using kinetra::solids::md::PyNvtSimulation;
using Floats = std::vector<double>;

// Exposes Lennard-Jones molecular dynamics to Python as the `md` submodule. A PyMdConfig supplies
// the parameters of a PyMdSimulation or a PyNvtSimulation; atoms are then added, the simulation is
// stepped, and its state is read back. AtomSet is a separate container for mixed species, which
// are registered before atoms refer to them by index, and it feeds the Ewald function. Position
// and velocity lists from Python pass through first_three_or_origin, and the setters check the
// length first so that a short list does not overwrite a value with zeros.
BIND_CLASS(kinetra::solids::md::PyMdConfig, "PyMdConfig") {
  c.doc("Parameters of a Lennard-Jones simulation in reduced units (defaults: reduced argon).");
  // Takes no arguments: a script starts from the defaults and changes single values through the
  // fields below.
  c.ctor("PyMdConfig()", [] { return PyMdConfig{}; });
  c.static_method("argon_reduced()", "Reduced-argon parameters: the same values as PyMdConfig().",
                  [] { return PyMdConfig::argon_reduced(); });
  c.field("box_size", &PyMdConfig::box_size, "Side length of the cubic periodic box.");
  c.field("lj_epsilon", &PyMdConfig::lj_epsilon, "Well depth of the Lennard-Jones potential.");
  c.field("lj_sigma", &PyMdConfig::lj_sigma, "Length scale of the Lennard-Jones potential.");
  c.field("cutoff", &PyMdConfig::cutoff, "Pair cut-off radius.");
  c.field("particle_mass", &PyMdConfig::particle_mass, "Mass of every atom.");
  // Optional, so None and 0 differ: None asks for a constant-energy run, while 0 is a real target
  // temperature.
  c.field("target_temperature", &PyMdConfig::target_temperature,
          "Thermostat target temperature, or None for a constant-energy run.");
  c.field("thermostat_tau", &PyMdConfig::thermostat_tau,
          "Thermostat relaxation time (stored; the steps do not read it).");
}

BIND_CLASS(kinetra::solids::md::PyMdAtom, "PyMdAtom") {
  c.doc("A stand-alone atom: position, velocity, force and a type label.");
  // Fewer than three numbers give the origin, so [1, 2] becomes [0, 0, 0], and of a longer list
  // the first three count. Velocity and force keep the defaults of the type.
  c.ctor("PyMdAtom(position, atom_type)", [](Floats position, uint32_t atom_type) {
    PyMdAtom a;
    a.position = first_three_or_origin(position);
    a.atom_type = atom_type;
    return a;
  });
  c.prop(
      "position", "Position [x, y, z]; a shorter sequence leaves it unchanged.",
      [](const PyMdAtom& a) { return a.position; },
      kinetra::bind::setter("v", [](PyMdAtom& a, Floats v) {
        // Without the length test, first_three_or_origin would turn a short list into the origin
        // and move the atom there. The constructor has no earlier position to keep, so it accepts
        // that fallback.
        if (v.size() >= 3) a.position = first_three_or_origin(v);
      }));
  c.prop(
      "velocity", "Velocity [vx, vy, vz]; a shorter sequence leaves it unchanged.",
      [](const PyMdAtom& a) { return a.velocity; },
      kinetra::bind::setter("v", [](PyMdAtom& a, Floats v) {
        // The same guard for velocity: without it, a list of two numbers would bring the atom to
        // rest.
        if (v.size() >= 3) a.velocity = first_three_or_origin(v);
      }));
  // Bound with a getter and no setter, which is what makes it read-only.
  c.prop("force", "Force [fx, fy, fz] (read-only).", [](const PyMdAtom& a) { return a.force; });
  c.field("atom_type", &PyMdAtom::atom_type, "Type label.");
  // The atom stores no mass, so the caller supplies one. Velocity [1, 2, 2] with mass 2 gives 9 *
  // 1 = 9.
  c.method("kinetic_energy($self, mass)", "Kinetic energy |v|^2 * (0.5 * mass).",
           [](const PyMdAtom& a, double mass) { return a.kinetic_energy(mass); });
}

BIND_CLASS(kinetra::solids::md::PyMdSimulation, "PyMdSimulation") {
  c.doc(
      "Identical Lennard-Jones atoms in a cubic periodic box, integrated by velocity Verlet with "
      "an optional velocity-rescaling thermostat.");
  // `config` is taken by value, so editing the Python object afterwards does not affect this
  // simulation. Use set_target_temperature and set_thermostat for changes during a run.
  c.ctor("PyMdSimulation(config)", [](PyMdConfig config) { return PyMdSimulation(config); });
  // Give each atom a position of its own. Two short lists would both land on the origin, and the
  // Lennard-Jones energy diverges at zero distance.
  c.method("add_atom($self, position, atom_type)",
           "Add an atom at rest (the origin when `position` has fewer than three numbers); "
           "returns its index.",
           [](PyMdSimulation& s, Floats position, uint32_t atom_type) {
             return s.add_atom(first_three_or_origin(position), atom_type);
           });
  // An unknown index gives None rather than an exception, so test the result before indexing into
  // it.
  c.method("position($self, i)", "Position of atom i, or None.",
           [](const PyMdSimulation& s, size_t i) { return s.position(i); });
  c.method("velocity($self, i)", "Velocity of atom i, or None.",
           [](const PyMdSimulation& s, size_t i) { return s.velocity(i); });
  c.method("set_velocity($self, i, vel)",
           "Set the velocity of atom i (nothing happens for an unknown atom or a short sequence).",
           [](PyMdSimulation& s, size_t i, Floats vel) {
             // Checks the length before converting, since a short list would otherwise become a
             // zero velocity and stop the atom.
             if (vel.size() >= 3) s.set_velocity(i, first_three_or_origin(vel));
           });
  // Atom i occupies entries 3i to 3i + 2, so atom 2 is at 6, 7 and 8. all_velocities has the same
  // layout, and the two lists can be read side by side.
  c.method("all_positions($self)", "Flat list x0, y0, z0, x1, ... in atom order.",
           [](const PyMdSimulation& s) { return s.all_positions(); });
  c.method("all_velocities($self)", "Flat list of velocities in atom order.",
           [](const PyMdSimulation& s) { return s.all_velocities(); });
  c.method("atom_count($self)", "Number of atoms.",
           [](const PyMdSimulation& s) { return s.atom_count(); });
  c.method("step($self, dt)", "Advance by one velocity-Verlet step.",
           [](PyMdSimulation& s, double dt) { s.step(dt); });
  // Keeps the loop on the C++ side, which spares one Python call per step. Use step instead when
  // values must be sampled in between.
  c.method("run($self, dt, steps)", "Advance by `steps` steps of length dt.",
           [](PyMdSimulation& s, double dt, uint64_t steps) { s.run(dt, steps); });
  c.method("time($self)", "Accumulated time.", [](const PyMdSimulation& s) { return s.time(); });
  c.method("step_count($self)", "Steps taken.",
           [](const PyMdSimulation& s) { return s.step_count(); });
  c.method("kinetic_energy($self)", "Kinetic energy.",
           [](const PyMdSimulation& s) { return s.kinetic_energy(); });
  // Reads a stored value, so atoms added since the last step are not yet reflected in it.
  c.method("potential_energy($self)", "Potential energy of the most recent step.",
           [](PyMdSimulation& s) { return s.potential_energy(); });
  // Combines the present kinetic energy with the potential energy of the last step. After
  // set_velocity or add_atom the two parts may describe different states, so take a step before
  // comparing totals.
  c.method("total_energy($self)", "Kinetic energy plus the stored potential energy.",
           [](PyMdSimulation& s) { return s.total_energy(); });
  // Counts three degrees of freedom per atom, with Boltzmann's constant equal to 1 in reduced
  // units. Ten atoms with a kinetic energy of 15 have temperature 30 / 30 = 1.
  c.method("temperature($self)", "Instantaneous temperature 2 KE / (3 N).",
           [](const PyMdSimulation& s) { return s.temperature(); });
  // The switch and the target are separate settings; set_target_temperature supplies the value
  // that the rescaling aims for.
  c.method("set_thermostat($self, active)", "Switch the velocity-rescaling thermostat.",
           [](PyMdSimulation& s, bool active) { s.set_thermostat(active); });
  c.method("thermostat_active($self)", "Whether the thermostat is switched on.",
           [](const PyMdSimulation& s) { return s.thermostat_active(); });
  // The clamp keeps the target from going negative, which no kinetic temperature can reach: -1 is
  // stored as 0.
  c.method("set_target_temperature($self, t)",
           "Set the thermostat target to max(t, 0) (NaN gives 0).",
           [](PyMdSimulation& s, double t) { s.set_target_temperature(t); });
}

BIND_CLASS(kinetra::solids::md::AtomTypeDesc, "AtomTypeDesc") {
  c.doc("Description of one atomic species.");
  // `name` is taken by value and moved into the description, which avoids copying the string
  // twice.
  c.ctor("AtomTypeDesc(name, mass, charge, lj_epsilon, lj_sigma)",
         [](std::string name, double mass, double charge, double eps, double sigma) {
           return AtomTypeDesc{std::move(name), mass, charge, eps, sigma};
         });
  c.static_method("argon()", "Argon in reduced units.", [] { return AtomTypeDesc::argon(); });
  c.static_method("sodium_ion()", "Sodium ion Na+.", [] { return AtomTypeDesc::sodium_ion(); });
  c.static_method("chloride_ion()", "Chloride ion Cl-.",
                  [] { return AtomTypeDesc::chloride_ion(); });
  c.field("name", &AtomTypeDesc::name, "Species label.");
  c.field("mass", &AtomTypeDesc::mass, "Atomic mass.");
  c.field("charge", &AtomTypeDesc::charge, "Partial charge.");
  c.field("lj_epsilon", &AtomTypeDesc::lj_epsilon, "Lennard-Jones epsilon of the species.");
  c.field("lj_sigma", &AtomTypeDesc::lj_sigma, "Lennard-Jones sigma of the species.");
}

// Register the species first, then add atoms with the index returned. Mass and charge are looked
// up through that index for each atom.
BIND_CLASS(kinetra::solids::md::AtomSet, "AtomSet") {
  c.doc("Atoms of registered species, each with its own mass and charge.");
  c.ctor("AtomSet(box_size)", [](double box_size) { return AtomSet(box_size); });
  c.field("box_size", &AtomSet::box_size, "Side length of the cubic periodic box.");
  // The set keeps its own copy, so later changes to the Python description do not alter atoms
  // already using the species.
  c.method("register_type($self, desc)", "Register a copy of a species; returns its index.",
           [](AtomSet& s, AtomTypeDesc desc) { return s.register_type(desc); });
  // A position with fewer than three numbers places the atom at the origin, as in
  // PyMdSimulation.add_atom.
  c.method("add_atom($self, position, type_idx)", "Add an atom at rest; returns its index.",
           [](AtomSet& s, Floats position, size_t type_idx) {
             return s.add_atom(first_three_or_origin(position), type_idx);
           });
  c.method("len($self)", "Number of atoms.", [](const AtomSet& s) { return s.len(); });
  c.method("is_empty($self)", "True when there are no atoms.",
           [](const AtomSet& s) { return s.is_empty(); });
  // The fallback is a usable number, not an error, so a mistyped species index shows up as an atom
  // of mass 1.0 and charge 0.0. Check the index when these values look unexpected.
  c.method("mass($self, i)", "Mass of atom i (1.0 when it or its type is unknown).",
           [](const AtomSet& s, size_t i) { return s.mass(i); });
  c.method("charge($self, i)", "Charge of atom i (0.0 when it or its type is unknown).",
           [](const AtomSet& s, size_t i) { return s.charge(i); });
  // The list holds coordinates without atom indices, so its entries cannot be matched directly
  // with those of all_velocities.
  c.method("positions_of_type($self, type_idx)", "Flat positions of the atoms of one type.",
           [](const AtomSet& s, size_t type_idx) { return s.positions_of_type(type_idx); });
  // Worth checking before an electrostatic sum, since the Ewald method assumes a neutral periodic
  // box. Three charges of +1 and two of -1 leave a net +1.
  c.method("net_charge($self)", "Sum of the atoms' charges.",
           [](const AtomSet& s) { return s.net_charge(); });
  c.method("kinetic_energy($self)", "Kinetic energy.",
           [](const AtomSet& s) { return s.kinetic_energy(); });
  c.method("temperature($self)", "Temperature 2 KE / (3 N).",
           [](const AtomSet& s) { return s.temperature(); });
  c.method("all_positions($self)", "Flat positions in atom order.",
           [](const AtomSet& s) { return s.all_positions(); });
  c.method("all_velocities($self)", "Flat velocities in atom order.",
           [](const AtomSet& s) { return s.all_velocities(); });
}

BIND_CLASS(kinetra::solids::md::NoseHooverThermostat, "NoseHooverThermostat") {
  c.doc("Nose-Hoover heat bath with one friction variable.");
  c.ctor(
      "NoseHooverThermostat(target_temperature, n_atoms, tau)",
      [](double t, uint64_t n_atoms, double tau) { return NoseHooverThermostat(t, n_atoms, tau); });
  // The thermostat does not see the velocities. The caller passes their current kinetic energy,
  // multiplies them by the returned scale, and has to recompute the energy before the next call,
  // because it changes by the square of the scale. With xi = 0.5 and dt = 0.01 the scale is
  // exp(-0.0025), about 0.9975.
  c.method("half_step_xi($self, kinetic_energy, dt)",
           "Advance xi by half a step; returns the velocity scale exp(-xi dt / 2).",
           [](NoseHooverThermostat& t, double ke, double dt) { return t.half_step_xi(ke, dt); });
  // Does not rescale velocities. In the Nose-Hoover scheme eta serves to track the conserved
  // energy: xi = 0.5 and dt = 0.01 add 0.005.
  c.method("full_step_eta($self, dt)", "Advance eta by dt * xi.",
           [](NoseHooverThermostat& t, double dt) { t.full_step_eta(dt); });
  // Tests the friction value and is not an on/off switch: a bath whose friction passes through
  // zero reports False at that moment.
  c.method("is_active($self)", "True when |xi| > 1e-15.",
           [](const NoseHooverThermostat& t) { return t.is_active(); });
  c.field("target_temperature", &NoseHooverThermostat::target_temperature, "Bath temperature.");
  c.field("thermostat_mass", &NoseHooverThermostat::thermostat_mass, "Thermostat mass Q.");
  c.field("xi", &NoseHooverThermostat::xi, "Friction variable.");
  c.field("eta", &NoseHooverThermostat::eta, "Thermostat coordinate.");
  c.field("n_dof", &NoseHooverThermostat::n_dof, "Number of degrees of freedom.");
}

// Python can read counts, temperature and kinetic energy from this class, but not positions,
// velocities or potential energy. Use PyMdSimulation when a trajectory is needed.
BIND_CLASS(kinetra::solids::md::PyNvtSimulation, "PyNvtSimulation") {
  c.doc("A Lennard-Jones simulation coupled to a Nose-Hoover heat bath.");
  // The relaxation time is an argument of its own beside the configuration, and `config` is taken
  // by value, so later edits to it have no effect here.
  c.ctor("PyNvtSimulation(config, tau)",
         [](PyMdConfig config, double tau) { return PyNvtSimulation(config, tau); });
  c.method("add_atom($self, position, atom_type)", "Add an atom at rest; returns its index.",
           [](PyNvtSimulation& s, Floats position, uint32_t atom_type) {
             return s.add_atom(first_three_or_origin(position), atom_type);
           });
  c.method("step($self, dt)", "Advance by one thermostatted step.",
           [](PyNvtSimulation& s, double dt) { s.step(dt); });
  c.method("atom_count($self)", "Number of atoms.",
           [](const PyNvtSimulation& s) { return s.atom_count(); });
  c.method("step_count($self)", "Steps taken.",
           [](const PyNvtSimulation& s) { return s.step_count(); });
  c.method("temperature($self)", "Instantaneous temperature.",
           [](const PyNvtSimulation& s) { return s.temperature(); });
  c.method("kinetic_energy($self)", "Kinetic energy.",
           [](const PyNvtSimulation& s) { return s.kinetic_energy(); });
}

namespace kinetra::python {

// Gathers the seven classes and one free function before attaching the submodule to its parent. A
// new binding needs its own line here to become visible in Python.
void register_md_module(Module& parent) {
  Module m = Module::create("md");
  m.add_class<PyMdConfig>();
  m.add_class<PyMdAtom>();
  m.add_class<PyMdSimulation>();
  m.add_class<AtomTypeDesc>();
  m.add_class<AtomSet>();
  m.add_class<NoseHooverThermostat>();
  m.add_class<PyNvtSimulation>();
  // Bound as a module function, so Python calls it with the atom set as the first argument. It
  // gives one part of the Ewald energy; the reciprocal-space and self terms have to be added for
  // the full electrostatic energy.
  m.add_function("ewald_real_space_energy(set, alpha, r_cut)",
                 "Real-space part of the Ewald sum of an atom set's electrostatic energy.",
                 [](const AtomSet& set, double alpha, double r_cut) {
                   // alpha and r_cut belong together: the real-space terms fall off as erfc(alpha
                   // r), so alpha * r_cut = 3 leaves a factor of about 2e-5 at the cut-off. A
                   // smaller alpha needs a longer cut-off.
                   return kinetra::solids::md::ewald_real_space_energy(set, alpha, r_cut);
                 });
  parent.add_submodule(m);
}

}  // namespace kinetra::python
