// Bullet beside bench/world_step.py: the same spheres (radius 0.5, mass 1, no sleeping) in a
// dynamics world with the dbvt broadphase and the sequential-impulse solver.
// Usage: benchdriver_world_bullet <scene file> <steps> <dt> <gravity y> <repeats>
// The scene file holds n, then n rows "x y z vx vy vz" as text. Runs the scene `repeats` times
// from its start and prints "<n> <steps> <seconds>": the sum over steps of each step's least
// wall time (the same estimate bench/world_step.py makes of kinetra).
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "timing.hpp"

// Wall time of each step of one run of the scene.
static std::vector<double> run(const std::vector<double>& rows, size_t n, int steps, double dt,
                               double gravity_y) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, gravity_y, 0));

  btSphereShape sphere(0.5);
  btVector3 inertia(0, 0, 0);
  sphere.calculateLocalInertia(1.0, inertia);
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  for (size_t i = 0; i < n; ++i) {
    const double* r = &rows[6 * i];
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(r[0], r[1], r[2]));
    states.push_back(std::make_unique<btDefaultMotionState>(t));
    btRigidBody::btRigidBodyConstructionInfo info(1.0, states.back().get(), &sphere, inertia);
    bodies.push_back(std::make_unique<btRigidBody>(info));
    bodies.back()->setLinearVelocity(btVector3(r[3], r[4], r[5]));
    bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(bodies.back().get());
  }

  std::vector<double> times;
  for (int s = 0; s < steps; ++s) {
    const double t0 = now();
    world.stepSimulation(dt, 1, dt);
    times.push_back(now() - t0);
  }
  for (auto& b : bodies) world.removeRigidBody(b.get());
  return times;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s scene steps dt gravity_y repeats\n", argv[0]);
    return 2;
  }
  FILE* f = std::fopen(argv[1], "r");
  if (!f) return 2;
  size_t n = 0;
  if (std::fscanf(f, "%zu", &n) != 1) return 2;
  std::vector<double> rows(6 * n);
  for (double& v : rows) {
    if (std::fscanf(f, "%lf", &v) != 1) return 2;
  }
  std::fclose(f);
  const int steps = std::atoi(argv[2]);
  const double dt = std::atof(argv[3]);
  const int repeats = std::atoi(argv[5]);
  if (steps < 1 || repeats < 1) return 2;
  std::vector<double> best(static_cast<size_t>(steps), 1e300);
  for (int r = 0; r < repeats; ++r) {
    const std::vector<double> times = run(rows, n, steps, dt, std::atof(argv[4]));
    for (size_t s = 0; s < best.size(); ++s) best[s] = std::min(best[s], times[s]);
  }
  double total = 0.0;
  for (const double t : best) total += t;
  std::printf("%zu %d %.6f\n", n, steps, total);
  return 0;
}
