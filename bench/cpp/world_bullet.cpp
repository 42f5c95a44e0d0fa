// Bullet beside bench/world_step.py: the same spheres (radius 0.5, mass 1, no sleeping) in a
// dynamics world with the dbvt broadphase and the sequential-impulse solver.
// Usage: benchdriver_world_bullet <scene file> <steps> <dt> <gravity y>
// The scene file holds n, then n rows "x y z vx vy vz" as text. Prints "<n> <steps> <seconds>",
// the wall time of the steps alone.
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s scene steps dt gravity_y\n", argv[0]);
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

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, std::atof(argv[4]), 0));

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

  const auto t0 = std::chrono::steady_clock::now();
  for (int s = 0; s < steps; ++s) world.stepSimulation(dt, 1, dt);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%zu %d %.6f\n", n, steps, secs);

  for (auto& b : bodies) world.removeRigidBody(b.get());
  return 0;
}
