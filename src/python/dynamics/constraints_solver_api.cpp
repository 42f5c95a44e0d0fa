// constraints: PyConstraintSolver, PyJoint, PyContactConstraint, CachedImpulse, PyWarmStart.
#include "python/dynamics/constraints_api.hpp"

namespace cn = kinetra::dynamics::constraints;
using Vec = std::array<double, 3>;

// Python gets a solver from one of the two factories and tunes it through the fields.
BIND_CLASS(kinetra::dynamics::constraints::PyConstraintSolver, "PyConstraintSolver") {
  using cn::PyConstraintSolver;
  c.doc("Main constraint solver configuration.");
  c.static_method("default_pgs()", "Create a default PGS solver.",
                  [] { return PyConstraintSolver::default_pgs(); });
  c.static_method("default_tgs()", "Create a TGS solver, which needs fewer iterations.",
                  [] { return PyConstraintSolver::default_tgs(); });
  // The four lists run in parallel, one entry per constraint row. Bounds give a row its meaning: a
  // contact that may push but not pull has lo = 0 and hi = infinity. The solver is const here, so
  // the impulses live only in the returned list and the caller must keep them.
  c.method("solve($self, rhs, diag, lo, hi)",
           "Solve a set of constraints given right-hand sides, diagonal effective masses and "
           "bounds.\n\nReturns the final accumulated impulse list.",
           [](const PyConstraintSolver& s, const std::vector<double>& rhs,
              const std::vector<double>& diag, const std::vector<double>& lo,
              const std::vector<double>& hi) { return s.solve(rhs, diag, lo, hi); });
  // Assigning another algorithm changes this field alone; iteration counts set by the factory
  // stay, so adjust them too when switching.
  c.field("solver_type", &PyConstraintSolver::solver_type, "Solver algorithm.");
  c.field("velocity_iterations", &PyConstraintSolver::velocity_iterations,
          "Number of velocity iterations.");
  c.field("position_iterations", &PyConstraintSolver::position_iterations,
          "Number of position iterations.");
  c.field("warm_start", &PyConstraintSolver::warm_start, "Enable warm starting.");
  // Scales each correction: with 1.2 a plain Gauss-Seidel change of 0.5 becomes 0.6. Values from 0
  // up to 2, both excluded, are the usual range for convergence.
  c.field("sor_factor", &PyConstraintSolver::sor_factor,
          "Successive over-relaxation factor (1.0 = Gauss-Seidel).");
  c.field("tolerance", &PyConstraintSolver::tolerance, "Convergence tolerance.");
  c.field("slop", &PyConstraintSolver::slop, "Penetration slop (allowed overlap).");
}

// The factory sets a joint's identity, bodies and anchors for good; from Python only enabled and
// break_force can change later.
BIND_CLASS(kinetra::dynamics::constraints::PyJoint, "PyJoint") {
  using cn::PyJoint;
  c.doc("A joint connecting two rigid bodies.");
  c.static_method("fixed(id, body_a, body_b, anchor_a, anchor_b)",
                  "Create a fixed joint between two bodies.",
                  [](uint32_t id, uint32_t a, uint32_t b, Vec anchor_a, Vec anchor_b) {
                    return PyJoint::fixed(id, a, b, anchor_a, anchor_b);
                  });
  // Takes a single anchor for both bodies, where the fixed and spring joints take one per body.
  c.static_method("revolute(id, body_a, body_b, anchor, axis)",
                  "Create a revolute joint about an axis through an anchor.",
                  [](uint32_t id, uint32_t a, uint32_t b, Vec anchor, Vec axis) {
                    return PyJoint::revolute(id, a, b, anchor, axis);
                  });
  // Stiffness, damping and rest length follow one another as plain numbers, so keep their order.
  // By Hooke's law, stiffness 100 and rest length 1 pull with a force of 50 at a distance of 1.5.
  c.static_method("spring(id, body_a, body_b, anchor_a, anchor_b, stiffness, damping, rest_length)",
                  "Create a spring joint.",
                  [](uint32_t id, uint32_t a, uint32_t b, Vec anchor_a, Vec anchor_b,
                     double stiffness, double damping, double rest_length) {
                    return PyJoint::spring(id, a, b, anchor_a, anchor_b, stiffness, damping,
                                           rest_length);
                  });
  // Tells whether the joint can break, not whether it has broken. Assigning a finite break_force
  // makes it breakable.
  c.method("is_breakable($self)", "Check if the joint is breakable (finite break force).",
           [](const PyJoint& j) { return j.is_breakable(); });
  c.field("id", &PyJoint::id, "Joint id.", kinetra::bind::readonly);
  c.field("body_a", &PyJoint::body_a, "Handle of the first body.", kinetra::bind::readonly);
  c.field("body_b", &PyJoint::body_b, "Handle of the second body.", kinetra::bind::readonly);
  c.field("anchor_a", &PyJoint::anchor_a, "Anchor point on the first body.",
          kinetra::bind::readonly);
  c.field("anchor_b", &PyJoint::anchor_b, "Anchor point on the second body.",
          kinetra::bind::readonly);
  c.field("enabled", &PyJoint::enabled, "Whether the joint is enabled.");
  c.field("break_force", &PyJoint::break_force,
          "Force at which the joint breaks (infinity = unbreakable).");
}

// Joins the geometry of a contact with its accumulated impulses, so the object must outlive a
// single iteration for the impulses to build up.
BIND_CLASS(kinetra::dynamics::constraints::PyContactConstraint, "PyContactConstraint") {
  using cn::PyContactConstraint;
  c.doc("A single contact point constraint between two bodies.");
  c.ctor(
      "PyContactConstraint(body_a, body_b, normal, penetration, position, restitution, "
      "friction)",
      [](uint32_t a, uint32_t b, Vec normal, double penetration, Vec position, double restitution,
         double friction) {
        // The impulses are not constructor arguments; to warm start a contact, write its lambda
        // fields after making it.
        return PyContactConstraint::make(a, b, normal, penetration, position, restitution,
                                         friction);
      });
  c.method("tangent_basis($self)",
           "Compute the primary and secondary tangent directions orthogonal to the normal.",
           [](const PyContactConstraint& k) {
             // The pair is unpacked and rebuilt as a tuple for Python. The first direction goes
             // with lambda_t1 and the second with lambda_t2.
             auto [t1, t2] = k.tangent_basis();
             return std::make_tuple(t1, t2);
           });
  // Changes the tangential impulses in place and returns nothing. The limit depends on lambda_n,
  // so update that first: lambda_n = 4 and friction 0.5 give a limit of 2, which cuts tangents (3,
  // 0) to (2, 0).
  c.method("clamp_friction($self)", "Clamp the tangential impulses to the friction cone.",
           [](PyContactConstraint& k) { k.clamp_friction(); });
  c.field("body_a", &PyContactConstraint::body_a, "Body A handle.");
  c.field("body_b", &PyContactConstraint::body_b, "Body B handle.");
  // The direction matches compute_jacobian, which gives body A +n and body B -n: a positive normal
  // impulse then pushes the bodies apart. A flipped normal would pull them together.
  c.field("normal", &PyContactConstraint::normal, "Contact normal (from B to A, unit vector).");
  c.field("penetration", &PyContactConstraint::penetration,
          "Penetration depth (positive = overlap).");
  c.field("position", &PyContactConstraint::position, "Contact position in world space.");
  c.field("lambda_n", &PyContactConstraint::lambda_n, "Accumulated normal impulse (warm start).");
  c.field("lambda_t1", &PyContactConstraint::lambda_t1,
          "Accumulated tangent impulse in primary direction.");
  c.field("lambda_t2", &PyContactConstraint::lambda_t2,
          "Accumulated tangent impulse in secondary direction.");
  c.field("restitution", &PyContactConstraint::restitution, "Coefficient of restitution.");
  c.field("friction", &PyContactConstraint::friction, "Coulomb friction coefficient.");
}

// No constructor is bound; Python sees these entries through PyWarmStart's cache, as read-only
// records.
BIND_CLASS(kinetra::dynamics::constraints::CachedImpulse, "CachedImpulse") {
  using cn::CachedImpulse;
  c.doc("Cached impulse from the previous frame for warm starting.");
  // A tuple is hashable, so a script can use the key directly in a dict.
  c.prop("key", "Body pair (body_a, body_b).",
         [](const CachedImpulse& e) { return kinetra::bind::as_tuple(e.key); });
  c.field("lambda_n", &CachedImpulse::lambda_n, "Normal impulse.", kinetra::bind::readonly);
  c.field("lambda_t", &CachedImpulse::lambda_t, "Tangential impulse (two values).",
          kinetra::bind::readonly);
  c.field("age", &CachedImpulse::age, "Frames since the impulse was last stored.",
          kinetra::bind::readonly);
}

// Carries impulses between frames: retrieve a pair's values as the starting guess, solve, store
// the result, then age the cache once.
BIND_CLASS(kinetra::dynamics::constraints::PyWarmStart, "PyWarmStart") {
  using cn::PyWarmStart;
  using Key = kinetra::bind::Tuple<uint32_t, uint32_t>;
  c.doc("Warm start cache for constraint impulses.");
  c.ctor("PyWarmStart()", [] { return PyWarmStart{}; });
  c.method("store($self, key, lambda_n, lambda_t)", "Store an impulse for the next frame.",
           [](PyWarmStart& w, Key key, double lambda_n, std::array<double, 2> lambda_t) {
             // The pair is passed on in the order given, so a script should build its keys the
             // same way for store and retrieve.
             w.store(key.array(), lambda_n, lambda_t);
           });
  // Check for None before unpacking, since a new contact has no entry yet. Looking up a pair does
  // not refresh its age; storing does.
  c.method("retrieve($self, key)",
           "Retrieve the cached impulse for a body pair, scaled by the ageing factor.\n\n"
           "Returns (lambda_n, [t1, t2]), or None when the pair is not cached.",
           [](const PyWarmStart& w, Key key) { return w.retrieve(key.array()); });
  // Call it once per frame. Ages count frames, so a second call would shorten the life of entries
  // that are not refreshed.
  c.method("age_and_prune($self)", "Age all cached impulses and remove expired ones.",
           [](PyWarmStart& w) { w.age_and_prune(); });
  // Fits a teleport or a scene reset, after which old impulses no longer describe the contacts.
  c.method("clear($self)", "Clear all cached impulses.", [](PyWarmStart& w) { w.clear(); });
  // Every access builds new copies, so edits do not reach the cache, and a loop should read the
  // list once and keep it.
  c.prop("cache", "Cached impulses, in storage order (copies).",
         [](const PyWarmStart& w) { return w.cache(); });
  // A factor of 0 makes retrieved impulses zero, which amounts to a cold start; 1 hands them back
  // at full strength.
  c.field("aging_factor", &PyWarmStart::aging_factor,
          "Factor applied to retrieved impulses (0.85 by default).");
  c.field("quality_threshold", &PyWarmStart::quality_threshold, "Quality threshold.",
          kinetra::bind::readonly);
  c.field("max_age", &PyWarmStart::max_age, "Frames an unrefreshed impulse is kept.",
          kinetra::bind::readonly);
}
