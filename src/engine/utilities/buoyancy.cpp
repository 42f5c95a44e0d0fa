/*
 * Computes lift and drag for spheres in a set of fluid volumes. Volumes are registered under
 * issued ids and can be removed by id; apply() then tests each body against each volume, adds up
 * the contributions and reports the bodies that were affected. It leaves the world unchanged, and
 * the JSON writer emits its result as [id, {...}] pairs.
 */
#include "engine/utilities/buoyancy.hpp"

#include <algorithm>
#include <cmath>

#include "engine/common/constants.hpp"
#include "engine/common/errors.hpp"
#include "engine/common/json_writer.hpp"
#include "engine/common/text.hpp"
#include "engine/utilities/ids.hpp"

namespace kinetra::utilities {

uint32_t BuoyancyWorld::add_fluid_with_drag(const std::array<double, 3>& min,
                                            const std::array<double, 3>& max, double density,
                                            double surface_y, double linear_drag,
                                            double angular_drag) {
  const uint32_t id = issue_id(next_id, "fluid");
  FluidVolume f{min, max, density, surface_y, linear_drag, angular_drag, id};
  fluids.push_back(f);
  return f.id;
}

void BuoyancyWorld::remove_fluid(uint32_t id) {
  fluids.erase(std::remove_if(fluids.begin(), fluids.end(),
                              [id](const FluidVolume& f) { return f.id == id; }),
               fluids.end());
}

std::vector<std::pair<uint32_t, BuoyancyForce>> BuoyancyWorld::apply(
    const std::vector<BuoyantBody>& bodies) const {
  std::vector<std::pair<uint32_t, BuoyancyForce>> out;
  for (const auto& b : bodies) {
    BuoyancyForce f;
    // Bodies touched by no fluid are left out of the result, so match results by id and not by
    // index.
    bool counted = false;
    const double x = b.position[0], y = b.position[1], z = b.position[2], r = b.radius;
    for (const auto& fl : fluids) {
      // Only x and z bound the region; vertically surface_y alone decides. The negated form also
      // skips a NaN coordinate.
      if (!(fl.min[0] <= x && x <= fl.max[0])) continue;
      if (!(fl.min[2] <= z && z <= fl.max[2])) continue;
      const double top = y + r, bottom = y - r;
      const double V = r * kFourThirdsPi * r * r;
      double frac;
      if (fl.surface_y >= top) {
        frac = 1.0;
      } else if (bottom >= fl.surface_y) {
        continue;
      } else {
        // The depth clamp needs 0 <= 2r; a NaN radius has no submerged depth at all.
        if (std::isnan(r)) throw ValueError(text::format("body {} has a NaN radius", b.id));
        double h = fl.surface_y - bottom;
        if (h < 0.0) h = 0.0;
        if (h > 2.0 * r) h = 2.0 * r;
        // Volume of a spherical cap of height h. For r = 1 and h = 1 it is 2*pi/3, half of the
        // sphere's 4*pi/3, so frac is 0.5.
        double cap = (3.0 * r - h) * (kPi * h * h) / 3.0;
        frac = cap / V;
        if (frac < 0.0) frac = 0.0;
        if (frac > 1.0) frac = 1.0;
        if (frac <= 0.0) continue;
      }
      double B = V * frac * fl.density * gravity;
      for (int i = 0; i < 3; ++i) {
        double drag = fl.linear_drag * b.velocity[i];
        // Lift acts along +y only and scales with the submerged part, whereas drag applies in full
        // as soon as the body is partly submerged.
        f.force[i] += (i == 1 ? B : 0.0) - drag;
        f.torque[i] += -fl.angular_drag * b.angular_velocity[i];
      }
      // Forces from overlapping fluids add up, but the fraction keeps the largest single value so
      // that it stays within 1.
      f.submerged_fraction = std::max(f.submerged_fraction, frac);
      counted = true;
    }
    if (counted) out.emplace_back(b.id, f);
  }
  return out;
}

std::string buoyancy_forces_to_json(const std::vector<std::pair<uint32_t, BuoyancyForce>>& r) {
  json::Writer w;
  w.begin_array();
  for (const auto& [id, f] : r) {
    w.begin_array();
    w.value(id);
    w.begin_object();
    w.key("force").array(f.force);
    w.key("torque").array(f.torque);
    w.key("submerged_fraction").value(f.submerged_fraction);
    w.end_object();
    w.end_array();
  }
  w.end_array();
  return w.take();
}

}  // namespace kinetra::utilities
