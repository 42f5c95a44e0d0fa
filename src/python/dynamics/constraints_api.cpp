// The `constraints` submodule: its registration, SolverType, AxisLimits and the solver functions.
#include "python/dynamics/constraints_api.hpp"

#include "python/registry.hpp"

namespace cn = kinetra::dynamics::constraints;
using Vec = std::array<double, 3>;

// PyConstraintSolver, bound in another file, exposes this type as its solver_type field.
BIND_ENUM(kinetra::dynamics::constraints::SolverType, "SolverType",
          "Constraint solver algorithm selection.", "Pgs", "Tgs", "Si")

BIND_CLASS(kinetra::dynamics::constraints::AxisLimits, "AxisLimits") {
  using cn::AxisLimits;
  c.doc("Joint axis and limit specification.");
  // No constructor is bound, so Python builds a value through one of the two factories and may
  // then adjust its fields.
  c.static_method("unlimited(axis)", "Unlimited joint along an axis.",
                  [](Vec axis) { return AxisLimits::unlimited(axis); });
  c.static_method(
      "limited(axis, lower, upper)", "Limited joint along an axis, between lower and upper.",
      [](Vec axis, double lower, double upper) { return AxisLimits::limited(axis, lower, upper); });
  // Assigning the field stores the vector as given; a caller must supply unit length itself.
  c.field("axis", &AxisLimits::axis, "Axis direction (unit vector).");
  c.field("lower", &AxisLimits::lower, "Lower limit (radians or meters).");
  c.field("upper", &AxisLimits::upper, "Upper limit.");
  // A flag separate from the bounds: switching it leaves lower and upper as they are.
  c.field("enabled", &AxisLimits::enabled, "Whether limits are enabled.");
}

namespace kinetra::python {

namespace constraints_api {

// Thin wrappers over engine functions; they hold no state between calls, so accumulated impulses
// travel through the arguments and results.
void add_functions(bind::Module& m) {
  m.add_function(
      "py_solve_pgs_iteration(lambda, rhs, diag, lo, hi)",
      "One PGS sweep exposed to Python, returning (updated lambda, residual).\n\n"
      "lambda: accumulated impulses, one per row (not changed; the update is returned).\n"
      "rhs, diag, lo, hi: right-hand sides, diagonal effective masses and impulse bounds.\n"
      "Returns a tuple of the new impulse list and the norm of this sweep's change.",
      [](std::vector<double> lambda, const std::vector<double>& rhs,
         const std::vector<double>& diag, const std::vector<double>& lo,
         const std::vector<double>& hi) {
        // lambda was taken by value, so the sweep updates this private copy in place and the
        // caller's list stays unchanged. The copy is then moved into the result, which saves
        // copying the impulses again.
        const double residual = cn::solve_pgs_iteration(lambda, rhs, diag, lo, hi);
        return std::make_tuple(std::move(lambda), residual);
      });
  // For example r_a = (1, 0, 0), r_b = (-1, 0, 0) and n = (0, 1, 0) give [0, 1, 0, 0, 0, 1, 0, -1,
  // 0, 0, 0, 1].
  m.add_function(
      "compute_jacobian(r_a, r_b, n)",
      "Compute the Jacobian row of a constraint along a direction between two bodies.\n\n"
      "r_a: vector from body A's centre to the contact point.\n"
      "r_b: vector from body B's centre to the contact point.\n"
      "n: constraint direction (not normalised).\n"
      "Returns twelve values: [n, r_a x n, -n, -(r_b x n)], the linear and angular parts for "
      "body A, then for body B.",
      [](Vec r_a, Vec r_b, Vec n) { return cn::compute_jacobian(r_a, r_b, n); });
  // With the row from that example, inverse masses of 1 and inverse inertias of (1, 1, 1), the
  // denominator is 1 + 1 + 1 + 1 = 4 and the effective mass 0.25.
  m.add_function(
      "compute_effective_mass(inv_mass_a, inv_mass_b, inv_inertia_a, inv_inertia_b, j)",
      "Compute the effective mass of a Jacobian row.\n\n"
      "inv_mass_a, inv_mass_b: inverse masses of body A and body B.\n"
      "inv_inertia_a, inv_inertia_b: diagonal inverse inertia tensors of body A and body B.\n"
      "j: a Jacobian row of twelve values, as compute_jacobian returns it.\n"
      "Returns the effective mass 1 / (J M^-1 J^T), or 0.0 when the denominator vanishes.",
      [](double inv_mass_a, double inv_mass_b, Vec inv_inertia_a, Vec inv_inertia_b,
         std::array<double, 12> j) {
        // The arguments are grouped by kind, both masses and then both inertias, while the row j
        // is grouped by body.
        return cn::compute_effective_mass(inv_mass_a, inv_mass_b, inv_inertia_a, inv_inertia_b, j);
      });
  // The disc has radius mu * lambda_n. With lambda_n = 10 and mu = 0.5 the radius is 5, so (6, 8),
  // of length 10, is scaled to (3, 4). A negative lambda_n gives radius 0 and a zero result.
  m.add_function("clamp_impulse(lambda_n, lambda_t, mu)",
                 "Clamp a tangential impulse to the friction disc.\n\n"
                 "lambda_n: normal impulse (a negative value counts as 0).\n"
                 "lambda_t: tangential impulse, two values.\n"
                 "mu: friction coefficient.\n"
                 "Returns the clamped tangential impulse, two values.",
                 [](double lambda_n, std::array<double, 2> lambda_t, double mu) {
                   return cn::clamp_impulse(lambda_n, lambda_t, mu);
                 });
}

}  // namespace constraints_api

// A new type needs an entry here besides its declaration in the header and its binding body. Types
// used as fields or results of another class, such as PidGains or CachedImpulse, are added before
// the class that uses them.
void register_constraints_module(Module& parent) {
  Module m = Module::create("constraints");
  m.add_class<cn::SolverType>();
  m.add_class<cn::IslandSleepState>();
  m.add_class<cn::AxisLimits>();
  m.add_class<cn::PyConstraintSolver>();
  m.add_class<cn::PyJoint>();
  m.add_class<cn::PyContactConstraint>();
  m.add_class<cn::PidGains>();
  m.add_class<cn::MotorThermal>();
  m.add_class<cn::PyMotorConstraint>();
  m.add_class<cn::PyIsland>();
  m.add_class<cn::PyCCDResult>();
  m.add_class<cn::PyPbdSolver>();
  m.add_class<cn::PyControlSystem>();
  m.add_class<cn::PyFrictionModel>();
  m.add_class<cn::CachedImpulse>();
  m.add_class<cn::PyWarmStart>();
  constraints_api::add_functions(m);
  // Attached last, when the classes and functions are already in place.
  parent.add_submodule(m);
}

}  // namespace kinetra::python
