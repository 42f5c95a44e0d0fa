// The tyre force laws that Python cannot select (every tyre it obtains is of the magic-formula
// kind), the car's step on such tyres, and the racing line's two alternating point buffers.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "check.hpp"
#include "engine/vehicle/racing_line.hpp"
#include "engine/vehicle/tire.hpp"
#include "engine/vehicle/vehicle.hpp"

using namespace kinetra::vehicle;

static PyTireModel with_kind(TireModelKind k) {
  PyTireModel t = PyTireModel::road_pacejka(0.3);
  t.kind = k;
  return t;
}

int main() {
  const double alphas[] = {0.0, -0.0, 0.01, -0.01, 0.1, -0.1, 0.7, NAN, INFINITY};
  const double kappas[] = {0.0, 0.1, -0.35, 2.0, NAN};
  const double loads[] = {400.0, 3678.75, 0.0, -10.0};

  // Fiala: no longitudinal force; the lateral force is the record's own law, clipped to fz·mu
  // with the sign bit of the raw force (so a raw −0.0 clips negative).
  const FialaParams fp{8000.0, 1.0};
  const PyTireModel fiala = with_kind(TireModelKind{TireModelKind::Fiala{fp}});
  for (double a : alphas)
    for (double k : kappas)
      for (double fz : loads) {
        const auto f = fiala.compute_forces(a, k, fz);
        CHECK_BITS("fiala fx", f.first, 0.0);
        CHECK_BITS("fiala fy", f.second, fp.lateral_force(a, fz));
      }
  CHECK_BITS("fiala linear range", fiala.compute_forces(0.01, 0.0, 400.0).second, -80.0);
  CHECK_BITS("fiala clipped", fiala.compute_forces(0.1, 0.0, 400.0).second, -400.0);
  CHECK_BITS("fiala clipped other way", fiala.compute_forces(-0.1, 0.0, 400.0).second, 400.0);
  const PyTireModel soft = with_kind(TireModelKind{TireModelKind::Fiala{FialaParams{0.0, 1.0}}});
  CHECK_BITS("fiala clip of -0.0", soft.compute_forces(1.0, 0.0, -10.0).second, 10.0);

  // Linear: Fx = Fz·(κ·ks), Fy = α·(−cs); only Fx scales with the load, Fy opposes the angle.
  const double cs = 50000.0, ks = 80000.0;
  const PyTireModel linear = with_kind(TireModelKind{TireModelKind::Linear{cs, ks}});
  for (double a : alphas)
    for (double k : kappas)
      for (double fz : loads) {
        const auto f = linear.compute_forces(a, k, fz);
        CHECK_BITS("linear fx", f.first, fz * (k * ks));
        CHECK_BITS("linear fy", f.second, a * (-cs));
      }
  CHECK_BITS("linear fy opposes alpha", linear.compute_forces(0.02, 0.0, 400.0).second, -1000.0);
  CHECK_BITS("linear fy ignores load", linear.compute_forces(0.02, 0.0, 9e9).second, -1000.0);

  // The car's step evaluates whichever law its tyres hold.
  for (const PyTireModel& tire : {fiala, linear}) {
    PyVehicle car = PyVehicle::sedan();
    car.tires.fill(tire);
    car.velocity = {10.0, 0.0, 0.0};
    for (size_t i = 2; i < 4; ++i) {
      car.wheels[i].slip_ratio = 0.05;
      car.wheels[i].slip_angle = -0.02;
    }
    car.step(0.01, 0.0, 0.0, 1.0);
    const double fz = 1500.0 * 9.81 * 0.25;
    const auto rear = tire.compute_forces(-0.02, 0.05, fz);
    const auto front = tire.compute_forces(-0.15, 0.0, fz);
    for (size_t i = 0; i < 4; ++i) {
      const auto& f = i < 2 ? front : rear;
      CHECK_BITS("car wheel fx", car.wheels[i].fx, f.first);
      CHECK_BITS("car wheel fy", car.wheels[i].fy, f.second);
    }
    const double sum_fy = ((front.second + front.second) + rear.second) + rear.second;
    CHECK_BITS("car vz", car.velocity[2], (sum_fy / 1500.0 - std::sin(0.0) * 9.81) * 0.01 + 0.0);
  }

  // A smoothing pass writes into the second buffer and swaps: after the first pass the line
  // alternates between two allocations and allocates nothing more.
  std::vector<TrackPoint> pts;
  for (int i = 0; i < 50; ++i)
    pts.push_back({std::cos(0.3 * i) * 20.0, std::sin(0.5 * i) * 8.0, 0.4 + 0.05 * (i % 4)});
  PyRacingLine line(pts);
  line.optimize_step(0.5);
  const void* a = line.racing_line.data();
  line.optimize_step(0.5);
  const void* b = line.racing_line.data();
  for (int k = 0; k < 6; ++k) {
    line.optimize_step(0.5);
    const void* want = (k % 2 == 0) ? a : b;
    CHECK_MSG(line.racing_line.data() == want, "racing line pass %d allocated a new buffer", k + 3);
  }
  CHECK_MSG(a != b, "racing line passes share one buffer");
  return check_result();
}
