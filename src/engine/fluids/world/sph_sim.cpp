#include "engine/fluids/world/sph_sim.hpp"

namespace kinetra::fluids::world {

void PySphSim::add_particle(const Vec3& pos) {
  p_.positions.push_back(pos);
  p_.velocities.push_back({0.0, 0.0, 0.0});
  p_.densities.push_back(config_.rest_density);
  p_.pressures.push_back(0.0);
}

void PySphSim::add_particle_block(const Vec3& origin, size_t nx, size_t ny, size_t nz, double dx) {
  if (nx == 0 || ny == 0 || nz == 0) return;
  sph::reserve_block(p_, nx, ny, nz);
  for (size_t iz = 0; iz < nz; ++iz)
    for (size_t iy = 0; iy < ny; ++iy)
      for (size_t ix = 0; ix < nx; ++ix)
        add_particle({origin[0] + static_cast<double>(ix) * dx,
                      origin[1] + static_cast<double>(iy) * dx,
                      origin[2] + static_cast<double>(iz) * dx});
}

void PySphSim::step(double dt) {
  if (p_.positions.empty()) return;
  sph::sph_step(p_, config_, sph::PressureLaw::Absolute, dt, ws_);
  time_ += dt;
}

std::optional<Vec3> PySphSim::position(size_t i) const {
  if (i >= p_.positions.size()) return std::nullopt;
  return p_.positions[i];
}
std::optional<Vec3> PySphSim::velocity(size_t i) const {
  if (i >= p_.velocities.size()) return std::nullopt;
  return p_.velocities[i];
}
std::optional<double> PySphSim::density(size_t i) const {
  if (i >= p_.densities.size()) return std::nullopt;
  return p_.densities[i];
}
std::optional<double> PySphSim::pressure(size_t i) const {
  if (i >= p_.pressures.size()) return std::nullopt;
  return p_.pressures[i];
}

std::vector<double> PySphSim::all_positions() const {
  std::vector<double> out;
  out.reserve(3 * p_.positions.size());
  for (const Vec3& x : p_.positions) out.insert(out.end(), x.begin(), x.end());
  return out;
}
std::vector<double> PySphSim::all_velocities() const {
  std::vector<double> out;
  out.reserve(3 * p_.velocities.size());
  for (const Vec3& v : p_.velocities) out.insert(out.end(), v.begin(), v.end());
  return out;
}

}  // namespace kinetra::fluids::world
