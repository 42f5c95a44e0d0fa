// Engine-side timings for bench/cancel.py: runs of tiny systems, where a step costs least and a
// poll for Ctrl-C would show most, timed without a cancellation hook and with one that never asks
// to stop (the binding layer's hook minus the signal check it makes at most every 5 ms).
// Prints one line per system: "cancel <name> <steps> <no-hook seconds> <hook seconds>".
#include "engine/common/cancel.hpp"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/fluids/lbm/d2q9.hpp"
#include "engine/solids/md/simulation.hpp"
#include "engine/vehicle/racing_line.hpp"
#include "engine/world/physics_world.hpp"
#include "timing.hpp"

namespace {

bool never() { return false; }

// Best of five runs of `run(steps)` on fresh copies of `proto`, with the hook as given.
template <class T, class Run>
double best(const T& proto, uint64_t steps, Run run, kinetra::CancelHook hook) {
  kinetra::set_cancel_hook(hook);
  double b = 1e30;
  for (int k = 0; k < 5; ++k) {
    T o = proto;
    const double t0 = now();
    run(o, steps);
    const double t = now() - t0;
    if (t < b) b = t;
  }
  kinetra::set_cancel_hook(nullptr);
  return b;
}

template <class T, class Run>
void line(const char* name, const T& proto, uint64_t steps, Run run) {
  const double bare = best(proto, steps, run, nullptr);
  const double hooked = best(proto, steps, run, &never);
  std::printf("cancel %s %llu %.9f %.9f\n", name, static_cast<unsigned long long>(steps), bare,
              hooked);
}

}  // namespace

int main() {
  using kinetra::fluids::lbm::PyLbmConfig;
  using kinetra::fluids::lbm::PyLbmSimulation;
  auto lbm_run = [](PyLbmSimulation& s, uint64_t n) { s.run(n); };
  line("lbm_1x1", PyLbmSimulation(PyLbmConfig::make(1, 1, 0.1)), 2'000'000, lbm_run);
  line("lbm_16x16", PyLbmSimulation(PyLbmConfig::make(16, 16, 0.1)), 50'000, lbm_run);

  using kinetra::world::PyPhysicsWorld;
  auto world_run = [](PyPhysicsWorld& w, uint64_t n) {
    w.step_substeps(1.0, static_cast<uint32_t>(n));
  };
  PyPhysicsWorld empty;
  line("world_empty", empty, 10'000'000, world_run);
  PyPhysicsWorld two;
  two.add_rigid_body(kinetra::world::PyRigidBodyConfig::dynamic(1.0, {0.0, 5.0, 0.0}));
  two.add_rigid_body(kinetra::world::PyRigidBodyConfig::dynamic(1.0, {3.0, 5.0, 0.0}));
  line("world_2_bodies", two, 2'000'000, world_run);

  using kinetra::solids::md::PyMdSimulation;
  auto md_run = [](PyMdSimulation& m, uint64_t n) { m.run(0.001, n); };
  PyMdSimulation md0{kinetra::solids::md::PyMdConfig{}};
  line("md_empty", md0, 10'000'000, md_run);
  PyMdSimulation md2{kinetra::solids::md::PyMdConfig{}};
  md2.add_atom({1.0, 1.0, 1.0}, 0);
  md2.add_atom({2.2, 1.0, 1.0}, 0);
  line("md_2_atoms", md2, 1'000'000, md_run);

  using kinetra::vehicle::PyRacingLine;
  using kinetra::vehicle::TrackPoint;
  std::vector<TrackPoint> pts;
  for (int i = 0; i < 4; ++i) pts.push_back(TrackPoint{double(i), double(i * i % 3), 1.0});
  line("racing_line_4", PyRacingLine(pts), 2'000'000,
       [](PyRacingLine& r, uint64_t n) { r.optimize(static_cast<uint32_t>(n), 0.3); });
  return 0;
}
