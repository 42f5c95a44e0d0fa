/*
 * Keeps the particles in four parallel arrays that grow together, so one index names the same
 * particle in each of them. Adding a particle appends to all four, and the block form reserves
 * room for the whole lattice before adding its points one by one. advance hands the arrays, the
 * settings and a scratch workspace to sph_step, which updates the particles in place.
 */
#include "engine/fluids/sph/particle_fluid.hpp"

#include "engine/common/vec.hpp"
#include "engine/fluids/sph/workspace.hpp"

namespace kinetra::fluids::sph {

namespace {

template <class T>
std::optional<T> element(const std::vector<T>& v, size_t i) {
  if (i >= v.size()) return std::nullopt;
  return v[i];
}

}  // namespace

ParticleFluid::ParticleFluid(const SphParams& params)
    : config_(params), ws_(std::make_unique<StepWorkspace>()) {}
// Defined here, where workspace.hpp is included, since unique_ptr needs the complete StepWorkspace
// to delete it.
ParticleFluid::~ParticleFluid() = default;
ParticleFluid::ParticleFluid(const ParticleFluid& other)
    : p_(other.p_),
      config_(other.config_),
      time_(other.time_),
      ws_(std::make_unique<StepWorkspace>()) {}
ParticleFluid& ParticleFluid::operator=(const ParticleFluid& other) {
  // The copy is built in a temporary and then moved in, so if an allocation throws, this object
  // keeps its old state.
  if (this != &other) *this = ParticleFluid(other);
  return *this;
}
ParticleFluid::ParticleFluid(ParticleFluid&&) noexcept = default;
ParticleFluid& ParticleFluid::operator=(ParticleFluid&&) noexcept = default;

void ParticleFluid::advance(PressureLaw law, double dt) {
  // The neighbour lists that sph_step updates require at least one particle.
  if (p_.positions.empty()) return;
  if (!ws_) ws_ = std::make_unique<StepWorkspace>();  // moved from
  sph_step(p_, config_, law, dt, *ws_);
}

size_t ParticleFluid::add_particle(const Vec3& pos) {
  const size_t i = p_.positions.size();
  p_.positions.push_back(pos);
  p_.velocities.push_back({0.0, 0.0, 0.0});
  p_.densities.push_back(config_.rest_density);
  p_.pressures.push_back(0.0);
  return i;
}

void ParticleFluid::add_particle_block(const Vec3& origin, size_t nx, size_t ny, size_t nz,
                                       double dx) {
  if (nx == 0 || ny == 0 || nz == 0) return;
  // Reserving the whole block first means the appends below need no reallocation, and an oversized
  // block fails before any particle is added.
  reserve_block(p_, nx, ny, nz);
  for (size_t iz = 0; iz < nz; ++iz)
    for (size_t iy = 0; iy < ny; ++iy)
      for (size_t ix = 0; ix < nx; ++ix)
        add_particle({origin[0] + static_cast<double>(ix) * dx,
                      origin[1] + static_cast<double>(iy) * dx,
                      origin[2] + static_cast<double>(iz) * dx});
}

std::optional<Vec3> ParticleFluid::position(size_t i) const { return element(p_.positions, i); }
std::optional<Vec3> ParticleFluid::velocity(size_t i) const { return element(p_.velocities, i); }
std::optional<double> ParticleFluid::density(size_t i) const { return element(p_.densities, i); }
std::optional<double> ParticleFluid::pressure(size_t i) const { return element(p_.pressures, i); }

std::vector<double> ParticleFluid::all_positions() const { return kinetra::flatten(p_.positions); }
std::vector<double> ParticleFluid::all_velocities() const {
  return kinetra::flatten(p_.velocities);
}

double ParticleFluid::mean_density() const {
  if (p_.densities.empty()) return 0.0;
  double s = 0.0;
  for (double d : p_.densities) s += d;
  return s / static_cast<double>(p_.densities.size());
}

}  // namespace kinetra::fluids::sph
