// constraints: IslandSleepState, PyIsland, PyCCDResult, PyPbdSolver.
#include "python/dynamics/constraints_api.hpp"

namespace cn = kinetra::dynamics::constraints;
using Vec = std::array<double, 3>;

// The type of PyIsland's sleep_state field, which scripts can both read and assign.
BIND_ENUM(kinetra::dynamics::constraints::IslandSleepState, "IslandSleepState",
          "Sleeping state of an island.", "Awake", "Sleeping", "Drowsy")

BIND_CLASS(kinetra::dynamics::constraints::PyIsland, "PyIsland") {
  using cn::PyIsland;
  c.doc("An island groups bodies and constraints that can interact.");
  // Only the id is chosen here, and it is read-only afterwards; members are added one at a time or
  // by assigning the lists.
  c.ctor("PyIsland(id)", [](uint32_t id) { return PyIsland::make(id); });
  // Bodies and constraints are named by plain numbers. Nothing in this binding ties them to a
  // world, so the caller keeps them in step with it.
  c.method("add_body($self, body)", "Add a body to the island.",
           [](PyIsland& i, uint32_t body) { i.add_body(body); });
  c.method("add_constraint($self, constraint)", "Add a constraint to the island.",
           [](PyIsland& i, uint32_t constraint) { i.add_constraint(constraint); });
  // Takes one speed for the whole island: the caller finds the maximum over its bodies first.
  // Passing an average could let an island rest while one body still moves.
  c.method("update_sleep($self, max_speed)",
           "Update sleep state given the maximum body speed this frame.",
           [](PyIsland& i, double max_speed) { i.update_sleep(max_speed); });
  // The other island is taken by const reference and is not emptied, so a caller that goes on
  // using both has the merged members in two islands.
  c.method("merge($self, other)", "Merge another island into this one.",
           [](PyIsland& i, const PyIsland& other) { i.merge(other); });
  c.method("is_active($self)", "Whether this island is currently active.",
           [](const PyIsland& i) { return i.is_active(); });
  c.field("id", &PyIsland::id, "Get id.", kinetra::bind::readonly);
  // Assigning this field replaces the whole list without going through add_body; the same holds
  // for constraints and add_constraint.
  c.field("bodies", &PyIsland::bodies, "Get bodies.");
  c.field("constraints", &PyIsland::constraints, "Get constraints.");
  c.field("sleep_state", &PyIsland::sleep_state, "Get sleep_state.");
  // The frame counters are read-only, unlike sleep_state and sleep_threshold, so a script can
  // force a state but cannot rewrite the count.
  c.field("quiet_frames", &PyIsland::quiet_frames, "Get quiet_frames.", kinetra::bind::readonly);
  c.field("sleep_threshold", &PyIsland::sleep_threshold, "Get sleep_threshold.");
  c.field("sleep_frames", &PyIsland::sleep_frames, "Get sleep_frames.", kinetra::bind::readonly);
}

// A finished record: it comes from one of two factories, and its fields are read-only, so a result
// cannot change after it is made.
BIND_CLASS(kinetra::dynamics::constraints::PyCCDResult, "PyCCDResult") {
  using cn::PyCCDResult;
  c.doc("Result of a continuous collision detection (CCD) query.");
  c.static_method("hit(body_a, body_b, toi, normal, witness_a, witness_b)",
                  "Collision result at a given time of impact.",
                  [](uint32_t a, uint32_t b, double toi, Vec normal, Vec wa, Vec wb) {
                    // The two witness points and the normal share one type, so a mix-up in their
                    // order raises no error.
                    return PyCCDResult::make_hit(a, b, toi, normal, wa, wb);
                  });
  // A miss still carries both handles, so the result can be matched to the pair that was tested.
  c.static_method("miss(body_a, body_b)", "No collision result.",
                  [](uint32_t a, uint32_t b) { return PyCCDResult::make_miss(a, b); });
  // Witness points (0, 0, 0) and (3, 4, 0) are 5 apart.
  c.method("witness_distance($self)", "Separation distance between witness points.",
           [](const PyCCDResult& r) { return r.witness_distance(); });
  // The flag has no attribute: its name belongs to the static method `hit`.
  c.field("toi", &PyCCDResult::toi, "Get toi.", kinetra::bind::readonly);
  c.field("normal", &PyCCDResult::normal, "Get normal.", kinetra::bind::readonly);
  c.field("witness_a", &PyCCDResult::witness_a, "Get witness_a.", kinetra::bind::readonly);
  c.field("witness_b", &PyCCDResult::witness_b, "Get witness_b.", kinetra::bind::readonly);
  c.field("body_a", &PyCCDResult::body_a, "Get body_a.", kinetra::bind::readonly);
  c.field("body_b", &PyCCDResult::body_b, "Get body_b.", kinetra::bind::readonly);
}

BIND_CLASS(kinetra::dynamics::constraints::PyPbdSolver, "PyPbdSolver") {
  using cn::PyPbdSolver;
  c.doc("Position-based dynamics (XPBD) solver.");
  c.ctor("PyPbdSolver(positions, inv_masses)",
         [](std::vector<double> positions, std::vector<double> inv_masses) {
           // Both lists arrive by value and are moved on, which saves a second copy of large
           // particle sets. Positions form one flat list of numbers, not a list of points.
           return PyPbdSolver::make(std::move(positions), std::move(inv_masses));
         });
  // Compliance is inverse stiffness, so 0 asks for a rigid constraint and larger values for a
  // softer one. The indices are unsigned: Python's counting from the end with -1 does not apply.
  c.method("add_stretch($self, i, j, compliance)",
           "Add a stretch constraint between two particles.",
           [](PyPbdSolver& s, size_t i, size_t j, double compliance) {
             s.add_stretch(i, j, compliance);
           });
  c.method("add_volume($self, i, j, k, l, compliance)",
           "Record a volume constraint for a tetrahedron of four particles.",
           [](PyPbdSolver& s, size_t i, size_t j, size_t k, size_t l, double compliance) {
             s.add_volume(i, j, k, l, compliance);
           });
  // Here dt is the length of the substep itself, whereas step takes the full time step. Passing
  // the full step here advances the particles in one coarse move.
  c.method("substep($self, dt)", "Perform one substep of XPBD simulation.",
           [](PyPbdSolver& s, double dt) { s.substep(dt); });
  c.method("step($self, dt)", "Step the simulation for one full time step (using substeps).",
           [](PyPbdSolver& s, double dt) { s.step(dt); });
  c.method("particle_count($self)", "Return particle count.",
           [](const PyPbdSolver& s) { return s.particle_count(); });
  c.field("positions", &PyPbdSolver::positions, "Get positions.");
  // Read-only, while positions can be replaced from Python.
  c.field("prev_positions", &PyPbdSolver::prev_positions, "Get prev_positions.",
          kinetra::bind::readonly);
  // By the convention of position-based dynamics, an inverse mass of 0 pins a particle in place.
  c.field("inv_masses", &PyPbdSolver::inv_masses, "Get inv_masses.");
  c.field("substeps", &PyPbdSolver::substeps, "Get substeps.");
  c.field("gravity", &PyPbdSolver::gravity, "Get gravity.");
}
