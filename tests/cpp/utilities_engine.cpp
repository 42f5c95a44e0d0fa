// The noise grid's row-wise reuse of lattice corners gives the same bits as one sample per point;
// the id counters of the containers refuse to issue an id twice once all 2^32 are spent.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "check.hpp"
#include "engine/common/errors.hpp"
#include "engine/utilities/buoyancy.hpp"
#include "engine/utilities/lod.hpp"
#include "engine/utilities/noise.hpp"
#include "engine/utilities/scheduler.hpp"
#include "engine/utilities/trigger.hpp"

using kinetra::utilities::ValueNoise3D;

// The last id is issued; the add after it raises OverflowError and changes nothing.
template <class C, class Add>
static void ids_end_cleanly(const char* name, C& c, size_t (*count)(const C&), Add add) {
  // Setting the counter directly reaches the end of the range without 2^32 adds. The container
  // must come in empty, because the checks below expect exactly one element after the first add.
  c.next_id = UINT32_MAX;
  // The && runs the add before the count is read, so the count includes the new element.
  CHECK_MSG(add(c) == UINT32_MAX && count(c) == 1, "%s: the last id was not issued", name);
  bool refused = false;
  try {
    add(c);
  } catch (const kinetra::OverflowError&) {
    refused = true;
  }
  CHECK_MSG(refused, "%s: an id was issued twice", name);
  // The counter must rest at 4294967296, one more than 32 bits can hold; a counter that had
  // wrapped would show 0 here.
  CHECK_MSG(count(c) == 1 && c.next_id == uint64_t{UINT32_MAX} + 1,
            "%s: a refused add changed the container", name);
}

static void id_counters() {
  namespace u = kinetra::utilities;
  const std::array<double, 3> o{0.0, 0.0, 0.0};
  // Spheres and boxes are both counted in volumes, so each kind of add gets a world of its own
  // that starts empty.
  u::TriggerWorld t;
  u::TriggerWorld t2;
  u::LodSystem l;
  u::Scheduler s = u::Scheduler::create(4, 8);
  u::BuoyancyWorld b;
  // The container type is spelled out because it cannot be deduced from a lambda; once it is
  // fixed, the captureless lambda converts to the plain function pointer that count asks for.
  ids_end_cleanly<u::TriggerWorld>(
      "trigger sphere", t, [](const u::TriggerWorld& w) { return w.volumes.size(); },
      [&](u::TriggerWorld& w) { return w.add_sphere(o, {}, 1.0); });
  ids_end_cleanly<u::TriggerWorld>(
      "trigger box", t2, [](const u::TriggerWorld& w) { return w.volumes.size(); },
      [&](u::TriggerWorld& w) { return w.add_aabb(o, o, {}); });
  ids_end_cleanly<u::LodSystem>(
      "lod", l, [](const u::LodSystem& w) { return w.bodies.size(); },
      [&](u::LodSystem& w) { return w.add_body(o, 0.5f); });
  ids_end_cleanly<u::Scheduler>(
      "scheduler", s, [](const u::Scheduler& w) { return w.islands.size(); },
      [](u::Scheduler& w) { return w.add_island(u::IslandPriority::Normal, 1); });
  ids_end_cleanly<u::BuoyancyWorld>(
      "buoyancy", b, [](const u::BuoyancyWorld& w) { return w.fluids.size(); },
      [&](u::BuoyancyWorld& w) { return w.add_fluid(o, o, 1000.0, 0.0); });
}

int main() {
  id_counters();
  struct Case {
    std::array<double, 3> origin, step;
    size_t nz, ny, nx;
  };
  // Half below 2^31 - 1, so a step of 0.25 reaches 2147483647 at the second step.
  const double big = 2147483646.5;
  // The steps vary how far neighbouring points lie apart: 0.05 puts 20 points in one unit of
  // length, 2.5 skips over whole units, and negative steps walk backwards.
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, {0.05, 0.05, 0.05}, 3, 4, 200},
      {{-3.7, 1.2, 9.9}, {0.37, -0.5, 1.0}, 2, 3, 100},
      {{-5.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, 2, 2, 50},
      {{10.0, 0.3, 0.3}, {-0.013, 0.2, 0.2}, 2, 2, 500},
      {{big, -big, 0.5}, {0.25, -0.25, 0.25}, 2, 3, 40},  // across the clamp of the index
      {{-big - 1.0, 0.0, 0.0}, {-0.3, 0.1, 0.1}, 1, 2, 40},
      {{1e300, 1e-300, -1e300}, {1e290, 0.5, 1e299}, 2, 2, 20},
      {{NAN, 0.0, 0.0}, {0.1, 0.1, 0.1}, 1, 1, 5},
      {{0.0, 0.0, 0.0}, {2.5, 3.0, 7.0}, 2, 2, 30},
  };
  for (uint32_t seed : {0u, 7u, 0xFFFFFFFFu}) {
    ValueNoise3D n{seed};
    for (const Case& c : cases) {
      // Both samplers get only a raw pointer, so the buffers must already hold every point: 3 * 4
      // * 200 = 2400 in the first case.
      size_t count = c.nz * c.ny * c.nx;
      std::vector<double> fast(count), ref(count);
      n.sample_grid(c.origin, c.step, c.nz, c.ny, c.nx, fast.data());
      n.sample_grid_reference(c.origin, c.step, c.nz, c.ny, c.nx, ref.data());
      for (size_t i = 0; i < count; ++i) {
        // Plain == would not do here: it takes -0.0 for 0.0 and fails on two NaNs, which the case
        // with a NaN origin can give.
        CHECK_MSG(same_bits_or_nan(fast[i], ref[i]),
                  "grid mismatch: seed %u, point %zu: %.17g vs %.17g", seed, i, fast[i], ref[i]);
      }
    }
  }
  return check_result();
}
