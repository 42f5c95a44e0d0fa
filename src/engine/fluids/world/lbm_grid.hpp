// The world's fully periodic D2Q9 grid and its configuration.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/fluids/lbm/lattice.hpp"

namespace kinetra::fluids::world {

struct PyLbmConfig {
  uint64_t width = 0;
  uint64_t height = 0;
  double viscosity = 1e-6;
  std::array<double, 2> body_force{0.0, 0.0};

  static PyLbmConfig make(uint64_t w, uint64_t h, double viscosity) {
    PyLbmConfig c;
    c.width = w;
    c.height = h;
    c.viscosity = viscosity > 1e-6 ? viscosity : 1e-6;
    return c;
  }
  static PyLbmConfig lid_driven_cavity() { return make(64, 64, 0.01); }
  double omega() const { return 1.0 / (3.0 * viscosity + 0.5); }
};

class PyLbmGrid {
 public:
  explicit PyLbmGrid(const PyLbmConfig& config);

  void step();
  uint64_t width() const { return width_; }
  uint64_t height() const { return height_; }
  uint64_t step_count() const { return step_count_; }
  size_t cell_count() const { return n_; }
  double density_at(uint64_t x, uint64_t y) const;
  std::array<double, 2> velocity_at(uint64_t x, uint64_t y) const;
  std::vector<double> density_field() const;
  std::vector<double> velocity_field() const;

 private:
  double cell_density(size_t c) const;
  std::array<double, 2> cell_velocity(size_t c) const;

  // Nine planes of width * height values, one per direction, each in cell order, and the nine
  // planes a step streams into.
  lbm::PlaneBuffers pop_;
  uint64_t width_ = 0;
  uint64_t height_ = 0;
  size_t n_ = 0;
  double omega_ = 1.0;
  std::array<double, 2> body_force_{0.0, 0.0};
  uint64_t step_count_ = 0;
};

}  // namespace kinetra::fluids::world
